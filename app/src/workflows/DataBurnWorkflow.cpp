/*
 * Runs data-disc burns, image-file builds, image burns, verification after writing and session
 * import for the main window, on top of a disc-burner engine and the drive panel. A job starts in
 * StartDataBurn or StartImageBurn. These confirm with the user, take the drive for a burn, open
 * the progress window and start the engine through the panel. The engine then reports through the
 * callbacks installed by Attach: WriteDone starts a short timer whose handler calls FinishWrite,
 * which may start verification ending in VerifyDone. The members drive_held_, building_image_,
 * burning_image_, refusal_error_ and left_out_ carry state between these steps, and Attach must
 * run before any job.
 */
#include "workflows/DataBurnWorkflow.h"

#include "report/FormReportBugs.h"
#include "window_dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>
#include <exception>

#include "FormMasterQVR.h"
#include "compilation/size_text.h"
#include "discinfo/FormSessions.h"
#include "label/label_template.h"
#include "drive/DrivePanel.h"
#include "progress/FormBurnInProgress.h"
#include "qvr/data/disc_burner.h"
#include "qvr/data/engine_status.h"
#include "workflows/data_progress_source.h"
#include "qvr/data/source_check.h"

namespace qvr::app {

namespace {

// Formats with two decimals and the locale's separator, so 700.5 becomes "700.50" in an English
// locale.
QString MBytes(double value) { return QLocale().toString(value, 'f', 2); }

// Lets the window repaint and run its timers; clicks wait, so the compilation
// cannot change while it is handed over.
void Pump() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

}  // namespace

TDataBurnWorkflow::TDataBurnWorkflow(TFormMasterQVR& form, TDrivePanel& panel)
    : QObject(&form), form_(form), panel_(panel) {
  // WriteDone starts this timer, so the finishing work runs from the event loop 100 ms after the
  // engine's callback rather than inside it.
  TimerWriteDone = new QTimer(this);
  TimerWriteDone->setObjectName(QStringLiteral("TimerWriteDone"));
  TimerWriteDone->setSingleShot(true);
  TimerWriteDone->setInterval(100);
  connect(TimerWriteDone, &QTimer::timeout, this, &TDataBurnWorkflow::TimerWriteDoneTimer);
  // The add-file callback calls the check through this member, so the check it uses can be
  // replaced.
  SourceProblem = data::SourceReadProblem;
}

void TDataBurnWorkflow::Attach(data::TDiscBurner& burner) {
  burner_ = &burner;
  // The engine calls this for each file it adds; setting skip keeps that file out of the image
  // tree.
  burner.SetOnAddFile([this](const void*, const std::string* path, const data::FindRecord&, bool& skip) {
    // Entries without a path are let through unchecked.
    if (!path) return;
    // A file that cannot be opened now would fail the burn halfway; it is left
    // out and named with its reason before anything is written.
    const std::string problem = SourceProblem(*path);
    if (problem.empty()) return;
    skip = true;
    left_out_.Add(QString::fromStdString(*path), QString::fromStdString(problem));
  });
  // Of the engine's arguments, only the failed flags and the file index are passed on.
  burner.OnWriteDone = [this](const void*, uint8_t, bool failed) { WriteDone(failed); };
  burner.OnVerifyDone = [this](const void*, uint8_t, int32_t file, bool failed) { VerifyDone(file, failed); };
}

void TDataBurnWorkflow::LogText(int key, const QStringList& values) {
  // Log texts come from section 11 of the language texts; with values, the placeholders are filled
  // in.
  form_.LogMessage(values.isEmpty() ? form_.GetLangText(11, key) : form_.GetLangTextReplace(11, key, values));
}

QString TDataBurnWorkflow::VolumeLabel() const {
  // Without a volume box, an empty typed text goes to ChooseLabelTemplate alongside the stored
  // template.
  const QString typed = form_.VolumeNameBox() ? form_.VolumeNameBox()->text() : QString();
  return form_.ExpandLabelTemplate(
      label::ChooseLabelTemplate(typed, QString::fromStdString(form_.Settings().DataVolumeTemplate)));
}

void TDataBurnWorkflow::ClosePrograssAndShowMain() {
  if (TFormBurnInProgress* window = form_.ProgressWindow()) window->CloseByProgram();
  form_.SetTrayIconNumber(-1, 0);
  form_.ShowMainWindow();
}

void TDataBurnWorkflow::StopPreparation() {
  // The common exit for a preparation stopped after the progress window opened. It resets status
  // and cursor and gives back the drive only if this job took it.
  ClosePrograssAndShowMain();
  form_.SetStatusText(form_.GetLangText(10, 0));
  form_.SetScreenCursor(-1);
  building_image_ = false;
  if (drive_held_) panel_.ReleaseDrive();
  drive_held_ = false;
}

// ---- Burning and building ----

void TDataBurnWorkflow::StartDataBurn(bool build) {
  if (!burner_) return;
  QString file;
  try {
    if (!PrepareDataBurn(build, file)) return;
  } catch (const std::exception& e) {
    // The exception text is HTML-escaped because log messages carry markup, as the <b> lines in
    // FinishWrite show.
    LogText(42, {QStringLiteral("<#error>=") + QString::fromUtf8(e.what()).toHtmlEscaped() + " NUMBER : 0"});
    // An exception ends the preparation the same way a refusal does, releasing a held drive.
    StopPreparation();
  }
}

bool TDataBurnWorkflow::PrepareDataBurn(bool build, QString& file) {
  config::TQvrSettings& config = form_.Settings();
  form_.CloseFlyWindow();
  building_image_ = build;
  // "return building_image_ = false" clears the flag and returns false in one step; each early
  // exit below does the same.
  if (!build && !panel_.CheckDiscPresent()) return building_image_ = false;
  TCompilation& queue = form_.Compilation();
  // Counted before the hand-over, for the confirmation text and the log line.
  const int nodes = queue.CountFileItems() + queue.CountFolderItems();
  if (queue.Empty()) {
    form_.ShowMainWindow();
    LogText(5);
    form_.SetTrayIconNumber(-1, 0);
    return building_image_ = false;
  }
  if (!build) {
    const uint64_t bytes = queue.TotalFileSize();
    const QStringList values = {"<#SizeByte>=" + FormatSize(kUnitBytes, 2, bytes), "<#SizeKB>=" + FormatSize(kUnitKB, 2, bytes),
                                "<#SizeMB>=" + FormatSize(kUnitMB, 2, bytes), "<#SizeGB>=" + FormatSize(kUnitGB, 2, bytes),
                                "<#SizeAuto>=" + FormatSize(kUnitAuto, 2, bytes),
                                "<#filesdirectories>=" + QString::number(nodes)};
    if (!form_.ConfirmWarning(form_.GetLangText(17, 4), form_.GetLangTextReplace(17, 5, values),
                              config.Confirmations[config::kConfirmBurnData])) {
      form_.SetTrayIconNumber(-1, 0);
      return building_image_ = false;
    }
    // Only a burn loads the medium; a build writes to a file.
    if (!burner_->IsUnitReady()) burner_->LoadMedium(false);
  }
  // Asked when the disc has free blocks and sessions already, and no session was picked for import
  // (imported_session_ is 0).
  if (burner_->GetFreeBlocks() != 0 && burner_->GetSessionCount() != 0 && imported_session_ == 0 &&
      !form_.ConfirmWarning(form_.GetLangText(17, 22), form_.GetLangText(17, 23),
                            config.Confirmations[config::kConfirmSessionsFound])) {
    form_.SetTrayIconNumber(-1, 0);
    return building_image_ = false;
  }
  if (!build && config.CloseDisc &&
      !form_.ConfirmWarning(form_.GetLangText(17, 18), form_.GetLangText(17, 19),
                            config.Confirmations[config::kConfirmCloseDisc])) {
    form_.SetTrayIconNumber(-1, 0);
    return building_image_ = false;
  }
  if (build) {
    file = form_.AskFileName(form_.GetLangText(1, 6), true).trimmed();
    if (file.isEmpty()) return building_image_ = false;
    // The old file goes only once the user has chosen to replace it; a failed build removes its own file.
    if (QFileInfo::exists(file) && !QFile::remove(file)) {
      LogText(42, {QStringLiteral("<#error>=") + file.toHtmlEscaped()});
      return building_image_ = false;
    }
  }
  if (!build && !panel_.AcquireDrive()) return building_image_ = false;
  // drive_held_ records whether this job must give the drive back; a build never holds it.
  drive_held_ = !build;

  // One snapshot of the settings for the whole job: the image is laid out with
  // the file systems it is then written with.
  panel_.ApplyBurnerSettings();
  // Clearing the engine and left_out_ first drops the files and problems of an earlier job.
  burner_->ClearAll();
  left_out_.Clear();
  TDataJob job;
  job.BuildingImage = build;
  TFormBurnInProgress* window = form_.ShowProgressWindow(build ? TProgressMode::ImageBuild : TProgressMode::DataBurn,
                                                         std::make_unique<TDataProgressSource>(*burner_, job));
  window->SetEject(config.EjectAfterWrite, !build);
  window->SetVerify(config.VerifyAfterWrite, !build);
  if (build) LogText(64, {QStringLiteral("<#file>=") + file.toHtmlEscaped()});
  LogText(6, {QStringLiteral("<#filesdirectories>=") + QString::number(nodes)});

  form_.BeginQueueUpdate(true);
  QElapsedTimer clock;
  clock.start();
  // HandOver pumps events against this clock. pump_clock_ points at the local clock only during
  // the walk and is nulled before the clock goes out of scope.
  last_pump_ = 0;
  pump_clock_ = &clock;
  HandOver(queue.Root(), burner_->Tree().Root());
  pump_clock_ = nullptr;
  form_.EndQueueUpdate();
  form_.SetScreenCursor(-11);
  Pump();
  // The drive is released here directly, since the progress window that StopPreparation would
  // close is already gone.
  if (!form_.ProgressWindow()) {  // aborted by the user during the hand-over
    form_.SetScreenCursor(-1);
    building_image_ = false;
    if (drive_held_) panel_.ReleaseDrive();
    drive_held_ = false;
    return false;
  }

  // Files the add-file callback left out are logged, and the user decides whether to burn without
  // them.
  if (!AcceptLeftOutFiles()) {
    LogText(116);
    StopPreparation();
    return false;
  }
  // At most one directory and no files is treated as nothing to write, for example when every file
  // was left out.
  if (burner_->GetDirCount() <= 1 && burner_->GetFileCount() == 0) {
    LogText(5);
    StopPreparation();
    return false;
  }
  burner_->SetVolumeID(VolumeLabel().toStdString());
  LogText(7);
  if (!build && imported_session_ > 0) {
    // Only the low 8 bits of the chosen session number reach the engine.
    burner_->ImportSession(static_cast<uint8_t>(imported_session_ & 0xFF));
    for (const std::string& note : burner_->LastImportNotes())
      form_.LogMessage(QString::fromStdString(note).toHtmlEscaped());
    // A damaged previous session imports nothing; burning on would leave its files out of the
    // new session, so the burn stops before anything is written.
    if (burner_->LastImportOutcome() == data::ImportOutcome::Damaged) {
      LogText(109);
      StopPreparation();
      return false;
    }
  }
  burner_->PrepareImage();
  // Image sectors are compared with free blocks directly. When the image is larger and the user
  // declines overburning, the disc is ejected and the drive released.
  if (!build && burner_->GetFreeBlocks() < burner_->GetImageSectors() && !AskOverburn()) {
    ClosePrograssAndShowMain();
    panel_.ReleaseDrive();
    drive_held_ = false;
    panel_.EjectDisc(false);
    form_.SetScreenCursor(-1);
    return false;
  }
  form_.SetScreenCursor(-1);
  // Digests taken while writing serve only a verification; one ticked later
  // in the burn reads the sources instead.
  TFormBurnInProgress* shown = form_.ProgressWindow();
  burner_->DigestWhileWriting = !build && shown && shown->VerifyTicked();
  // Sectors of 2048 bytes: 2048/1048576 = 1/512, so 256000 sectors show as "500.00" MB.
  const QString size = MBytes(burner_->GetImageSectors() / 512.0);
  if (build) {
    LogText(8);
    image_path_ = file;
    refusal_error_.clear();
    const std::string path = QFile::encodeName(file).toStdString();
    const bool started = panel_.RunAside([this, &path] { return burner_->SaveImageFile(path); });
    // refusal_error_ keeps the engine's reason for a refused start, so WriteDone reports it
    // instead of a later drive status.
    const QString reason = refusal_error_ =
        started ? QString() : QString::fromStdString(burner_->GetErrorText()).trimmed();
    Pump();
    if (TFormBurnInProgress* w = form_.ProgressWindow()) w->SetProgress(burner_->GetImageSectors(), 0);
    if (started) {
      LogText(86, {QStringLiteral("<#size>=") + size});
    } else {
      // The window stays open for the user; the engine's reason goes to the log.
      if (!reason.isEmpty()) LogText(42, {QStringLiteral("<#error>=") + reason.toHtmlEscaped()});
      building_image_ = false;
    }
    // A build returns true even when refused: the window stays open, and only building_image_ is
    // cleared.
    return true;
  }
  Pump();
  LogText(8);
  if (TFormBurnInProgress* w = form_.ProgressWindow()) w->SetProgress(burner_->GetImageSectors(), 0);
  LogText(9, {QStringLiteral("<#size>=") + size});
  LogText(10, {QStringLiteral("<#device>=") + QString::fromStdString(form_.Settings().DriveName).toHtmlEscaped()});
  LogText(26, {QStringLiteral("<#medium>=") + panel_.CurrentMediumName(),
               QStringLiteral("<#speed>=") + panel_.CurrentSpeedText()});
  refusal_error_.clear();
  BeginJobRecord(QStringLiteral("data"));
  if (!panel_.RunAside([this] { return burner_->BurnImageTree(); })) {
    // The engine's own end-of-job event may be pending; the reason is read before it can take it.
    const QString reason = refusal_error_ = QString::fromStdString(burner_->GetErrorText()).trimmed();
    Pump();
    LogText(45);
    if (!reason.isEmpty()) LogText(42, {QStringLiteral("<#error>=") + reason.toHtmlEscaped()});
    // After a refused burn the drive is released here, so FinishWrite later finds drive_held_
    // false.
    panel_.ReleaseDrive();
    drive_held_ = false;
  }
  return true;
}

// Copies the compilation tree into the engine's tree depth first. It adds to the compilation's
// FolderCount and FileCount as it goes, counts that FinishWrite and VerifyDone later log.
void TDataBurnWorkflow::HandOver(const TQueueNode* node, data::TDirEntry* dir) {
  TCompilation& queue = form_.Compilation();
  for (const auto& child : node->Children) {
    // Pumps when more than 15 ms have passed: a last pump at 30 ms and a current time of 46 ms
    // trigger one.
    if (pump_clock_ && pump_clock_->elapsed() - last_pump_ > 15) {
      Pump();
      last_pump_ = pump_clock_->elapsed();
    }
    const TQueueItem& item = child->Item;
    if (item.IsFolder) {
      data::TDirEntry* sub = burner_->AddDirectoryTo(dir, item.Name.toStdU16String(),
                                                        QFile::encodeName(item.SourcePath).toStdString());
      // A folder is counted even when the engine refuses it.
      ++queue.FolderCount;
      // A folder the engine refused ends the walk of its contents.
      if (sub) HandOver(child.get(), sub);
    } else {
      burner_->AddFileTo(dir, QFile::encodeName(item.SourcePath).toStdString(), u"", item.Name.toStdU16String());
      // Every file handed over is counted, including those the add-file callback skips.
      ++queue.FileCount;
    }
  }
}

bool TDataBurnWorkflow::AcceptLeftOutFiles() {
  // With nothing left out, the burn goes on without a question.
  if (left_out_.Empty()) return true;
  for (const QString& line : left_out_.LogLines(form_.LanguageTexts())) form_.LogMessage(line);
  return form_.AskYesNo(form_.GetLangText(0, 0), left_out_.Question(form_.LanguageTexts()));
}

void TDataBurnWorkflow::LogLeftOutAtEnd(int kind) {
  // Image burns (kind 0) never report left-out files.
  if (left_out_.Empty() || kind == 0) return;
  const QString count = QStringLiteral("<#files>=%1").arg(left_out_.Count());
  // A build (kind 1) and a data burn (kind 2) use different summary texts.
  const QString summary = form_.GetLangTextReplace(11, kind == 1 ? 114 : 113, {count});
  form_.LogMessage(summary);
  for (const TLeftOutFile& file : left_out_.Files())
    LogText(115, {QStringLiteral("<#filename>=") + file.Path.toHtmlEscaped()});
  form_.SetStatusText(summary);
}

bool TDataBurnWorkflow::AskOverburn() {
  LogText(23);
  if (burner_->IsErasable()) LogText(52);
  const QString files = form_.GetLangTextReplace(11, 24, {"<#size>=" + MBytes(burner_->GetImageSectors() / 512.0)});
  const QString free =
      form_.GetLangTextReplace(11, 25, {"<#size>=" + MBytes(burner_->GetFreeBlocks() * 2048.0 / 1048576.0)});
  form_.LogMessage(files);
  form_.LogMessage(free);
  const QString question = form_.GetLangText(11, 23) + "\r" + files + "\r" + free + form_.GetLangText(11, 75);
  if (!form_.AskYesNo(form_.GetLangText(0, 0), question)) return false;
  LogText(76);
  return true;
}

// ---- Image burn ----

void TDataBurnWorkflow::StartImageBurn(QString file) {
  // An image burn needs a disc present; a file passed in skips the file dialog.
  if (!burner_ || !panel_.CheckDiscPresent()) return;
  if (file.isEmpty()) {
    file = form_.AskFileName(form_.GetLangText(1, 5), false);
    if (file.isEmpty()) return;
  }
  // A path that is not a regular file ends the action silently.
  if (!QFileInfo(file).isFile()) return;
  config::TQvrSettings& config = form_.Settings();
  if (!form_.ConfirmWarning(form_.GetLangText(17, 20),
                            form_.GetLangTextReplace(17, 21, {QStringLiteral("<#file>=") + file}),
                            config.Confirmations[config::kConfirmBurnIsoImage]))
    return;
  if (!panel_.AcquireDrive()) return;
  drive_held_ = true;
  // burning_image_ makes FinishWrite treat the result as an image burn (kind 0).
  burning_image_ = true;
  image_path_ = file;
  TDataJob job;
  job.ImageBurnPath = file;
  TFormBurnInProgress* window =
      form_.ShowProgressWindow(TProgressMode::ImageBurn, std::make_unique<TDataProgressSource>(*burner_, job));
  window->SetEject(config.EjectAfterWrite, true);
  window->SetVerify(config.VerifyAfterWrite, false);
  LogText(63, {QStringLiteral("<#file>=") + file.toHtmlEscaped()});
  Pump();
  if (!burner_->IsUnitReady()) burner_->LoadMedium(false);
  Pump();
  burner_->SetVolumeID(VolumeLabel().toStdString());
  panel_.ApplyBurnerSettings();
  refusal_error_.clear();
  const std::string path = QFile::encodeName(file).toStdString();
  BeginJobRecord(QStringLiteral("image"));
  if (panel_.RunAside([this, &path] { return burner_->BurnImageFile(path); })) {
    Pump();
    if (TFormBurnInProgress* w = form_.ProgressWindow()) w->SetProgress(burner_->GetImageSectors(), 0);
    LogText(87, {QStringLiteral("<#size>=") + MBytes(burner_->GetImageSectors() / 512.0)});
    LogText(95, {QStringLiteral("<#device>=") + QString::fromStdString(config.DriveName).toHtmlEscaped()});
    LogText(93, {QStringLiteral("<#medium>=") + panel_.CurrentMediumName(),
                 QStringLiteral("<#speed>=") + panel_.CurrentSpeedText()});
  } else {
    const QString reason = refusal_error_ = QString::fromStdString(burner_->GetErrorText()).trimmed();
    Pump();
    LogText(94);
    if (!reason.isEmpty()) LogText(42, {QStringLiteral("<#error>=") + reason.toHtmlEscaped()});
    // A refused start clears the flag and releases the drive at once.
    burning_image_ = false;
    panel_.ReleaseDrive();
    drive_held_ = false;
  }
}

// ---- Completion ----

void TDataBurnWorkflow::BeginJobRecord(const QString& kind) {
  // Builds the panel's record of the job: volume, size in bytes, file count and largest file.
  TJobRecord record = panel_.NewJobRecord(kind);
  record.Volume = QString::fromStdString(burner_->VolumeID());
  // Sectors × 2048 is computed in 64 bits.
  record.TotalBytes = qint64(burner_->GetImageSectors()) * 2048;
  record.Files = kind == QLatin1String("data") ? form_.Compilation().FileCount : 1;
  if (kind == QLatin1String("image")) {
    // The image is the one file; the tree may still hold an earlier compilation.
    record.LargestFile = image_path_;
    record.LargestFileBytes = QFileInfo(image_path_).size();
  } else {
    // Keeps the largest file that has a source path; among equal sizes, the first one stays.
    for (const auto& entry : burner_->Tree().Files()) {
      if (entry->SourcePath.empty() || qint64(entry->Size) <= record.LargestFileBytes) continue;
      record.LargestFile = QString::fromStdString(entry->SourcePath);
      record.LargestFileBytes = qint64(entry->Size);
    }
  }
  // The record reads the written bytes through this lambda whenever it asks.
  panel_.JobRecord().Begin(record, [this] { return qint64(burner_->GetWrittenSectors()) * 2048; });
}

void TDataBurnWorkflow::WriteDone(bool failed) {
  // All three error texts are read from the engine at the time of the callback.
  write_error_ = failed ? QString::fromStdString(burner_->GetErrorText()) : QString();
  write_sentence_ = failed ? QString::fromStdString(burner_->ErrorSentence()) : QString();
  write_sense_ = failed ? QString::fromStdString(burner_->ErrorSense()) : QString();
  // Files that failed once writing had begun: the disc holds zeros for them.
  for (const data::SourceProblem& file : burner_->FailedFiles())
    left_out_.Add(QString::fromStdString(file.path), QString::fromStdString(file.reason));
  // When the engine refused to start, its reason was read then; what is left now would be an
  // older drive status, not the cause.
  if (failed && !refusal_error_.isEmpty()) {
    write_error_ = refusal_error_;
    write_sentence_.clear();
    write_sense_.clear();
  }
  // A failure always carries a non-empty error text, because FinishWrite tells failure from
  // success only by write_error_.
  if (failed && write_error_.trimmed().isEmpty()) write_error_ = QStringLiteral("Unknown/No Error!");
  refusal_error_.clear();
  // A chosen import session serves one write only.
  imported_session_ = 0;
  // Writing is over; a verification that follows leaves the disc as it is.
  panel_.JobRecord().End();
  TimerWriteDone->start();
}

void TDataBurnWorkflow::TimerWriteDoneTimer() {
  TimerWriteDone->stop();
  TFormBurnInProgress* window = form_.ProgressWindow();
  // The ticks are read when the timer fires; a closed window counts as nothing ticked.
  const bool verify = window && window->VerifyTicked();
  const bool eject = window && window->EjectTicked();
  const bool shutdown = window && window->ShutdownTicked();
  FinishWrite(verify, eject, shutdown);
  // The flags are cleared only after FinishWrite has used them to choose the kind.
  burning_image_ = false;
  building_image_ = false;
}

void TDataBurnWorkflow::FinishWrite(bool verify, bool eject, bool shutdown) {
  config::TQvrSettings& config = form_.Settings();
  // burning_image_ wins: when it is true the kind is 0, whatever building_image_ holds.
  const int kind = burning_image_ ? 0 : building_image_ ? 1 : 2;  // image burn, image build, data burn
  if (!write_error_.isEmpty()) {
    if (drive_held_) panel_.ReleaseDrive();
    drive_held_ = false;
    // Indexed by kind: image burn, image build, data burn.
    static const int kLog[] = {91, 89, 17}, kStatus[] = {22, 19, 6};
    // The unescaped line is for the progress window; the log gets an escaped copy.
    const QString line = form_.GetLangTextReplace(11, kLog[kind], {QStringLiteral("<#error>=") + write_error_});
    // What happened and what to do, with the drive's own report beside it.
    const QString& sentence = write_sentence_;
    LogText(kLog[kind], {QStringLiteral("<#error>=") + write_error_.toHtmlEscaped()});
    if (!sentence.isEmpty()) {
      form_.LogMessage(QStringLiteral("<b>%1</b>").arg(sentence.toHtmlEscaped()));
      LogText(117, {QStringLiteral("<#error>=") + write_error_.trimmed().toHtmlEscaped(),
                    QStringLiteral("<#sense>=") + write_sense_.toHtmlEscaped()});
    }
    if (burner_->LastWriteComplete()) LogLeftOutAtEnd(kind);  // the disc was finished without them
    form_.SetStatusText(form_.GetLangText(10, kStatus[kind]));
    form_.ShowHelpLink(write_error_, 1);
    form_.RefreshDiscSpace();
    // The window stays with the result until the user has read it; an abort closed it already.
    if (TFormBurnInProgress* window = form_.ProgressWindow()) {
      window->ShowOutcome(sentence.isEmpty() ? line : line + "\n\n" + sentence);
      form_.SetTrayIconNumber(-1, 0);
    } else {
      ClosePrograssAndShowMain();
    }
    return;
  }
  // The counters grow only on success.
  ++config.DataVolumeIncrement;
  ++config.DataBurnCount;
  const int code = burner_->GetMediaType();
  // Media type codes map to categories by range; 12 is tested first, so it gets 4 rather than the
  // 3 of its range.
  config.AdvertisingCategory = code == 12 ? 4 : (code >= 4 && code <= 12) ? 3 : (code >= 13 && code <= 19) ? 6 : 2;
  static const int kLog[] = {92, 90, 18}, kStatus[] = {21, 18, 5};
  if (left_out_.Empty() || kind == 0) {
    LogText(kLog[kind]);
    form_.SetStatusText(form_.GetLangText(10, kStatus[kind]));
  } else {
    // Never a plain success for a disc that misses files.
    LogLeftOutAtEnd(kind);
  }
  // Verification runs only for a data burn with Verify ticked; every other case ends here.
  if (!verify || kind != 2) {
    if (drive_held_) panel_.ReleaseDrive();
    drive_held_ = false;
    ClosePrograssAndShowMain();
    // A build has no disc to eject.
    if (eject && kind != 1) panel_.EjectDisc(false);
    if (shutdown) form_.ShowShutdownWindow();
    form_.RefreshDiscSpace();
    return;
  }
  config.AdvertisingCategory = 5;
  TFormBurnInProgress* window =
      form_.ShowProgressWindow(TProgressMode::Verify, std::make_unique<TDataProgressSource>(*burner_, TDataJob{}));
  window->SetSpeed(burner_->GetCurrentReadSpeed(), 0, 1);
  const TCompilation& queue = form_.Compilation();
  LogText(30, {QStringLiteral("<#files>=%1").arg(queue.FileCount),
               QStringLiteral("<#directories>=%1").arg(queue.FolderCount)});
  // When VerifyDone(-1, true) runs here, the verification ends at once as a failure.
  if (!burner_->VerifyDisc(1, true)) {
    // Nothing started: end as a failed verification would, without waiting for an event.
    VerifyDone(-1, true);
  }
}

void TDataBurnWorkflow::VerifyDone(int32_t file, bool failed) {
  // A file index of 0 or more is a per-file report: only failures are logged, and the verification
  // goes on. A negative index marks the end.
  if (file >= 0) {
    if (failed) {
      const QString name = QString::fromStdU16String(burner_->GetFileName(file)).toHtmlEscaped();
      LogText(27, {QStringLiteral("<#filename>=") + name, QStringLiteral("<#mediumfilename>=") + name});
    }
    return;
  }
  TFormBurnInProgress* window = form_.ProgressWindow();
  const bool eject = window && window->EjectTicked();
  const bool shutdown = window && window->ShutdownTicked();
  form_.SetTrayIconNumber(-1, 0);
  // An abort gets no result status or log line and no offer to send a report.
  const bool aborted = burner_->GetLastErrorCode() == data::OperationAborted;
  const TCompilation& queue = form_.Compilation();
  const QStringList counts = {QStringLiteral("<#files>=%1").arg(queue.FileCount),
                              QStringLiteral("<#directories>=%1").arg(queue.FolderCount)};
  if (!aborted) {
    form_.SetStatusText(form_.GetLangText(10, failed ? 10 : 9));
    LogText(failed ? 29 : 28, counts);
  }
  if (drive_held_) panel_.ReleaseDrive();
  drive_held_ = false;
  ClosePrograssAndShowMain();
  if (eject) panel_.EjectDisc(false);
  if (shutdown) {
    form_.ShowShutdownWindow();
  } else if (!failed && !aborted) {
    config::TQvrSettings& config = form_.Settings();
    // The report is offered only after a clean verification with no shutdown requested.
    if (form_.ConfirmWarning(form_.GetLangText(17, 12), form_.GetLangText(17, 13),
                             config.Confirmations[config::kConfirmSendBurnerInfo]))
      form_.WindowDialogs().ShowReport(::TReportMode::Burner);
  }
  form_.RefreshDiscSpace();
}

// ---- Session import ----

void TDataBurnWorkflow::ActionImportSession() {
  // Without a burner or a session on the disc, there is nothing to import.
  if (!burner_ || burner_->GetSessionCount() < 1) {
    form_.ShowNotice(form_.GetLangText(11, 100));
    return;
  }
  TFormSessions* window = new TFormSessions(
      form_.LanguageTexts(), [this] { return panel_.ReadDiscFacts(); },
      [this](const QString& text) { form_.ShowNotice(text); },
      [this](int session) {
        form_.LogMessage(form_.LanguageTexts().GetLangTextReplace(23, 22, {"<#session_number>=" + QString::number(session)}));
        // The session is kept until the next data burn, where PrepareDataBurn imports it, and
        // WriteDone resets it to 0.
        imported_session_ = session;
      },
      &form_);
  form_.RunModal(window);
}

}  // namespace qvr::app
