/*
 * Converts a list of sources to CD-ready WAVE files on several threads. Workers claim indices from
 * an atomic counter, and Convert either keeps a ready WAVE or decodes into a temporary file.
 * Results reach control.done strictly in source order. The first failure sets stop_, which ends
 * the workers' loops and is also passed to every running decode. Outcome deletes all temporary
 * files unless every track succeeded.
 */
#include "qvr/audio/decoder/decode_batch.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "qvr/audio/decoder/audio_formats.h"
#include "qvr/audio/decoder/temp_wave_names.h"

namespace qvr::audio::decoder {

namespace {

class Batch {
 public:
  Batch(const std::vector<std::string>& sources, const std::string& folder, const BatchControl& control)
      : sources_(sources), folder_(folder), control_(control), tracks_(sources.size()), finished_(sources.size()) {}

  BatchOutcome Run() {
    // With threads unset, there is one per hardware thread, at least one, and never more than
    // there are sources. The calling thread counts as one of them.
    unsigned threads = control_.threads ? control_.threads : std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, sources_.size()));
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < threads; ++i) pool.emplace_back([this] { Work(); });
    Work();
    for (std::thread& t : pool) t.join();
    return Outcome();
  }

 private:
  bool Stopping() const {
    return stop_.load() || (control_.cancel && control_.cancel->load(std::memory_order_relaxed));
  }

  void Work() {
    for (;;) {
      const std::size_t index = next_.fetch_add(1);
      // Each index is claimed by exactly one thread, so tracks_[index] is written without the lock
      // until finished_ is set under it.
      if (index >= sources_.size() || Stopping()) return;
      Convert(index);
      std::lock_guard lock(mutex_);
      finished_[index] = true;
      // A failed track is never reported, and so no later track is reported either.
      if (!tracks_[index].result.ok()) {
        stop_ = true;
        continue;
      }
      // Report every finished track whose predecessors are finished too.
      while (reported_ < sources_.size() && finished_[reported_] && tracks_[reported_].result.ok()) {
        if (control_.done) control_.done(reported_, tracks_[reported_]);
        ++reported_;
      }
    }
  }

  void Convert(std::size_t index) {
    BatchTrack& track = tracks_[index];
    track.source = sources_[index];
    if (IsCdReadyWave(track.source)) {
      track.wave = track.source;
      track.used_as_is = true;
      track.result.status = DecodeStatus::kOk;
      Progress(index, 1.0);
      return;
    }
    std::string error;
    track.wave = CreateTempWave(folder_, track.source, static_cast<int>(index), error);
    if (track.wave.empty()) {
      track.result.status = DecodeStatus::kWriteFailed;
      track.result.error = error;
      return;
    }
    DecodeControl control;
    control.cancel = control_.cancel;
    control.stop = &stop_;
    control.max_seconds = control_.max_seconds;
    if (control_.progress) control.progress = [this, index](double share) { Progress(index, share); };
    track.result = DecodeToWave(track.source, track.wave, control);
    if (!track.result.ok()) {
      ::unlink(track.wave.c_str());
      track.wave.clear();
    }
  }

  void Progress(std::size_t index, double share) {
    std::lock_guard lock(mutex_);
    if (control_.progress) control_.progress(index, share);
  }

  BatchOutcome Outcome() {
    BatchOutcome outcome;
    const bool cancelled = control_.cancel && control_.cancel->load();
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
      const DecodeResult& r = tracks_[i].result;
      // Only the first failure in source order is named, and tracks that ended as cancelled are
      // not blamed.
      if (finished_[i] && !r.ok() && r.status != DecodeStatus::kCancelled && outcome.error.empty()) {
        outcome.error = r.error;
        outcome.failed_index = i;
      }
    }
    outcome.cancelled = cancelled && outcome.error.empty();
    outcome.ok = !cancelled && outcome.error.empty() &&
                 std::all_of(finished_.begin(), finished_.end(), [](bool f) { return f; });
    if (!outcome.ok) {
      for (BatchTrack& t : tracks_) {
        // Sources used as is are the caller's own files and are never deleted.
        if (!t.used_as_is && !t.wave.empty()) ::unlink(t.wave.c_str());
      }
    }
    outcome.tracks = std::move(tracks_);
    return outcome;
  }

  const std::vector<std::string>& sources_;
  const std::string& folder_;
  const BatchControl& control_;
  std::vector<BatchTrack> tracks_;
  std::vector<bool> finished_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stop_{false};  // a file failed: the others end early
  std::size_t reported_ = 0;
  std::mutex mutex_;
};

}  // namespace

BatchOutcome DecodeBatch(const std::vector<std::string>& sources, const std::string& folder,
                         const BatchControl& control) {
  if (sources.empty()) return BatchOutcome{.ok = true};
  return Batch(sources, folder, control).Run();
}

}  // namespace qvr::audio::decoder
