/*
 * Decides from a file name which inputs the decoder accepts. ExtensionOf yields the lowercased
 * final suffix, IsDecodableExtension looks that suffix up in a fixed table, and IsCdReadyWave also
 * asks InspectWave whether a ".wav" can be burned without conversion.
 */
#include "qvr/audio/decoder/audio_formats.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "qvr/audio/compilation.h"

namespace qvr::audio::decoder {

namespace {

constexpr std::array<std::string_view, 22> kExtensions = {
    ".wav", ".wma", ".wmv", ".asf", ".flac", ".fla", ".wv", ".wvc", ".mp3", ".mp2", ".mp1",
    ".ogg", ".oga", ".mpc", ".aiff", ".aif", ".ape", ".opus", ".m4a", ".aac", ".alac", ".caf"};

}  // namespace

std::string ExtensionOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last '/' belongs to a folder name, so "music.v2/track" has no extension. Only
  // '/' counts as a separator here.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

bool IsDecodableExtension(const std::string& path) {
  const std::string ext = ExtensionOf(path);
  return std::find(kExtensions.begin(), kExtensions.end(), ext) != kExtensions.end();
}

bool IsCdReadyWave(const std::string& path) {
  // The burner walks the chunks itself, so any layout it accepts is fine.
  return ExtensionOf(path) == ".wav" && InspectWave(path).ok;
}

}  // namespace qvr::audio::decoder
