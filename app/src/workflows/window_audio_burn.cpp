/*
 * Connects the main window to an audio CD job. The window object owns the cue burner and the audio
 * workflow and is the workflow's host, which supplies texts, log lines and questions. Start reads
 * the settings from the configuration, holds the drive through the drive panel and opens the
 * progress window before the workflow starts. Finished gives the drive back, updates counters,
 * status and window, and handles eject and shutdown. InitBurner and ReleaseBurner move the drive
 * between the data burner and this one, and neither does anything while a job runs.
 */
#include "workflows/window_audio_burn.h"

#include "FormMasterQVR.h"
#include "drive/DrivePanel.h"
#include "drive/drive_names.h"
#include "progress/FormBurnInProgress.h"
#include "qvr/audio/cue_burner.h"
#include "workflows/audio_progress_source.h"

namespace qvr::app {

QStringList TopLevelSources(const TCompilation& queue) {
  QStringList entries;
  for (const auto& child : queue.Root()->Children)
    if (!child->Item.SourcePath.isEmpty()) entries << child->Item.SourcePath;
  return entries;
}

// The workflow is built from a reference to the burner, so burner_ must be declared, and therefore
// built, before workflow_.
TWindowAudioBurn::TWindowAudioBurn(TFormMasterQVR& form, TDrivePanel& panel)
    : QObject(&form),
      form_(form),
      panel_(panel),
      burner_(std::make_unique<audio::TCueBurner>()),
      workflow_(std::make_unique<TAudioBurnWorkflow>(static_cast<TAudioBurnHost&>(*this), *burner_)) {}

// The workflow stops its threads and the burn before the burner goes.
TWindowAudioBurn::~TWindowAudioBurn() { workflow_.reset(); }

void TWindowAudioBurn::InitBurner() {
  if (workflow_->state() != TAudioBurnWorkflow::State::kIdle) return;
  panel_.ReleaseDataBurner();
  const config::TQvrSettings& config = form_.Settings();
  // The device layer opens only once; a failed attempt leaves layer_ready_ false, so the next call
  // tries again. The help link is shown only when the external layer was asked for.
  if (!layer_ready_) {
    layer_ready_ = burner_->InitializeASPI(config.UseInternalPassThrough, {});
    if (!layer_ready_) {
      if (!config.UseInternalPassThrough) form_.ShowHelpLink(QStringLiteral("externalaspinotfound"), 0);
      return;
    }
  }
  const QString name = QString::fromStdString(config.DriveName);
  // A blank configured drive name leaves the current device selected.
  if (!name.trimmed().isEmpty()) SelectDrive(name);
}

void TWindowAudioBurn::ReleaseBurner() {
  if (workflow_->state() != TAudioBurnWorkflow::State::kIdle || !burner_->HasDevice()) return;
  burner_->ClearCompilation();
  burner_->SynchronizeCache(false, 300000);
}

bool TWindowAudioBurn::SelectDrive(const QString& name) {
  const std::vector<std::string> devices = burner_->Devices();
  // The device list names each drive "h:t:l,X: ...", as the drive panel's list does.
  const QString letter = DriveLetterOf(name);
  // When a device carries the name's drive letter, the search ends there even if selecting it
  // fails. The fallback runs only when the name has no letter or no device matches.
  for (const std::string& id : devices) {
    if (!letter.isEmpty() && DriveLetterOf(QString::fromStdString(id)) == letter)
      return burner_->SelectDevice(id) && burner_->HasDevice();
  }
  // Each device is selected in turn, so when none writes CD-R the last one tried stays selected
  // and false is returned.
  for (const std::string& id : devices) {
    if (burner_->SelectDevice(id) && burner_->HasDevice() && (burner_->Capabilities() & audio::capability::kWriteCdR))
      return true;
  }
  return false;
}

TAudioBurnSettings TWindowAudioBurn::SettingsFromConfiguration() const {
  const config::TQvrSettings& config = form_.Settings();
  TAudioBurnSettings s;
  s.temp_folder = QString::fromStdString(config.WavFolder);
  s.pregap_ms = config.AudioTrackPauseMs;
  // Any write method other than 0 means track-at-once.
  s.track_at_once = config.AudioWriteMethod != 0;
  s.finalize = config.CloseDisc;
  s.speed_factor = config.CommandWriteSpeed;
  s.cache_mib = config.AudioCacheSizeMB;
  s.underrun_protection = config.AudioUnderrunProtection;
  s.perform_opc = config.AudioPerformOPC;
  // A ticked "don't ask" in the configuration turns the confirmation off.
  s.confirm = !config.Confirmations[config::kConfirmBurnAudio].DontAsk;
  s.warn_non_audio = !config.Confirmations[config::kConfirmNotAudioFiles].DontAsk;
  s.title = form_.ExpandAudioLabelTemplate(QString::fromStdString(config.AudioVolumeTemplate));
  s.performer = QString::fromStdString(config.AudioPerformer);
  s.songwriter = QString::fromStdString(config.AudioSongWriter);
  s.catalog = QString::fromStdString(config.AudioCatalog);
  return s;
}

void TWindowAudioBurn::Start() {
  // One job at a time: another one's progress window means its burner has the drive.
  if (workflow_->state() != TAudioBurnWorkflow::State::kIdle || form_.ProgressWindowExists()) return;
  form_.InitAudioBurner();
  // The drive stays held until the job ends, so no automounter touches the disc meanwhile.
  if (!panel_.AcquireDrive()) return;
  // Set only after the drive was acquired, so Finished releases only a drive it actually holds.
  drive_held_ = true;
  const TAudioBurnSettings settings = SettingsFromConfiguration();
  TFormBurnInProgress* window =
      form_.ShowProgressWindow(TProgressMode::Audio, std::make_unique<TAudioProgressSource>(*workflow_, *burner_));
  window->SetEject(form_.Settings().EjectAfterWrite, true);
  // The workflow starts only after the progress window exists, because that window reads the
  // workflow and the burner on its ticks.
  workflow_->Start(TopLevelSources(form_.Compilation()), settings);
}

QString TWindowAudioBurn::Text(int section, int key, const QStringList& values) {
  return form_.GetLangTextReplace(section, key, values);
}
void TWindowAudioBurn::Log(const QString& line) { form_.LogMessage(line); }
bool TWindowAudioBurn::Ask(const QString& caption, const QString& message) { return form_.AskYesNo(caption, message); }
// The progress window reads the conversion and the burner itself on its ticks.
void TWindowAudioBurn::ShowConversion(int, int, const QString&) {}
void TWindowAudioBurn::ShowBurn(std::uint64_t) {}

void TWindowAudioBurn::Finished(bool burned, const QString& error) {
  // The job is over: the drive goes back to the data burner.
  if (drive_held_) panel_.ReleaseDrive();
  drive_held_ = false;
  ReleaseBurner();
  TFormBurnInProgress* window = form_.ProgressWindow();
  // The eject and shutdown ticks are read before the window is closed, since they are needed after
  // it is gone.
  const bool eject = window && window->EjectTicked();
  const bool shutdown = window && window->ShutdownTicked();
  if (window) window->CloseByProgram();
  form_.SetTrayIconNumber(-1, 0);
  if (!burned) {  // stopped before the burn: nothing was written
    // The progress texts of the conversion must not outlive it.
    form_.SetStatusText(form_.GetLangText(10, error.isEmpty() ? 0 : 13));
    form_.ShowMainWindow();
    return;
  }
  // Burned but failed: the error goes to the help link, and the counters stay unchanged.
  if (!error.isEmpty()) {
    form_.ShowMainWindow();
    form_.ShowHelpLink(error, 2);
    form_.SetStatusText(form_.GetLangText(10, 16));
    form_.RefreshDiscSpace();
    return;
  }
  // The counters rise only for a burn that finished without an error.
  config::TQvrSettings& config = form_.Settings();
  ++config.AudioVolumeIncrement;
  ++config.AudioBurnCount;
  config.AdvertisingCategory = 1;
  form_.SetStatusText(form_.GetLangText(10, 15));
  // The disc is ejected before the shutdown or main window appears.
  if (eject) panel_.EjectDisc(false);
  if (shutdown) {
    form_.ShowShutdownWindow();
  } else {
    form_.ShowMainWindow();
  }
  form_.RefreshDiscSpace();
}

}  // namespace qvr::app
