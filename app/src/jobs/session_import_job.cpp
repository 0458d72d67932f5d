/*
 * Lets the user pick a session to import and reports the result through Finished. A disc with no
 * sessions is only told about and ends as stopped.
 */
#include "jobs/session_import_job.h"

#include "jobs/data_drive.h"
#include "jobs/job_host.h"
#include "qvr/data/disc_burner.h"

namespace qvr::app {

TSessionImportJob::TSessionImportJob(TJobHost& host, TDataDrive& drive, QObject* parent)
    : QObject(parent), host_(host), drive_(drive) {}

void TSessionImportJob::Start() {
  if (drive_.Burner().GetSessionCount() < 1) {
    host_.Tell(host_.Text(lang::kTextLogNoSessions));
    host_.Finished({TJobKind::kSessionImport, TJobEnd::kStopped});
    return;
  }
  const int session = host_.ChooseSession();
  // When ChooseSession returns 0 (none chosen), nothing is logged, the drive is not changed, and
  // the job ends as stopped.
  if (session > 0) {
    host_.Log(host_.Text(lang::kTextSessionsImportLog, {"<#session_number>=" + QString::number(session)}));
    drive_.SetImportedSession(session);
  }
  host_.Finished({TJobKind::kSessionImport, session > 0 ? TJobEnd::kDone : TJobEnd::kStopped});
}

}  // namespace qvr::app
