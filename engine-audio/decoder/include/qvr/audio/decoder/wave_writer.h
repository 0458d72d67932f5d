#pragma once
// Writes a CD WAVE file: the 44-byte header of 44.1 kHz 16-bit stereo PCM,
// then the samples; the two sizes are filled in when the file is finished.
// A writer that is not finished removes its file, so a failed or cancelled
// conversion never leaves a truncated track behind.

#include <cstdint>
#include <cstdio>
#include <string>

namespace qvr::audio::decoder {

constexpr std::uint32_t kCdRate = 44100;
constexpr std::uint32_t kCdFrameBytes = 4;
constexpr std::size_t kWaveHeaderBytes = 44;

// The header for `data_bytes` bytes of PCM.
void FillWaveHeader(std::uint8_t (&header)[kWaveHeaderBytes], std::uint32_t data_bytes);

class WaveWriter {
 public:
  WaveWriter() = default;
  WaveWriter(const WaveWriter&) = delete;
  WaveWriter& operator=(const WaveWriter&) = delete;
  ~WaveWriter();

  // Opens (replaces) the file at `path` and writes the provisional header.
  bool Open(const std::string& path, std::string& error);
  bool Append(const void* data, std::size_t bytes, std::string& error);
  // Cuts the PCM written so far down to `data_bytes`.
  bool Shrink(std::uint64_t data_bytes, std::string& error);
  // Fixes the sizes and closes; the file stays.
  bool Finish(std::string& error);
  // Closes and removes the file.
  void Abandon();

  std::uint64_t data_bytes() const { return data_bytes_; }

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  std::uint64_t data_bytes_ = 0;
};

}  // namespace qvr::audio::decoder
