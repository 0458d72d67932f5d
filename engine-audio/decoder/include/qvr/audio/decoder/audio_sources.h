#pragma once
// The audio files a job takes from what the user named: playlists are
// replaced by their entries, every file must exist and be of a kind the
// decoder takes.

#include <string>
#include <vector>

namespace qvr::audio::decoder {

struct SourceList {
  bool ok = false;
  std::string error;                 // the first file or playlist that cannot be used, and why
  std::vector<std::string> files;    // in order
  std::vector<std::string> skipped;  // not audio, left out when asked to skip them
  std::vector<std::string> refused;  // playlist entries left out, one log line each
};

// `skip_non_audio`: files of other kinds are listed in `skipped` instead of
// failing the list; missing files and unreadable playlists always fail it.
SourceList ExpandSources(const std::vector<std::string>& inputs, bool skip_non_audio = false);

}  // namespace qvr::audio::decoder
