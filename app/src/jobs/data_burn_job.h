#pragma once
// "Burn Data": the compilation written to the disc in the drive as a data
// session, with the questions before it (the burn, the sessions on the disc,
// closing the disc, files that cannot be read, a compilation larger than the
// disc), and the verification after it when the user ticks it.

#include <memory>

#include "jobs/compilation_write_job.h"

namespace qvr::app {

class TVerifyJob;

class TDataBurnJob : public TCompilationWriteJob {
  Q_OBJECT
 public:
  TDataBurnJob(TJobHost& host, TDataDrive& drive, TCompilation& compilation, QObject* parent = nullptr);
  ~TDataBurnJob() override;

  // Starts the burn; the host hears of its end through Finished.
  void Start(const TDataJobSettings& settings);

 private:
  void Prepare();
  bool Confirmed();
  bool AskOverburn();
  void StartBurn();
  void Written(const TEndChoices& choices) override;

  std::unique_ptr<TVerifyJob> verify_;
};

}  // namespace qvr::app
