/*
 * Runs an erase. Start checks for a disc, whether the medium can be erased and whether the user
 * confirms. StartErase applies the settings, holds the drive and calls EraseDisc, and the engine's
 * end event arrives through OnEraseDone. EraseDone only records the result and starts a
 * single-shot timer. The timer's handler releases the drive, logs the result, counts a success and
 * reports the outcome to the host.
 */
#include "jobs/erase_job.h"

#include <QTimer>

#include "jobs/data_drive.h"
#include "jobs/job_host.h"
#include "qvr/data/disc_burner.h"

namespace qvr::app {

namespace {
constexpr int kMediumDvdRam = 6;  // erasable without the erasable bit
}

TEraseJob::TEraseJob(TJobHost& host, TDataDrive& drive, QObject* parent)
    : QObject(parent), host_(host), drive_(drive), burner_(drive.Burner()) {
  // The single-shot 100 ms timer moves the handling of the end out of the engine's callback.
  erase_done_timer_ = new QTimer(this);
  erase_done_timer_->setObjectName(QStringLiteral("TimerEraseDone"));
  erase_done_timer_->setSingleShot(true);
  erase_done_timer_->setInterval(100);
  connect(erase_done_timer_, &QTimer::timeout, this, &TEraseJob::TimerEraseDoneTimer);
}

// This is reached only when the drive was never held or has already been given back.
void TEraseJob::Stop() { host_.Finished({TJobKind::kErase, TJobEnd::kStopped}); }

bool TEraseJob::Erasable() {
  if (burner_.IsErasable() || burner_.GetMediaType() == kMediumDvdRam) return true;
  host_.LogText(lang::kTextLogNotErasable);
  return false;
}

void TEraseJob::Start(const TDataJobSettings& settings) {
  settings_ = settings;
  if (!drive_.DiscPresent()) {
    host_.Tell(host_.Text(lang::kTextLogInsertDisc));
    Stop();
    return;
  }
  const bool quick = settings_.quick_erase;
  // Erasable comes first, so a disc that cannot be erased logs the reason and asks the user
  // nothing.
  const bool go = Erasable() &&
                  (quick ? host_.Confirm(config::kConfirmQuickErase, host_.Text(lang::kTextConfirmQuickEraseCaption),
                                         host_.Text(lang::kTextConfirmQuickErase))
                         : host_.Confirm(config::kConfirmNormalErase, host_.Text(lang::kTextConfirmNormalEraseCaption),
                                         host_.Text(lang::kTextConfirmNormalErase)));
  if (!go || !StartErase(quick)) Stop();
}

bool TEraseJob::StartErase(bool quick) {
  host_.ServeEvents();
  // The medium and speed texts are read before the job's settings are applied.
  const QStringList lines = {QStringLiteral("<#medium>=") + drive_.MediumName(),
                             QStringLiteral("<#speed>=") + drive_.SpeedText()};
  drive_.Apply(settings_);
  if (!HoldDrive(drive_, host_)) return false;
  // This is set before EraseDisc so that the erase's end event finds this job.
  burner_.OnEraseDone = [this](const void*, uint8_t, bool failed) { EraseDone(failed); };
  if (!burner_.EraseDisc(quick)) {
    // The record begins only after the engine has accepted, so a refusal only has to give the
    // drive back.
    drive_.Release();
    host_.LogText(quick ? lang::kTextLogQuickEraseRefused : lang::kTextLogNormalEraseRefused);
    const QString error = QString::fromStdString(burner_.GetErrorText()).trimmed();
    if (!error.isEmpty()) host_.LogText(lang::kTextLogError, {"<#error>=" + error.toHtmlEscaped()});
    return false;
  }
  drive_.JobRecord().Begin(drive_.NewJobRecord(QStringLiteral("erase"), settings_));
  TProgressStart progress;
  progress.phase = TJobPhase::kErase;
  progress.maximum = 100;
  progress.eject = settings_.eject_after;
  progress.quick_erase = quick;
  host_.ShowProgress(progress);
  host_.LogText(quick ? lang::kTextLogQuickErase : lang::kTextLogNormalErase);
  host_.LogText(lang::kTextLogErasing, lines);
  return true;
}

void TEraseJob::EraseDone(bool failed) {
  erase_failed_ = failed;
  erase_done_timer_->start();
}

void TEraseJob::TimerEraseDoneTimer() {
  erase_done_timer_->stop();
  drive_.Release();
  const QString error = QString::fromStdString(burner_.GetErrorText());
  // The end choices are read when the erase ends, so the eject box counts as the user left it.
  const TEndChoices choices = host_.Choices();
  if (erase_failed_) {
    host_.LogText(lang::kTextLogEraseFailed, {"<#error>=" + error.toHtmlEscaped()});
    host_.SetStatus(host_.Text(lang::kTextTrayEraseFailed));
  } else {
    // Only a successful erase is counted for the medium type.
    host_.Count(TJobKind::kErase, burner_.GetMediaType());
    host_.LogText(lang::kTextLogEraseDone);
    host_.SetStatus(host_.Text(lang::kTextTrayEraseDone));
  }
  TJobOutcome outcome{TJobKind::kErase, erase_failed_ ? TJobEnd::kFailed : TJobEnd::kDone, error};
  outcome.eject = choices.eject;
  host_.Finished(outcome);
}

}  // namespace qvr::app
