#pragma once
// Follows media arriving in and leaving the selected drive. Drives the kernel
// knows (/dev/srN) report through a udev monitor on the block subsystem; the
// others (the virtual recorder) are asked with GET EVENT STATUS NOTIFICATION
// every 2 s. Nothing is asked while a job holds the drive.

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace qvr::app {

class TDrivePanel;

class TMediumWatcher : public QObject {
  Q_OBJECT
 public:
  // `job_running` tells whether a job has the drive (the watcher asks nothing then).
  TMediumWatcher(TDrivePanel& panel, std::function<bool()> job_running, QObject* parent);
  ~TMediumWatcher() override;
  // Starts (or restarts, after a drive change) watching the selected drive.
  void Start();
  // One poll of the drive; true when it reported a change (the timer calls it; tests too).
  bool Poll();

 private:
  void UdevEvent();
  bool DriveBusy() const;

  TDrivePanel& panel_;
  std::function<bool()> job_running_;
  QTimer* TimerPoll;
  struct Udev;
  std::unique_ptr<Udev> udev_;
  QSocketNotifier* notifier_ = nullptr;
  bool have_signature_ = false;
  uint64_t signature_ = 0;
};

}  // namespace qvr::app
