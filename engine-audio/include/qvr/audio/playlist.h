#pragma once
// Reading the playlists a user drops on an audio compilation: M3U (local code
// page or UTF-8), M3U8 (UTF-8, #EXTINF lines) and ASX (<ref href="..."/>).

#include <string>
#include <vector>

namespace qvr::audio {

// True for ".m3u", ".m3u8" and ".asx" (any case).
bool IsPlaylist(const std::string& path);

struct Playlist {
  bool ok = false;
  std::string error;                 // why the playlist itself could not be read
  std::vector<std::string> entries;  // full paths, relative ones taken from the playlist's folder
  // Entries left out, one log line each naming the playlist and the line:
  // those that decode to nothing or to a name holding a NUL byte.
  std::vector<std::string> refused;
};

Playlist ReadPlaylist(const std::string& path);

}  // namespace qvr::audio
