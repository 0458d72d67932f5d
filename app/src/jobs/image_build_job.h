#pragma once
// "Save ISO": the compilation written into an ISO image file the user names,
// laid out with the same file systems a burn would use.

#include "jobs/compilation_write_job.h"

namespace qvr::app {

class TImageBuildJob : public TCompilationWriteJob {
  Q_OBJECT
 public:
  TImageBuildJob(TJobHost& host, TDataDrive& drive, TCompilation& compilation, QObject* parent = nullptr);

  // Asks for the file and builds the image; the host hears of the end through Finished.
  void Start(const TDataJobSettings& settings);

 private:
  void Prepare();
  // The file the user chose, the old one of that name gone; empty when the job ended.
  QString ChooseFile();
  void StartBuild(const QString& file);
};

}  // namespace qvr::app
