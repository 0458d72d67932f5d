#pragma once
// The drive panel: the recorder and speed lists, the close-disc and
// quick-erase boxes, and the drive commands (erase, eject, load, disc
// information). It creates the one data burner the program uses and selects
// the chosen drive in it. The main window owns it and forwards to it.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "discinfo/FormDiscInfo.h"
#include "discinfo/disc_facts.h"
#include "jobs/job_record.h"

class QComboBox;
class QTimer;
class TDropDownComboBox;
class TFormMasterQVR;

namespace qvr::data {
class TDiscBurner;
}
namespace qvr::platform {
class ExclusiveDrive;
}

namespace qvr::app {

class TDrivePanel : public QObject {
  Q_OBJECT
 public:
  TDrivePanel(TFormMasterQVR& form, QComboBox* drives, TDropDownComboBox* speeds);
  ~TDrivePanel() override;

  data::TDiscBurner* Burner() const { return burner_.get(); }
  // Runs once, right after the burner is made, so the workflows can hook its events.
  std::function<void(data::TDiscBurner&)> BurnerCreated;

  void InitDataBurner();
  // The audio burner takes the drive over: the data burner's compilation is
  // emptied and the drive's cache flushed (nothing happens while a job runs).
  void ReleaseDataBurner();
  void FillDriveList();
  bool SelectDataDrive(const QString& name);
  bool SelectFirstRecorder();
  // "NAME - X:" of the configured drive; empty before the burner exists.
  QString DriveCaption() const;
  void ResetSpeedList();
  // The speed list, built from the drive when it drops down.
  void BuildSpeedList();
  void SpeedChosen(int index);
  void DriveChosen(int index);

  // True when the drive holds a medium, after one attempt to close the tray;
  // otherwise the insert-disc notice.
  bool CheckDiscPresent();
  void ApplyBurnerSettings();
  QString CurrentSpeedText() const;
  QString CurrentMediumName() const;

  void ActionEraseDisc();
  bool StartEraseDisc(bool quick);
  void EjectDisc(bool log);
  void LoadDisc(bool log);
  void ShowDiscInfo();
  TFormDiscInfo* DiscInfoWindow() const { return disc_info_; }
  TDiscFacts ReadDiscFacts() const;
  // A medium arrived in or left the selected drive.
  void MediumChanged();
  // A job record left by a process that died during a job: says what the disc
  // probably holds and offers the disc information, once a disc is in the drive.
  void TellAboutInterruptedJob();

  // Runs `job` (a burner call that waits for the image cache to fill) on a helper thread while
  // the window keeps painting; the burner's events wait until it has returned.
  bool RunAside(const std::function<bool()>& job);

  // Holds the drive for a job (exclusive open, mount check); false with the message logged.
  bool AcquireDrive();
  // Gives the drive back; the job's record ends with it.
  void ReleaseDrive();
  // The record of the job writing to the drive, kept in the program folder.
  TJobRecorder& JobRecord();
  // The record a job begins with: the drive, the medium and the close-disc setting.
  TJobRecord NewJobRecord(const QString& kind) const;

 private:
  void EraseDone(bool failed);
  void TimerEraseDoneTimer();

  TFormMasterQVR& form_;
  QComboBox* drives_;
  TDropDownComboBox* speeds_;
  std::unique_ptr<data::TDiscBurner> burner_;
  std::unique_ptr<platform::ExclusiveDrive> access_;
  QTimer* TimerEraseDone;
  bool erase_failed_ = false;
  bool filling_ = false;
  int speed_tag_ = 0;
  QPointer<TFormDiscInfo> disc_info_;
  bool holding_events_ = false;
  std::vector<std::function<void()>> held_events_;
  std::unique_ptr<TJobRecorder> job_record_;
  bool interrupted_job_pending_ = false;
};

}  // namespace qvr::app
