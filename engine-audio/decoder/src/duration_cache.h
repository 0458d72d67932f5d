#pragma once
// Playing times already measured, by file identity. Counting the packets of a
// lossy file reads all of it, and the same files are measured when they join
// a compilation and again when a burn starts; an unchanged file is measured
// once per process.

#include <optional>
#include <string>

namespace qvr::audio::decoder {

class DurationCache {
 public:
  // The file as it is now: path, device, inode, size, modification and change
  // times. A file written, replaced or given other permissions gets a new key.
  static std::optional<std::string> KeyOf(const std::string& path);
  static std::optional<double> Find(const std::string& key);
  static void Remember(const std::string& key, double seconds);
};

}  // namespace qvr::audio::decoder
