/*
 * Copies the configuration fields each job needs into its settings snapshot, converting
 * std::string fields to QString; the caller supplies the volume template or the expanded audio
 * title.
 */
#include "main_window/job_settings.h"

namespace qvr::app {

TDataJobSettings DataJobSettingsOf(const config::TQvrSettings& config, const QString& volume_template) {
  TDataJobSettings s;
  s.joliet = config.JolietFileSystem;
  s.rock_ridge = config.RockRidge;
  s.write_speed_x = config.CommandWriteSpeed;
  s.close_disc = config.CloseDisc;
  s.cache_mib = config.DataCacheSizeMB;
  s.burn_proof = config.BurnProof;
  s.quick_erase = config.QuickErase;
  s.eject_after = config.EjectAfterWrite;
  s.verify_after = config.VerifyAfterWrite;
  s.volume_template = volume_template;
  s.volume_number = config.DataVolumeIncrement;
  s.drive_name = QString::fromStdString(config.DriveName);
  return s;
}

TAudioBurnSettings AudioJobSettingsOf(const config::TQvrSettings& config, const QString& audio_title) {
  TAudioBurnSettings s;
  s.temp_folder = QString::fromStdString(config.WavFolder);
  s.pregap_ms = config.AudioTrackPauseMs;
  // Any nonzero write method counts as track at once.
  s.track_at_once = config.AudioWriteMethod != 0;
  // CloseDisc drives both this finalize flag and the data job's close_disc, and CommandWriteSpeed
  // feeds both jobs' speeds.
  s.finalize = config.CloseDisc;
  s.speed_factor = config.CommandWriteSpeed;
  s.cache_mib = config.AudioCacheSizeMB;
  s.underrun_protection = config.AudioUnderrunProtection;
  s.perform_opc = config.AudioPerformOPC;
  // Each prompt stays on unless its confirmation is marked don't ask.
  s.confirm = !config.Confirmations[config::kConfirmBurnAudio].DontAsk;
  s.warn_non_audio = !config.Confirmations[config::kConfirmNotAudioFiles].DontAsk;
  s.title = audio_title;
  s.performer = QString::fromStdString(config.AudioPerformer);
  s.songwriter = QString::fromStdString(config.AudioSongWriter);
  s.catalog = QString::fromStdString(config.AudioCatalog);
  return s;
}

}  // namespace qvr::app
