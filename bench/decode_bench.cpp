// Decodes audio files into CD WAVE files with the program's decoder, on the
// given number of threads, and prints the wall time. Used by decode_bench.sh.
//
//   qvr_decode_bench THREADS OUT_DIR FILE...

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qvr/audio/decoder/decode_batch.h"
#include "qvr/audio/decoder/temp_wave_names.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s THREADS OUT_DIR FILE...\n", argv[0]);
    return 2;
  }
  qvr::audio::decoder::BatchControl control;
  control.threads = static_cast<unsigned>(std::atoi(argv[1]));
  const std::string folder = argv[2];
  const std::vector<std::string> files(argv + 3, argv + argc);
  const auto start = std::chrono::steady_clock::now();
  const auto outcome = qvr::audio::decoder::DecodeBatch(files, folder, control);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  qvr::audio::decoder::RemoveTempWaves(folder);
  if (!outcome.ok) {
    std::fprintf(stderr, "%s\n", outcome.error.c_str());
    return 1;
  }
  std::printf("%.3f\n", seconds);
  return 0;
}
