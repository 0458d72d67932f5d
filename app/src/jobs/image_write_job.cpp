#include "jobs/image_write_job.h"

#include <QLocale>
#include <QTimer>

#include "jobs/data_drive.h"
#include "qvr/data/disc_burner.h"

namespace qvr::app {

QString MebibyteText(double mib) { return QLocale().toString(mib, 'f', 2); }

TImageWriteJob::TImageWriteJob(TJobKind kind, TWriteTexts texts, TJobHost& host, TDataDrive& drive, QObject* parent)
    : QObject(parent), kind_(kind), texts_(texts), host_(host), drive_(drive), burner_(drive.Burner()) {
  write_done_timer_ = new QTimer(this);
  write_done_timer_->setObjectName(QStringLiteral("TimerWriteDone"));
  write_done_timer_->setSingleShot(true);
  write_done_timer_->setInterval(100);
  connect(write_done_timer_, &QTimer::timeout, this, &TImageWriteJob::TimerWriteDoneTimer);
}

void TImageWriteJob::BeginJob(const TDataJobSettings& settings) {
  settings_ = settings;
  left_out_.Clear();
  refusal_error_.clear();
  write_error_.clear();
  burner_.OnWriteDone = [this](const void*, uint8_t, bool failed) { WriteDone(failed); };
}

bool TImageWriteJob::HoldTheDrive() {
  drive_held_ = HoldDrive(drive_, host_);
  return drive_held_;
}

void TImageWriteJob::ReleaseTheDrive() {
  if (drive_held_) drive_.Release();
  drive_held_ = false;
}

void TImageWriteJob::Stop() {
  ReleaseTheDrive();
  host_.SetBusy(false);
  host_.Finished({kind_, TJobEnd::kStopped});
}

bool TImageWriteJob::StartWriting(const std::function<bool()>& call, QString* refusal) {
  refusal_error_.clear();
  write_done_seen_ = false;
  if (drive_.RunAside(call)) return true;
  // The engine's own end-of-job event may be pending; the reason is read before it can take it.
  *refusal = refusal_error_ = QString::fromStdString(burner_.GetErrorText()).trimmed();
  // An engine that refused before its job began sends no end; the job ends
  // on the refusal then. A pending end was posted before this call and comes first.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!write_done_seen_) WriteDone(true);
      },
      Qt::QueuedConnection);
  return false;
}

void TImageWriteJob::BeginJobRecord(const QString& record_kind, const QString& largest_file, qint64 largest_bytes,
                                    int files) {
  TJobRecord record = drive_.NewJobRecord(record_kind, settings_);
  record.Volume = QString::fromStdString(burner_.VolumeID());
  record.TotalBytes = qint64(burner_.GetImageSectors()) * 2048;
  record.Files = files;
  record.LargestFile = largest_file;
  record.LargestFileBytes = largest_bytes;
  drive_.JobRecord().Begin(record, [this] { return qint64(burner_.GetWrittenSectors()) * 2048; });
}

void TImageWriteJob::WriteDone(bool failed) {
  write_done_seen_ = true;
  write_error_ = failed ? QString::fromStdString(burner_.GetErrorText()) : QString();
  write_sentence_ = failed ? QString::fromStdString(burner_.ErrorSentence()) : QString();
  write_sense_ = failed ? QString::fromStdString(burner_.ErrorSense()) : QString();
  // Files that failed once writing had begun: the disc holds zeros for them.
  for (const data::SourceProblem& file : burner_.FailedFiles())
    left_out_.Add(QString::fromStdString(file.path), QString::fromStdString(file.reason));
  // When the engine refused to start, its reason was read then; what is left now would be an
  // older drive status, not the cause.
  if (failed && !refusal_error_.isEmpty()) {
    write_error_ = refusal_error_;
    write_sentence_.clear();
    write_sense_.clear();
  }
  if (failed && write_error_.trimmed().isEmpty()) write_error_ = QStringLiteral("Unknown/No Error!");
  refusal_error_.clear();
  drive_.SetImportedSession(0);
  // Writing is over; a verification that follows leaves the disc as it is.
  drive_.JobRecord().End();
  write_done_timer_->start();
}

void TImageWriteJob::TimerWriteDoneTimer() {
  write_done_timer_->stop();
  const TEndChoices choices = host_.Choices();
  if (!write_error_.isEmpty()) {
    FinishFailed();
    return;
  }
  host_.Count(kind_, burner_.GetMediaType());
  LogWritten();
  Written(choices);
}

void TImageWriteJob::FinishFailed() {
  ReleaseTheDrive();
  const QString line = host_.Text(texts_.failed_log, {QStringLiteral("<#error>=") + write_error_});
  host_.LogText(texts_.failed_log, {QStringLiteral("<#error>=") + write_error_.toHtmlEscaped()});
  // What happened and what to do, with the drive's own report beside it.
  if (!write_sentence_.isEmpty()) {
    host_.Log(QStringLiteral("<b>%1</b>").arg(write_sentence_.toHtmlEscaped()));
    host_.LogText(lang::kTextLogDriveReport, {QStringLiteral("<#error>=") + write_error_.trimmed().toHtmlEscaped(),
                                              QStringLiteral("<#sense>=") + write_sense_.toHtmlEscaped()});
  }
  if (burner_.LastWriteComplete()) LogLeftOutAtEnd();  // the disc was finished without them
  host_.SetStatus(host_.Text(texts_.failed_status));
  TJobOutcome outcome{kind_, TJobEnd::kFailed, write_error_};
  // The progress display stays with the result until the user has read it.
  outcome.display = write_sentence_.isEmpty() ? line : line + "\n\n" + write_sentence_;
  host_.Finished(outcome);
}

void TImageWriteJob::Written(const TEndChoices& choices) { FinishWritten(choices); }

void TImageWriteJob::LogWritten() {
  if (left_out_.Empty() || !texts_.left_out_summary) {
    host_.LogText(texts_.done_log);
    host_.SetStatus(host_.Text(texts_.done_status));
  } else {
    // Never a plain success for a disc that misses files.
    LogLeftOutAtEnd();
  }
}

void TImageWriteJob::FinishWritten(const TEndChoices& choices) {
  ReleaseTheDrive();
  TJobOutcome outcome{kind_, TJobEnd::kDone};
  outcome.eject = choices.eject && kind_ != TJobKind::kImageBuild;
  outcome.shutdown = choices.shutdown;
  host_.Finished(outcome);
}

void TImageWriteJob::LogLeftOutAtEnd() {
  if (left_out_.Empty() || !texts_.left_out_summary) return;
  const QString count = QStringLiteral("<#files>=%1").arg(left_out_.Count());
  const QString summary = host_.Text(*texts_.left_out_summary, {count});
  host_.Log(summary);
  for (const TLeftOutFile& file : left_out_.Files())
    host_.LogText(lang::kTextLogNotWritten, {QStringLiteral("<#filename>=") + file.Path.toHtmlEscaped()});
  host_.SetStatus(summary);
}

}  // namespace qvr::app
