/*
 * Drives the audio CD side of the main window. The burner is built before the job, which is handed
 * a reference to it, and the destructor drops the job first. InitBurner takes the drive from the
 * data burner, opens the device layer once and picks a device. Start holds the drive, opens the
 * progress window and hands the job its sources and settings. JobEnded, reached through the job
 * host's JobEnding callback, lets the hold go and then frees the burner. InitBurner, ReleaseBurner
 * and Start do nothing unless the job reports idle.
 */
#include "main_window/window_audio_burn.h"

#include "main_window/FormMasterQVR.h"
#include "drive/DrivePanel.h"
#include "drive/drive_names.h"
#include "jobs/data_drive.h"
#include "main_window/job_settings.h"
#include "progress/FormBurnInProgress.h"
#include "qvr/audio/cue_burner.h"
#include "main_window/audio_progress_source.h"

namespace qvr::app {

// Only direct children of the root are taken, and entries with an empty source path are skipped. A
// compilation made only of created folders therefore gives an empty list.
QStringList TopLevelSources(const TCompilation& queue) {
  QStringList entries;
  for (const auto& child : queue.Root()->Children)
    if (!child->Item.SourcePath.isEmpty()) entries << child->Item.SourcePath;
  return entries;
}

TWindowAudioBurn::TWindowAudioBurn(TFormMasterQVR& form, TDrivePanel& panel, TDataDrive& drive, TJobHost& host,
                                   QObject* parent)
    : QObject(parent),
      form_(form),
      panel_(panel),
      drive_(drive),
      host_(host),
      burner_(std::make_unique<audio::TCueBurner>()),
      job_(std::make_unique<TAudioBurnJob>(host, *burner_)) {}

// The job stops its threads and the burn before the burner goes.
TWindowAudioBurn::~TWindowAudioBurn() { job_.reset(); }

void TWindowAudioBurn::InitBurner() {
  if (job_->state() != TAudioBurnJob::State::kIdle) return;
  // The data burner has to let go of the drive before this burner selects it.
  panel_.ReleaseDataBurner();
  const config::TQvrSettings& config = form_.Settings();
  // After a failed attempt layer_ready_ stays false, so the next call tries again. The help link
  // appears only when the external layer was asked for, that is when UseInternalPassThrough is
  // false.
  if (!layer_ready_) {
    layer_ready_ = burner_->InitializeASPI(config.UseInternalPassThrough, {});
    if (!layer_ready_) {
      if (!config.UseInternalPassThrough) form_.ShowHelpLink(QStringLiteral("externalaspinotfound"), 0);
      return;
    }
  }
  const QString name = QString::fromStdString(config.DriveName);
  // A blank or whitespace-only configured name skips the selection altogether.
  if (!name.trimmed().isEmpty()) SelectDrive(name);
}

void TWindowAudioBurn::ReleaseBurner() {
  // Without a selected device there is nothing to empty or flush, and while a job runs the burner
  // is in use.
  if (job_->state() != TAudioBurnJob::State::kIdle || !burner_->HasDevice()) return;
  burner_->ClearCompilation();
  burner_->SynchronizeCache(false, 300000);
}

bool TWindowAudioBurn::SelectDrive(const QString& name) {
  const std::vector<std::string> devices = burner_->Devices();
  // The device list names each drive "h:t:l,X: ...", as the drive panel's list does.
  const QString letter = DriveLetterOf(name);
  // First pass: a device with the same drive letter decides the result even if selecting it fails,
  // and the fallback is then not tried. A name without a letter gives an empty letter, so this
  // pass matches nothing.
  for (const std::string& id : devices) {
    if (!letter.isEmpty() && DriveLetterOf(QString::fromStdString(id)) == letter)
      return burner_->SelectDevice(id) && burner_->HasDevice();
  }
  // Fallback: devices are selected one after another until one reports CD-R writing. When none
  // does, the burner may be left on whichever device was tried last.
  for (const std::string& id : devices) {
    if (burner_->SelectDevice(id) && burner_->HasDevice() && (burner_->Capabilities() & audio::capability::kWriteCdR))
      return true;
  }
  return false;
}

void TWindowAudioBurn::Start() {
  // One job at a time: another one's progress window means its burner has the drive.
  if (job_->state() != TAudioBurnJob::State::kIdle || form_.ProgressWindowExists()) return;
  form_.InitAudioBurner();
  // The drive stays held until the job ends, so no automounter touches the disc meanwhile.
  if (!HoldDrive(drive_, host_)) return;
  // Recorded so that JobEnded releases only a hold that was actually taken.
  drive_held_ = true;
  const config::TQvrSettings& config = form_.Settings();
  // The audio label template is expanded here, once, so the label stays fixed for the whole job.
  const TAudioBurnSettings settings =
      AudioJobSettingsOf(config, form_.ExpandAudioLabelTemplate(QString::fromStdString(config.AudioVolumeTemplate)));
  TFormBurnInProgress* window =
      form_.ShowProgressWindow(TProgressMode::Audio, std::make_unique<TAudioProgressSource>(*job_, *burner_));
  window->SetEject(config.EjectAfterWrite, true);
  // The progress window is open before the job starts. When the job host sees an audio phase it
  // therefore leaves the display to the audio progress source made above.
  job_->Start(TopLevelSources(form_.Compilation()), settings);
}

void TWindowAudioBurn::JobEnded() {
  if (drive_held_) drive_.Release();
  drive_held_ = false;
  // ReleaseBurner runs after the hold is dropped, and it does nothing unless the job already
  // reports idle.
  ReleaseBurner();
}

}  // namespace qvr::app
