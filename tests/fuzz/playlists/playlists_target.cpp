#include <string>

#include "../fuzz_targets.h"
#include "../input_files.h"
#include "qvr/audio/playlist.h"

namespace qvr::fuzz {

// The first byte chooses the kind (M3U, M3U8 or ASX), the rest is the file.
int Playlists(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  static const char* const kNames[] = {"list.m3u", "list.m3u8", "list.asx"};
  const std::string path = WriteInput(kNames[data[0] % 3], data + 1, size - 1);
  const audio::Playlist list = audio::ReadPlaylist(path);
  if (!list.ok) __builtin_trap();  // a readable file is always a playlist, perhaps an empty one
  const std::string folder = path.substr(0, path.find_last_of('/'));
  for (const std::string& entry : list.entries) {
    // Every entry names a file: a full path, no NUL that would cut it short.
    if (entry.empty() || entry[0] != '/' || entry.find('\0') != std::string::npos) __builtin_trap();
  }
  return 0;
}

}  // namespace qvr::fuzz
