#pragma once
// The volume name of build-iso and burn without --volume-id: the label
// template of the desktop program's configuration, expanded as the program
// expands it. The counter (<#increment>) is the program's too: qvr burn
// advances it after a burn that wrote a disc, as the program does.

#include <functional>
#include <optional>
#include <string>

#include "qvr/data/disc_burner.h"

namespace qvr::cli {

// Names the volume of the tree in `burner`: `given` (--volume-id, an empty
// one included) or else the configured template, read from the configuration
// file in the program folder (the built-in defaults when there is none;
// nothing is created or changed). <#files> and <#directories> count the
// tree's entries; the date tags use the image's own time when the build is
// reproducible (in UTC, with English day and month names, so that the name
// does not depend on the machine), else the local time and locale. `note`
// hears of a configuration file that exists but could not be read.
void NameVolume(data::TDiscBurner& burner, const std::optional<std::string>& given,
                const std::function<void(const std::string&)>& note);

// Adds one to the counter in the configuration file. Only an existing file
// is changed (creating one would make the desktop program skip its first
// start). False, with `error`, when the file exists but cannot be updated.
bool AdvanceLabelCounter(std::string& error);

}  // namespace qvr::cli
