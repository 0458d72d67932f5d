#pragma once
// The main window's side of an audio CD job: owns the audio burner and the
// audio job, sets the burner up on the chosen drive, holds the drive and
// opens the progress window for the job, and gives the drive back when the
// job ends. The window forwards "Burn Audio" here; the job answers to the
// window's job host.

#include <QObject>
#include <QStringList>
#include <memory>

#include "jobs/audio_burn_job.h"

class TFormMasterQVR;

namespace qvr::audio {
class TCueBurner;
}

namespace qvr::app {

class TDataDrive;
class TDrivePanel;

class TWindowAudioBurn : public QObject {
  Q_OBJECT
 public:
  TWindowAudioBurn(TFormMasterQVR& form, TDrivePanel& panel, TDataDrive& drive, TJobHost& host, QObject* parent);
  ~TWindowAudioBurn() override;

  // Sets the audio burner up on the drive chosen in the drive panel: the data
  // burner gives the drive up, the device layer opens on first use, and the
  // configured drive is selected. Runs at start-up, at every drive change and
  // when an audio job starts; does nothing while a job runs.
  void InitBurner();
  // Hands the drive to the data burner: the audio compilation is emptied and
  // the drive's cache flushed. Does nothing while a job runs or before a drive
  // was selected.
  void ReleaseBurner();
  // Selects the device with the drive letter of `name`, else the first device
  // that writes CD-R. False when neither is there.
  bool SelectDrive(const QString& name);
  // "Burn Audio": the compilation's top-level entries, in order.
  void Start();
  // The job has ended: the drive goes back to the data burner.
  void JobEnded();
  TAudioBurnJob& Job() { return *job_; }
  audio::TCueBurner& Burner() { return *burner_; }

 private:
  TFormMasterQVR& form_;
  TDrivePanel& panel_;
  TDataDrive& drive_;
  TJobHost& host_;
  std::unique_ptr<audio::TCueBurner> burner_;
  std::unique_ptr<TAudioBurnJob> job_;
  bool layer_ready_ = false;
  bool drive_held_ = false;  // the drive is held exclusively for the job
};

// The compilation's top-level source paths in order (folders made in the compilation have none).
QStringList TopLevelSources(const class TCompilation& queue);

}  // namespace qvr::app
