#pragma once
// The volume name of build-iso and burn without --volume-id: the label
// template of the desktop program's configuration, expanded as the program
// expands it. The counter (<#increment>) is the program's too: qvr burn
// advances it after a burn that wrote a disc, as the program does.

#include <string>

#include "qvr/data/disc_burner.h"

namespace qvr::cli {

struct ConfiguredLabel {
  std::string labelTemplate;
  int counter = 1;
  std::string note;  // set when a configuration file exists but could not be read
};

// From the configuration file in the program folder; the built-in defaults
// when there is none. Reads only: nothing is created or changed.
ConfiguredLabel ReadConfiguredLabel();

// The label for the tree in `burner`: <#files> and <#directories> count its
// entries; the date tags use the image's own time when the build is
// reproducible (in UTC, with English day and month names, so that the label
// does not depend on the machine), else the local time and locale.
std::string ExpandVolumeLabel(const ConfiguredLabel& label, const data::TDiscBurner& burner);

// Adds one to the counter in the configuration file. Only an existing file
// is changed (creating one would make the desktop program skip its first
// start). False, with `error`, when the file exists but cannot be updated.
bool AdvanceLabelCounter(std::string& error);

}  // namespace qvr::cli
