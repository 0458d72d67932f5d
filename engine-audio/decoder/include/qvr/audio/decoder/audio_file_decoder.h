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

// Sample rates a CD track can be made from; outside them a file is refused
// before anything is decoded (a 1 Hz stream would resample into days of
// audio from a few bytes).
constexpr int kMinSourceRate = 8000;
constexpr int kMaxSourceRate = 768000;
// The longest playing time a CD can hold, 99:59:74.
constexpr double kMaxCdSeconds = 99 * 60 + 59 + 74 / 75.0;

struct DecodeControl {
  // Checked once per packet; when set the conversion stops and removes its file.
  const std::atomic<bool>* cancel = nullptr;
  // A second flag checked the same way, e.g. set when another file of a batch failed.
  const std::atomic<bool>* stop = nullptr;
  // Share of the source read so far, 0 to 1; called from the decoding thread.
  std::function<void(double)> progress;
  // The longest track wanted, in seconds (at most kMaxCdSeconds): a file
  // that plays longer is refused before decoding, and a decode that runs
  // past it (a header that understates) stops there with an error.
  double max_seconds = kMaxCdSeconds;
};

// A decode that ends more than a second short of the length the file
// states, or yields no samples, fails with kBadData naming the file: a track
// cut short must never reach a disc.
DecodeResult DecodeToWave(const std::string& source, const std::string& wave_path, const DecodeControl& control = {});

// Why the file cannot become a CD track, found before decoding: a sample
// rate outside kMinSourceRate to kMaxSourceRate, or a playing time above
// max_seconds. The text names the file. "" when neither holds, and when the
// file cannot be opened or measured (decoding then says why). seconds
// receives the playing time when known (-1 otherwise).
std::string TrackSourceProblem(const std::string& path, double max_seconds = kMaxCdSeconds,
                               double* seconds = nullptr);

// Playing time in seconds, -1 when the file is not audio or cannot be
// measured. Exact to the sample when the container states the length (WAVE,
// FLAC, WavPack, AIFF, ALAC ...) and the file is large enough to hold it;
// otherwise (a truncated file, a damaged header) the time of the packets
// the file really holds.
double GetAudioDuration(const std::string& path);

// Title, performer and song writer from the file's tags, as UTF-8.
struct AudioTags {
  std::string title;
  std::string performer;
  std::string songwriter;
};
AudioTags ReadAudioTags(const std::string& path);

}  // namespace qvr::audio::decoder
