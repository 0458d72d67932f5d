#pragma once
// Which files the audio workflow takes as audio, and which WAVE files a CD
// can be written from without conversion.

#include <string>

namespace qvr::audio::decoder {

// True for the extensions the decoder accepts (case-insensitive), ".cda" excluded.
bool IsDecodableExtension(const std::string& path);

// Lower-cased extension with its dot, "" when the name has none.
std::string ExtensionOf(const std::string& path);

// True when the file is already 44.1 kHz 16-bit stereo PCM WAVE and can be
// burned from where it is.
bool IsCdReadyWave(const std::string& path);

}  // namespace qvr::audio::decoder
