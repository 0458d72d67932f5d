#pragma once
// The drive panel: the recorder and speed lists and the drive commands that
// are no jobs (eject, load, disc information). It sets the data burner up on
// the chosen drive and follows the medium. The main window owns it and
// forwards to it; the jobs run elsewhere.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "discinfo/FormDiscInfo.h"
#include "discinfo/disc_facts.h"

class QComboBox;
class TDropDownComboBox;

namespace qvr::data {
class TDiscBurner;
}

namespace qvr::app {

class TDataDrive;
class TDrivePanelHost;

class TDrivePanel : public QObject {
  Q_OBJECT
 public:
  // `host` lives as long as the panel; the panel is a child of `parent`.
  TDrivePanel(TDrivePanelHost& host, TDataDrive& drive, QComboBox* drives, TDropDownComboBox* speeds, QObject* parent);

  // The data burner; null until InitDataBurner has opened the device layer.
  data::TDiscBurner* Burner() const { return burner_; }

  void InitDataBurner();
  // The audio burner takes the drive over: the data burner's compilation is
  // emptied and the drive's cache flushed (nothing happens while a job runs).
  void ReleaseDataBurner();
  void FillDriveList();
  bool SelectDataDrive(const QString& name);
  bool SelectFirstRecorder();
  // "NAME - X:" of the configured drive; empty before the burner exists.
  QString DriveCaption() const;
  // The recorders of the drive list, by the names the engine gives them.
  QStringList RecorderNames() const;
  void ResetSpeedList();
  // The speed list, built from the drive when it drops down.
  void BuildSpeedList();
  void SpeedChosen(int index);
  void DriveChosen(int index);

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

 private:
  TDrivePanelHost& host_;
  TDataDrive& drive_;
  QComboBox* drives_;
  TDropDownComboBox* speeds_;
  data::TDiscBurner* burner_ = nullptr;
  bool filling_ = false;
  int speed_tag_ = 0;
  QPointer<TFormDiscInfo> disc_info_;
  bool interrupted_job_pending_ = false;
};

}  // namespace qvr::app
