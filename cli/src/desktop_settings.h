#pragma once
// The desktop program's settings as qvr sees them: read from the
// configuration file in the program folder, or the built-in defaults when
// there is none. Nothing is created or changed.

#include <optional>
#include <string>

#include "config/settings.h"

namespace qvr::cli {

struct DesktopSettings {
  config::TQvrSettings settings;
  std::string note;  // set when a configuration file exists but could not be read
};

DesktopSettings ReadDesktopSettings();

// Rock Ridge entries as --rock/--no-rock say, else as the desktop program
// writes them (its setting, on unless turned off), so that a disc made here
// shows Linux the same names as one burned from the window.
bool RockRidgeWanted(const std::optional<bool>& given);

}  // namespace qvr::cli
