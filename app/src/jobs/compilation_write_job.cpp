#include "jobs/compilation_write_job.h"

#include <QElapsedTimer>
#include <QFile>
#include <exception>

#include "compilation/compilation.h"
#include "jobs/data_drive.h"
#include "qvr/data/disc_burner.h"
#include "qvr/data/source_check.h"

namespace qvr::app {

TCompilationWriteJob::TCompilationWriteJob(TJobKind kind, TWriteTexts texts, TJobHost& host, TDataDrive& drive,
                                           TCompilation& compilation, QObject* parent)
    : TImageWriteJob(kind, texts, host, drive, parent), SourceProblem(data::SourceReadProblem), compilation_(compilation) {}

int TCompilationWriteJob::Entries() const { return compilation_.CountFileItems() + compilation_.CountFolderItems(); }

void TCompilationWriteJob::Guarded(const std::function<void()>& prepare) {
  try {
    prepare();
  } catch (const std::exception& e) {
    host_.LogText(lang::kTextLogError,
                  {QStringLiteral("<#error>=") + QString::fromUtf8(e.what()).toHtmlEscaped() + " NUMBER : 0"});
    StopPreparation();
  }
}

void TCompilationWriteJob::StopPreparation() {
  host_.SetStatus(host_.Text(lang::kTextTrayReady));
  Stop();
}

bool TCompilationWriteJob::StopWhenEmpty() {
  if (!compilation_.Empty()) return false;
  host_.LogText(lang::kTextLogNoFiles);
  Stop();
  return true;
}

bool TCompilationWriteJob::SessionsAccepted() {
  if (burner_.GetFreeBlocks() == 0 || burner_.GetSessionCount() == 0 || drive_.ImportedSession() != 0) return true;
  return host_.Confirm(config::kConfirmSessionsFound, host_.Text(lang::kTextConfirmSessionsFoundCaption),
                       host_.Text(lang::kTextConfirmSessionsFound));
}

void TCompilationWriteJob::BeginImage(const TProgressStart& progress) {
  // One snapshot of the settings for the whole job: the image is laid out with
  // the file systems it is then written with.
  drive_.Apply(settings_);
  burner_.ClearAll();
  left_out_.Clear();
  host_.ShowProgress(progress);
}

bool TCompilationWriteJob::HandOver() {
  // A file that cannot be opened now would fail the burn halfway; it is left
  // out and named with its reason before anything is written.
  burner_.SetOnAddFile([this](const void*, const std::string* path, const data::FindRecord&, bool& skip) {
    if (!path) return;
    const std::string problem = SourceProblem(*path);
    if (problem.empty()) return;
    skip = true;
    left_out_.Add(QString::fromStdString(*path), QString::fromStdString(problem));
  });
  host_.BeginHandOver();
  // The counters follow the walk; the program shows them while it runs.
  compilation_.FileCount = compilation_.FolderCount = 0;
  QElapsedTimer clock;
  clock.start();
  last_event_serve_ = 0;
  walk_clock_ = &clock;
  Walk(compilation_.Root(), burner_.Tree().Root());
  walk_clock_ = nullptr;
  host_.EndHandOver();
  host_.SetBusy(true);
  host_.ServeEvents();
  if (!host_.ProgressShown()) {  // aborted by the user during the hand-over
    Stop();
    return false;
  }
  if (!AcceptLeftOutFiles()) {
    host_.LogText(lang::kTextLogCancelledBeforeWriting);
    StopPreparation();
    return false;
  }
  if (burner_.GetDirCount() <= 1 && burner_.GetFileCount() == 0) {
    host_.LogText(lang::kTextLogNoFiles);
    StopPreparation();
    return false;
  }
  return true;
}

void TCompilationWriteJob::Walk(const TQueueNode* node, data::TDirEntry* dir) {
  for (const auto& child : node->Children) {
    if (walk_clock_ && walk_clock_->elapsed() - last_event_serve_ > 15) {
      host_.ServeEvents();
      last_event_serve_ = walk_clock_->elapsed();
    }
    const TQueueItem& item = child->Item;
    if (item.IsFolder) {
      data::TDirEntry* sub = burner_.AddDirectoryTo(dir, item.Name.toStdU16String(),
                                                     QFile::encodeName(item.SourcePath).toStdString());
      ++compilation_.FolderCount;
      // A folder the engine refused ends the walk of its contents.
      if (sub) Walk(child.get(), sub);
    } else {
      burner_.AddFileTo(dir, QFile::encodeName(item.SourcePath).toStdString(), u"", item.Name.toStdU16String());
      ++compilation_.FileCount;
    }
  }
}

bool TCompilationWriteJob::AcceptLeftOutFiles() {
  if (left_out_.Empty()) return true;
  for (const QString& line : left_out_.LogLines(host_)) host_.Log(line);
  return host_.Ask(host_.Text(lang::kTextProgramName), left_out_.Question(host_));
}

bool TCompilationWriteJob::LayOut(bool import_session) {
  burner_.SetVolumeID(VolumeLabelOf(settings_, compilation_.FileCount, compilation_.FolderCount).toStdString());
  host_.LogText(lang::kTextLogPrepare);
  if (import_session && drive_.ImportedSession() > 0) {
    burner_.ImportSession(static_cast<uint8_t>(drive_.ImportedSession() & 0xFF));
    for (const std::string& note : burner_.LastImportNotes()) host_.Log(QString::fromStdString(note).toHtmlEscaped());
    // A damaged previous session imports nothing; burning on would leave its files out of the
    // new session, so the burn stops before anything is written.
    if (burner_.LastImportOutcome() == data::ImportOutcome::Damaged) {
      host_.LogText(lang::kTextLogSessionDamaged);
      StopPreparation();
      return false;
    }
  }
  burner_.PrepareImage();
  return true;
}

}  // namespace qvr::app
