/*
 * Builds an ISO file from the compilation without holding the drive. Prepare asks about the disc's
 * sessions and lets ChooseFile pick the file. It then hands the tree over and lays it out without
 * importing a session. StartBuild runs SaveImageFile aside from the event loop, and the end comes
 * through the base class, which never ejects for an image build.
 */
#include "jobs/image_build_job.h"

#include <QFile>
#include <QFileInfo>

#include "jobs/data_drive.h"
#include "qvr/data/disc_burner.h"

namespace qvr::app {

namespace {
constexpr TWriteTexts kTexts{lang::kTextLogImageBuildFailed, lang::kTextTrayImageBuildFailed,
                             lang::kTextLogImageBuildDone, lang::kTextTrayImageBuildDone,
                             lang::kTextLogImageBuildLeftOut};
}

TImageBuildJob::TImageBuildJob(TJobHost& host, TDataDrive& drive, TCompilation& compilation, QObject* parent)
    : TCompilationWriteJob(TJobKind::kImageBuild, kTexts, host, drive, compilation, parent) {}

void TImageBuildJob::Start(const TDataJobSettings& settings) {
  BeginJob(settings);
  Guarded([this] { Prepare(); });
}

void TImageBuildJob::Prepare() {
  if (StopWhenEmpty()) return;
  if (!SessionsAccepted()) {
    Stop();
    return;
  }
  const QString file = ChooseFile();
  // ChooseFile has already stopped the job when it returns an empty name.
  if (file.isEmpty()) return;
  TProgressStart progress;
  progress.phase = TJobPhase::kImageBuild;
  progress.eject = settings_.eject_after;
  // The eject box is shown but disabled, since no disc is written.
  progress.eject_enabled = false;
  progress.verify = settings_.verify_after;
  BeginImage(progress);
  host_.LogText(lang::kTextLogImageBuildFile, {QStringLiteral("<#file>=") + file.toHtmlEscaped()});
  host_.LogText(lang::kTextLogAddingEntries, {QStringLiteral("<#filesdirectories>=") + QString::number(Entries())});
  if (!HandOver() || !LayOut(false)) return;
  host_.SetBusy(false);
  StartBuild(file);
}

QString TImageBuildJob::ChooseFile() {
  // A name of only spaces counts as no name and stops the job.
  const QString file = host_.FileName(host_.Text(lang::kTextSaveImageTitle), true).trimmed();
  if (file.isEmpty()) {
    Stop();
    return {};
  }
  // The old file goes only once the user has chosen to replace it; a failed build removes its own file.
  if (QFileInfo::exists(file) && !QFile::remove(file)) {
    host_.LogText(lang::kTextLogError, {QStringLiteral("<#error>=") + file.toHtmlEscaped()});
    Stop();
    return {};
  }
  return file;
}

void TImageBuildJob::StartBuild(const QString& file) {
  // The size is read once, before writing starts.
  const QString size = MebibyteText(burner_.GetImageSectors() / 512.0);
  host_.LogText(lang::kTextLogAddDone);
  // The path goes to the engine in the file system's local encoding.
  const std::string path = QFile::encodeName(file).toStdString();
  QString refusal;
  const bool started = StartWriting([this, &path] { return burner_.SaveImageFile(path); }, &refusal);
  host_.ServeEvents();
  // The progress bar is reset whether or not the build started.
  host_.UpdateProgress(0, burner_.GetImageSectors());
  if (started) {
    host_.LogText(lang::kTextLogImageBuildSize, {QStringLiteral("<#size>=") + size});
  } else if (!refusal.isEmpty()) {
    // The display stays open for the user; the engine's end of the job follows.
    host_.LogText(lang::kTextLogError, {QStringLiteral("<#error>=") + refusal.toHtmlEscaped()});
  }
}

}  // namespace qvr::app
