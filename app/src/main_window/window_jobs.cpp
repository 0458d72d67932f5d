/*
 * Builds the main window's jobs around one job host and turns each window action into a Start
 * call. Each data job gets a settings snapshot made fresh at that moment. Every job gets the same
 * data drive, and the data burn and image build jobs also take the compilation. The host's
 * JobEnding callback passes the end of an audio burn on to the audio side.
 */
#include "main_window/window_jobs.h"

#include <QLineEdit>

#include "main_window/FormMasterQVR.h"
#include "jobs/data_burn_job.h"
#include "jobs/data_drive.h"
#include "jobs/erase_job.h"
#include "jobs/image_build_job.h"
#include "jobs/image_burn_job.h"
#include "jobs/session_import_job.h"
#include "label/label_template.h"
#include "main_window/job_settings.h"
#include "main_window/window_job_host.h"
#include "main_window/window_audio_burn.h"

namespace qvr::app {

TWindowJobs::TWindowJobs(TFormMasterQVR& form, TDrivePanel& panel, TDataDrive& drive)
    : QObject(&form),
      form_(form),
      drive_(drive),
      host_(std::make_unique<TWindowJobHost>(form, panel, drive)),
      data_burn_(new TDataBurnJob(*host_, drive, form.Compilation(), this)),
      image_build_(new TImageBuildJob(*host_, drive, form.Compilation(), this)),
      image_burn_(new TImageBurnJob(*host_, drive, this)),
      session_import_(new TSessionImportJob(*host_, drive, this)),
      erase_(new TEraseJob(*host_, drive, this)),
      audio_burn_(new TWindowAudioBurn(form, panel, drive, *host_, this)) {
  // Only audio burns are forwarded; other kinds of job end without a call here.
  host_->JobEnding = [this](TJobKind kind) {
    if (kind == TJobKind::kAudioBurn) audio_burn_->JobEnded();
  };
}

// The jobs go before the host they answer to.
TWindowJobs::~TWindowJobs() {
  // The jobs are QObject children of this object. Otherwise ~QObject would delete them, and it
  // runs after the host_ member has already been destroyed.
  delete audio_burn_;
  delete erase_;
  delete session_import_;
  delete image_burn_;
  delete image_build_;
  delete data_burn_;
}

TDataJobSettings TWindowJobs::DataSettings() const {
  const config::TQvrSettings& config = form_.Settings();
  // The volume name box may be absent. An empty typed name then goes to ChooseLabelTemplate
  // together with the data template.
  const QString typed = form_.VolumeNameBox() ? form_.VolumeNameBox()->text() : QString();
  return DataJobSettingsOf(config, label::ChooseLabelTemplate(typed, QString::fromStdString(config.DataVolumeTemplate)));
}

void TWindowJobs::BurnData() {
  form_.CloseFlyWindow();
  data_burn_->Start(DataSettings());
}

void TWindowJobs::BuildImage() {
  form_.CloseFlyWindow();
  image_build_->Start(DataSettings());
}

void TWindowJobs::BurnImage(const QString& file) { image_burn_->Start(DataSettings(), file); }
// Session import takes no settings snapshot.
void TWindowJobs::ImportSession() { session_import_->Start(); }
void TWindowJobs::EraseDisc() { erase_->Start(DataSettings()); }
void TWindowJobs::BurnAudio() { audio_burn_->Start(); }

}  // namespace qvr::app
