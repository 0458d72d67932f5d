/*
 * Creates empty, uniquely named WAVE files in a folder, one per decoded track of a source, and
 * later deletes every regular file in that folder whose name starts with kTempWavePrefix and ends
 * in ".wav". CreateTempWave reserves a name by creating the file exclusively, and every name it
 * produces passes IsTempWaveName, so RemoveTempWaves can sweep them all.
 */
#include "qvr/audio/decoder/temp_wave_names.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvr::audio::decoder {

namespace {

// The source's file name without folder and extension, kept short enough for
// any file system and free of the folder separator.
std::string BaseName(const std::string& source) {
  // With no '/', find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is kept.
  std::string name = source.substr(source.find_last_of('/') + 1);
  // Requiring dot > 0 keeps a name such as ".hidden" whole instead of cutting it to nothing.
  if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  if (name.size() > 160) name.resize(160);
  // The name is empty when the source ends in '/', so "track" is used instead.
  return name.empty() ? std::string("track") : name;
}

}  // namespace

std::string CreateTempWave(const std::string& folder, const std::string& source, int index, std::string& error) {
  char number[16];
  // The index is zero-based: index 4 gives "005-".
  std::snprintf(number, sizeof number, "%03d-", index + 1);
  const std::string stem = folder + "/" + kTempWavePrefix + number + BaseName(source);
  // O_EXCL makes the open fail with EEXIST when a name is taken, so each try either reserves a
  // fresh file or moves on to the next suffix: name.wav, name-1.wav, up to name-999.wav.
  for (int k = 0; k < 1000; ++k) {
    const std::string path = stem + (k ? "-" + std::to_string(k) : std::string()) + ".wav";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // Any error other than a taken name, such as a missing folder or a denied permission, ends the
    // search at once.
    if (errno != EEXIST) {
      error = "cannot create " + path + ": " + std::strerror(errno);
      return {};
    }
  }
  error = "no free name for " + stem + ".wav";
  return {};
}

bool IsTempWaveName(const std::string& name) {
  // The name must be longer than the prefix plus ".wav", so the prefix directly followed by ".wav"
  // is not matched.
  const std::size_t prefix = std::strlen(kTempWavePrefix);
  return name.size() > prefix + 4 && name.compare(0, prefix, kTempWavePrefix) == 0 &&
         name.compare(name.size() - 4, 4, ".wav") == 0;
}

int RemoveTempWaves(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  // A missing or unreadable folder counts as zero files removed.
  if (!dir) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTempWaveName(entry->d_name)) continue;
    const std::string path = folder + "/" + entry->d_name;
    struct stat st;
    // lstat keeps symlinks and directories with matching names from being unlinked, and only
    // successful unlinks are counted.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace qvr::audio::decoder
