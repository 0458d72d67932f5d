#pragma once
// "Erase Disc": a rewritable disc erased quickly or in full, after the
// user's confirmation.

#include <QObject>
#include <QString>

#include "jobs/data_job_settings.h"

class QTimer;

namespace qvr::data {
class TDiscBurner;
}

namespace qvr::app {

class TDataDrive;
class TJobHost;

class TEraseJob : public QObject {
  Q_OBJECT
 public:
  TEraseJob(TJobHost& host, TDataDrive& drive, QObject* parent = nullptr);

  // Asks and erases as the settings say (quick or full); the host hears of the end through Finished.
  void Start(const TDataJobSettings& settings);

 private:
  bool Erasable();
  // Starts the erase; false when the drive or the engine refused.
  bool StartErase(bool quick);
  void EraseDone(bool failed);
  void TimerEraseDoneTimer();
  void Stop();

  TJobHost& host_;
  TDataDrive& drive_;
  data::TDiscBurner& burner_;
  TDataJobSettings settings_;
  QTimer* erase_done_timer_;
  bool erase_failed_ = false;
};

}  // namespace qvr::app
