#pragma once
// Test signals made on the spot with ffmpeg, and the PCM of WAVE files, for
// the decoder tests (no recordings are shipped).

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "qvr/audio/compilation.h"

namespace audio_signals {

struct Shelled {
  int rc = -1;
  std::string output;
};

inline Shelled Shell(const std::string& command) {
  Shelled r;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) r.output.append(buffer.data(), n);
  const int status = pclose(pipe);
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// ffmpeg quietly, overwriting.
inline Shelled Ffmpeg(const std::string& args) { return Shell("ffmpeg -nostdin -hide_banner -loglevel error -y " + args); }

// A fresh folder under the system's temporary folder, removed with the object.
struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    std::string templ = (std::filesystem::temp_directory_path() / "qvr-decoder-XXXXXX").string();
    path = ::mkdtemp(templ.data());
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// Interleaved 16-bit stereo samples of a CD WAVE file (empty when it is not one).
inline std::vector<std::int16_t> CdSamples(const std::string& wave) {
  const qvr::audio::WaveData data = qvr::audio::InspectWave(wave);
  if (!data.ok) return {};
  std::ifstream in(wave, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(data.offset));
  std::vector<std::int16_t> samples(data.bytes / 2);
  in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
  return samples;
}

// What ffmpeg itself decodes the file to, as 16-bit stereo at the file's own rate.
inline std::vector<std::int16_t> FfmpegSamples(const std::string& file) {
  const std::string raw = file + ".ref.raw";
  Ffmpeg("-i '" + file + "' -f s16le -ac 2 '" + raw + "'");
  std::ifstream in(raw, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  std::remove(raw.c_str());
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::copy_n(bytes.data(), samples.size() * 2, reinterpret_cast<char*>(samples.data()));
  return samples;
}

// Signal-to-noise ratio in dB of `test` against `reference` over their common length.
inline double SnrDb(const std::vector<std::int16_t>& reference, const std::vector<std::int16_t>& test) {
  const std::size_t n = std::min(reference.size(), test.size());
  double signal = 0, noise = 0;
  for (std::size_t i = 0; i < n; ++i) {
    signal += double(reference[i]) * reference[i];
    const double d = double(reference[i]) - test[i];
    noise += d * d;
  }
  return noise == 0 ? 200.0 : 10 * std::log10(signal / noise);
}

// Root-mean-square level of one channel (0 left, 1 right) of interleaved stereo.
inline double Rms(const std::vector<std::int16_t>& stereo, int channel) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = static_cast<std::size_t>(channel); i < stereo.size(); i += 2, ++n) sum += double(stereo[i]) * stereo[i];
  return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

}  // namespace audio_signals
