#pragma once
// Converts the sources of an audio compilation into CD WAVE files in a
// temporary folder, several files at once on the available cores. Results,
// and the per-file "done" reports, come in track order whatever order the
// threads finish in. The first file that fails stops the others; when the
// batch does not succeed as a whole, every file it made is removed.

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "qvr/audio/decoder/audio_file_decoder.h"

namespace qvr::audio::decoder {

struct BatchTrack {
  std::string source;
  std::string wave;        // the file to burn: the source itself or the converted copy
  bool used_as_is = false; // the source was already a CD WAVE file
  DecodeResult result;
};

struct BatchControl {
  const std::atomic<bool>* cancel = nullptr;
  unsigned threads = 0;  // 0: one per core
  double max_seconds = kMaxCdSeconds;  // the longest track wanted (DecodeControl::max_seconds)
  // Share of source `index` decoded so far (0 to 1); calls are serialised.
  std::function<void(std::size_t index, double share)> progress;
  // Source `index` is finished; called in track order, serialised.
  std::function<void(std::size_t index, const BatchTrack& track)> done;
};

struct BatchOutcome {
  bool ok = false;
  bool cancelled = false;
  std::string error;              // the failing file's text
  std::size_t failed_index = 0;   // valid when neither ok nor cancelled
  std::vector<BatchTrack> tracks; // in source order; complete only when ok
};

BatchOutcome DecodeBatch(const std::vector<std::string>& sources, const std::string& folder,
                         const BatchControl& control = {});

}  // namespace qvr::audio::decoder
