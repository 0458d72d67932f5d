/*
 * Runs the read-back check of the disc. Start counts the check, shows the progress display and
 * hooks the burner's callback. VerifyDone is then called once for each file, and a final time with
 * file -1 for the end. The end releases the drive and always reaches Finished.
 */
#include "jobs/verify_job.h"

#include "jobs/data_drive.h"
#include "jobs/job_host.h"
#include "qvr/data/disc_burner.h"
#include "qvr/data/engine_status.h"

namespace qvr::app {

TVerifyJob::TVerifyJob(TJobHost& host, TDataDrive& drive, QObject* parent)
    : QObject(parent), host_(host), drive_(drive), burner_(drive.Burner()) {}

void TVerifyJob::Start(int files, int folders) {
  counts_ = {QStringLiteral("<#files>=%1").arg(files), QStringLiteral("<#directories>=%1").arg(folders)};
  // A verification is counted as it starts, not when it ends.
  host_.Count(TJobKind::kVerify, burner_.GetMediaType());
  TProgressStart progress;
  progress.phase = TJobPhase::kVerify;
  host_.ShowProgress(progress);
  host_.LogText(lang::kTextLogVerifyCounts, counts_);
  burner_.OnVerifyDone = [this](const void*, uint8_t, int32_t file, bool failed) { VerifyDone(file, failed); };
  // Nothing started: the job ends as a failed verification would, without waiting for an event.
  if (!burner_.VerifyDisc(1, true)) VerifyDone(-1, true);
}

void TVerifyJob::VerifyDone(int32_t file, bool failed) {
  // A file index of 0 or more is a report on one file, and only a mismatch is logged. The job ends
  // only on the -1 call.
  if (file >= 0) {
    if (failed) {
      const QString name = QString::fromStdU16String(burner_.GetFileName(file)).toHtmlEscaped();
      host_.LogText(lang::kTextLogVerifyMismatch,
                    {QStringLiteral("<#filename>=") + name, QStringLiteral("<#mediumfilename>=") + name});
    }
    return;
  }
  const TEndChoices choices = host_.Choices();
  // An aborted check writes no status and no log line, but it still ends as failed and offers no
  // report.
  const bool aborted = burner_.GetLastErrorCode() == data::OperationAborted;
  if (!aborted) {
    host_.SetStatus(host_.Text(failed ? lang::kTextTrayVerifyFailed : lang::kTextTrayVerifyDone));
    host_.LogText(failed ? lang::kTextLogVerifyFailed : lang::kTextLogVerifyDone, counts_);
  }
  drive_.Release();
  TJobOutcome outcome{TJobKind::kVerify, failed || aborted ? TJobEnd::kFailed : TJobEnd::kDone};
  outcome.eject = choices.eject;
  outcome.shutdown = choices.shutdown;
  // The drive's report is offered only after a check that neither failed nor was aborted.
  outcome.offer_report = !failed && !aborted;
  host_.Finished(outcome);
}

}  // namespace qvr::app
