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

TWindowAudioBurn::TWindowAudioBurn(TFormMasterQVR& form, TDrivePanel& panel)
    : QObject(&form),
      form_(form),
      panel_(panel),
      burner_(std::make_unique<audio::TCueBurner>()),
      workflow_(std::make_unique<TAudioBurnWorkflow>(static_cast<TAudioBurnHost&>(*this), *burner_)) {}

// The workflow stops its threads and the burn before the burner goes.
TWindowAudioBurn::~TWindowAudioBurn() { workflow_.reset(); }

bool TWindowAudioBurn::SelectDrive() {
  if (workflow_->state() != TAudioBurnWorkflow::State::kIdle) return false;
  const config::TQvrSettings& config = form_.Settings();
  if (!layer_ready_) layer_ready_ = burner_->InitializeASPI(config.UseInternalPassThrough, {});
  if (!layer_ready_) return false;
  const QString letter = ConfiguredDriveLetter(QString::fromStdString(config.DriveName));
  for (const std::string& id : burner_->Devices()) {
    if (!burner_->SelectDevice(id)) continue;
    if (!letter.isEmpty() && QChar::fromLatin1(burner_->GetDriveLetter()).toUpper() == letter.at(0)) return true;
  }
  // No drive of that letter: the first device stands in, as the data side does.
  return !burner_->Devices().empty() && burner_->SelectDevice(burner_->Devices().front());
}

TAudioBurnSettings TWindowAudioBurn::SettingsFromConfiguration() const {
  const config::TQvrSettings& config = form_.Settings();
  TAudioBurnSettings s;
  s.temp_folder = QString::fromStdString(config.WavFolder);
  s.pregap_ms = config.AudioTrackPauseMs;
  s.track_at_once = config.AudioWriteMethod != 0;
  s.finalize = config.CloseDisc;
  s.speed_factor = config.CommandWriteSpeed;
  s.cache_mib = config.AudioCacheSizeMB;
  s.underrun_protection = config.AudioUnderrunProtection;
  s.perform_opc = config.AudioPerformOPC;
  s.confirm = !config.Confirmations[config::kConfirmBurnAudio].DontAsk;
  s.warn_non_audio = !config.Confirmations[config::kConfirmNotAudioFiles].DontAsk;
  s.title = form_.ExpandAudioLabelTemplate(QString::fromStdString(config.AudioVolumeTemplate));
  s.performer = QString::fromStdString(config.AudioPerformer);
  s.songwriter = QString::fromStdString(config.AudioSongWriter);
  s.catalog = QString::fromStdString(config.AudioCatalog);
  return s;
}

void TWindowAudioBurn::Start() {
  if (workflow_->state() != TAudioBurnWorkflow::State::kIdle) return;
  SelectDrive();
  const TAudioBurnSettings settings = SettingsFromConfiguration();
  TFormBurnInProgress* window =
      form_.ShowProgressWindow(TProgressMode::Audio, std::make_unique<TAudioProgressSource>(*workflow_, *burner_));
  window->SetEject(form_.Settings().EjectAfterWrite, true);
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
  TFormBurnInProgress* window = form_.ProgressWindow();
  const bool eject = window && window->EjectTicked();
  const bool shutdown = window && window->ShutdownTicked();
  if (window) window->CloseByProgram();
  form_.SetTrayIconNumber(-1, 0);
  if (!burned) {  // stopped before the burn: nothing was written
    form_.ShowMainWindow();
    return;
  }
  if (!error.isEmpty()) {
    form_.ShowMainWindow();
    form_.ShowHelpLink(error, 2);
    form_.SetStatusText(form_.GetLangText(10, 16));
    form_.RefreshDiscSpace();
    return;
  }
  config::TQvrSettings& config = form_.Settings();
  ++config.AudioVolumeIncrement;
  ++config.AudioBurnCount;
  config.AdvertisingCategory = 1;
  form_.SetStatusText(form_.GetLangText(10, 15));
  if (eject) panel_.EjectDisc(false);
  if (shutdown) {
    form_.ShowShutdownWindow();
  } else {
    form_.ShowMainWindow();
  }
  form_.RefreshDiscSpace();
}

}  // namespace qvr::app
