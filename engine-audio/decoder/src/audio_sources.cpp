/*
 * Turns the input paths into a flat list of audio files, opening each playlist one level deep. The
 * first unusable input stops the expansion with list.error set, and ok is set only when every
 * input was taken or skipped.
 */
#include "qvr/audio/decoder/audio_sources.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "qvr/audio/decoder/audio_formats.h"
#include "qvr/audio/decoder/cd_track_reader.h"
#include "qvr/audio/playlist.h"

namespace qvr::audio::decoder {

namespace {

// Returns false only after setting list.error. With skip_non_audio, a file without an audio
// extension is recorded in skipped and still counts as success.
bool AddFile(const std::string& path, bool skip_non_audio, SourceList& list) {
  if (ParseCdaPath(path)) {  // a CD track: its drive is asked when it is read
    list.files.push_back(path);
    return true;
  }
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    list.error = path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    list.error = path + ": not a file";
    return false;
  }
  if (!IsDecodableExtension(path)) {
    if (skip_non_audio) {
      list.skipped.push_back(path);
      return true;
    }
    list.error = path + ": not an audio file (extension \"" + ExtensionOf(path) + "\")";
    return false;
  }
  list.files.push_back(path);
  return true;
}

}  // namespace

SourceList ExpandSources(const std::vector<std::string>& inputs, bool skip_non_audio) {
  SourceList list;
  for (const std::string& input : inputs) {
    if (!IsPlaylist(input)) {
      if (!AddFile(input, skip_non_audio, list)) return list;
      continue;
    }
    // Entries of a playlist are files; a playlist naming a playlist is not followed.
    const Playlist playlist = ReadPlaylist(input);
    if (!playlist.ok) {
      list.error = playlist.error;
      return list;
    }
    // Entries the playlist reader refused are passed on to the caller; they do not end the
    // expansion.
    list.refused.insert(list.refused.end(), playlist.refused.begin(), playlist.refused.end());
    for (const std::string& entry : playlist.entries) {
      if (IsPlaylist(entry)) {
        list.skipped.push_back(entry);
      } else if (!AddFile(entry, skip_non_audio, list)) {
        // AddFile has already named the entry, so this suffix only adds which playlist held it.
        list.error += " (in " + input + ")";
        return list;
      }
    }
  }
  list.ok = true;
  return list;
}

}  // namespace qvr::audio::decoder
