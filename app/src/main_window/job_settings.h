#pragma once
// The settings snapshot of each job, taken from the configuration here and
// nowhere else when the job starts.

#include <QString>

#include "config/settings.h"
#include "jobs/audio_burn_job.h"
#include "jobs/data_job_settings.h"

namespace qvr::app {

// `volume_template` is the template the volume name box or the configuration
// gives; `audio_title` the audio label template already expanded.
TDataJobSettings DataJobSettingsOf(const config::TQvrSettings& config, const QString& volume_template);
TAudioBurnSettings AudioJobSettingsOf(const config::TQvrSettings& config, const QString& audio_title);

}  // namespace qvr::app
