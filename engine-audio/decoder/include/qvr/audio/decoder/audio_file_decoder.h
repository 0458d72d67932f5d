#pragma once
// Decodes one audio file of any format FFmpeg reads into a CD WAVE file:
// 44.1 kHz, 16-bit, stereo, the 44-byte header. Any rate, channel layout and
// sample format in; more than two channels are mixed down, other rates are
// resampled (SoX resampler, very high quality). Encoder delay and padding are
// dropped, so the track holds as many samples as the source (scaled by the
// rate change).

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace qvr::audio::decoder {

enum class DecodeStatus {
  kOk,
  kCancelled,
  kCannotOpen,   // missing, unreadable or not a container FFmpeg knows
  kNotAudio,     // no audio stream in it
  kNoDecoder,    // an audio stream of a codec this FFmpeg cannot decode
  kBadData,      // decoding failed part-way
  kWriteFailed,  // the WAVE file could not be written
};

struct DecodeResult {
  DecodeStatus status = DecodeStatus::kCannotOpen;
  std::string error;      // for people: names the file, its extension and, when known, the codec
  std::string codec;      // FFmpeg's name of the stream's codec, "" when unknown
  std::uint64_t frames = 0;  // 44.1 kHz stereo frames written

  bool ok() const { return status == DecodeStatus::kOk; }
};

struct DecodeControl {
  // Checked once per packet; when set the conversion stops and removes its file.
  const std::atomic<bool>* cancel = nullptr;
  // A second flag checked the same way, e.g. set when another file of a batch failed.
  const std::atomic<bool>* stop = nullptr;
  // Share of the source read so far, 0 to 1; called from the decoding thread.
  std::function<void(double)> progress;
};

DecodeResult DecodeToWave(const std::string& source, const std::string& wave_path, const DecodeControl& control = {});

// Playing time in seconds, -1 when the file is not audio or cannot be
// measured. Exact to the sample when the container states the length (WAVE,
// FLAC, WavPack, AIFF, ALAC ...).
double GetAudioDuration(const std::string& path);

// Title, performer and song writer from the file's tags, as UTF-8.
struct AudioTags {
  std::string title;
  std::string performer;
  std::string songwriter;
};
AudioTags ReadAudioTags(const std::string& path);

}  // namespace qvr::audio::decoder
