#pragma once
// The jobs the main window starts: each action takes its settings snapshot
// from the configuration here and starts its job, which answers to the
// window's job host.

#include <QObject>
#include <QString>
#include <memory>

#include "jobs/data_job_settings.h"

class TFormMasterQVR;

namespace qvr::app {

class TDataBurnJob;
class TDataDrive;
class TDrivePanel;
class TEraseJob;
class TImageBuildJob;
class TImageBurnJob;
class TSessionImportJob;
class TWindowAudioBurn;
class TWindowJobHost;

class TWindowJobs : public QObject {
  Q_OBJECT
 public:
  TWindowJobs(TFormMasterQVR& form, TDrivePanel& panel, TDataDrive& drive);
  ~TWindowJobs() override;

  void BurnData();
  void BuildImage();
  // Burns an ISO image file; asks for one when `file` is empty.
  void BurnImage(const QString& file);
  void ImportSession();
  void EraseDisc();
  void BurnAudio();

  TDataDrive& Drive() { return drive_; }
  TDataBurnJob& DataBurn() { return *data_burn_; }
  TWindowAudioBurn& AudioBurn() { return *audio_burn_; }

 private:
  // The one place a data job's settings come from.
  TDataJobSettings DataSettings() const;

  TFormMasterQVR& form_;
  TDataDrive& drive_;
  std::unique_ptr<TWindowJobHost> host_;
  TDataBurnJob* data_burn_;
  TImageBuildJob* image_build_;
  TImageBurnJob* image_burn_;
  TSessionImportJob* session_import_;
  TEraseJob* erase_;
  TWindowAudioBurn* audio_burn_;
};

}  // namespace qvr::app
