#pragma once
// "Burn ISO": an existing ISO image file written to the disc in the drive
// from its first sector.

#include "jobs/image_write_job.h"

namespace qvr::app {

class TImageBurnJob : public TImageWriteJob {
  Q_OBJECT
 public:
  TImageBurnJob(TJobHost& host, TDataDrive& drive, QObject* parent = nullptr);

  // Burns `file`; asks for one when it is empty. The host hears of the end through Finished.
  void Start(const TDataJobSettings& settings, QString file);

 private:
  // The image file to burn once the user has confirmed; empty when the job ended.
  QString ChooseFile(QString file);
  void StartBurn(const QString& file);
};

}  // namespace qvr::app
