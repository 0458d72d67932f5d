/*
 * Reads the desktop program's settings from the configuration file in the program folder. It
 * starts from the defaults, so a missing file or missing keys leave default values. It answers the
 * Rock Ridge choice from those settings when no flag decides it.
 */
#include "desktop_settings.h"

#include "config/config_file.h"
#include "config/config_keys.h"
#include "qvr/platform/program_folder.h"

namespace qvr::cli {

DesktopSettings ReadDesktopSettings() {
  const config::TConfigEnvironment environment{platform::ProgramFolder(), {}};
  const std::string path = platform::ProgramFolder() + config::kConfigFileName;
  DesktopSettings read{config::DefaultSettings(environment), {}};
  config::TConfigTable table;
  const config::TConfigLoadResult result = config::LoadConfigFile(path, table);
  if (result == config::TConfigLoadResult::Loaded) config::ReadSettings(table, environment, read.settings);
  else if (result != config::TConfigLoadResult::Missing) read.note = "cannot read " + path;
  return read;
}

bool RockRidgeWanted(const std::optional<bool>& given) {
  return given ? *given : ReadDesktopSettings().settings.RockRidge;
}

}  // namespace qvr::cli
