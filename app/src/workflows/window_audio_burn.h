#pragma once
// The main window's side of an audio CD job: owns the audio burner and the
// audio workflow, takes the job's settings from the configuration, opens the
// progress window and finishes the job in the window (counters, eject,
// shutdown, status texts). The window forwards "Burn Audio" here.

#include <QObject>
#include <QStringList>
#include <memory>

#include "workflows/audio_burn_workflow.h"

class TFormMasterQVR;

namespace qvr::audio {
class TCueBurner;
}

namespace qvr::app {

class TDrivePanel;

class TWindowAudioBurn : public QObject, private TAudioBurnHost {
  Q_OBJECT
 public:
  TWindowAudioBurn(TFormMasterQVR& form, TDrivePanel& panel);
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
  TAudioBurnWorkflow& Workflow() { return *workflow_; }
  audio::TCueBurner& Burner() { return *burner_; }
  // The job's settings as the configuration gives them.
  TAudioBurnSettings SettingsFromConfiguration() const;

 private:
  QString Text(int section, int key, const QStringList& values) override;
  void Log(const QString& line) override;
  bool Ask(const QString& caption, const QString& message) override;
  void ShowConversion(int position, int maximum, const QString& file) override;
  void ShowBurn(std::uint64_t total_bytes) override;
  void Finished(bool burned, const QString& error) override;

  TFormMasterQVR& form_;
  TDrivePanel& panel_;
  std::unique_ptr<audio::TCueBurner> burner_;
  std::unique_ptr<TAudioBurnWorkflow> workflow_;
  bool layer_ready_ = false;
  bool drive_held_ = false;  // the drive panel holds the drive exclusively for the job
};

// The compilation's top-level source paths in order (folders made in the compilation have none).
QStringList TopLevelSources(const class TCompilation& queue);

}  // namespace qvr::app
