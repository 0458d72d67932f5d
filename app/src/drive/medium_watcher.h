#pragma once
// Follows media arriving in and leaving the selected drive. Drives the kernel
// knows (/dev/srN) report through a udev monitor on the block subsystem while
// a udev daemon runs; the others (the virtual recorder), and every drive
// without udev, are polled every 2 s: GET EVENT STATUS NOTIFICATION, and the
// medium's type and free space for what brings no event (a drive that refuses
// the command, a disc written by another program). Nothing is asked while a
// job holds the drive. What a poll finds when watching starts and at each
// change goes to the diagnostics (qvr.app, info), so a drive without udev can
// be followed from outside.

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
