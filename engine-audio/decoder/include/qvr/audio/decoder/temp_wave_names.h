#pragma once
// Names of the WAVE files the program makes in the temporary audio folder.
// Every name carries the program's prefix and is created exclusively, so two
// sources with the same base name get two files, and cleaning removes only
// files the program made, never the user's own WAVE files in that folder.

#include <string>

namespace qvr::audio::decoder {

inline constexpr const char* kTempWavePrefix = "qvrwav-";

// Creates an empty file "<folder>/qvrwav-<NNN>-<base>[-k].wav" for track
// `index` and returns its path; "" with `error` set when it cannot.
std::string CreateTempWave(const std::string& folder, const std::string& source, int index, std::string& error);

// True for a name CreateTempWave makes (the file name without folder).
bool IsTempWaveName(const std::string& file_name);

// Removes the regular files of `folder` (not its sub-folders) that
// CreateTempWave made; returns how many were removed.
int RemoveTempWaves(const std::string& folder);

}  // namespace qvr::audio::decoder
