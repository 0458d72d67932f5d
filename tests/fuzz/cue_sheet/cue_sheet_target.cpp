#include <vector>

#include "../fuzz_targets.h"
#include "qvr/audio/cue_sheet.h"

namespace qvr::fuzz {

namespace {

// Reads the input front to back; zeros once it is used up.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint32_t Next(int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | (at_ < size_ ? data_[at_++] : 0);
    return v;
  }
  bool More() const { return at_ < size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_, at_ = 0;
};

}  // namespace

// The input describes files, tracks and indexes the way the compilation
// holds them, including what AddFile and AddIndex would refuse.
int CueSheet(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  std::vector<audio::TFiles> files;
  const bool trackAtOnce = in.Next(1) & 1;
  while (in.More() && files.size() < 120) {
    audio::TFiles f;
    f.name = "f" + std::to_string(files.size());
    f.kind = in.Next(1) & 1 ? audio::kFileWave : audio::kFileRaw;
    f.data_offset = in.Next(2);
    f.data_bytes = std::uint64_t{in.Next(4)} * (in.Next(1) + 1);
    f.length = f.data_bytes / audio::kSectorBytes;
    const int tracks = static_cast<int>(in.Next(1) % 4);
    for (int t = 0; t < tracks; ++t) {
      audio::TTrack track;
      track.kind = static_cast<audio::TTrackType>(in.Next(1) % 8);
      track.pregap = in.Next(2);
      track.index_count = static_cast<int>(in.Next(1) % 5);
      for (int i = 0; i < track.index_count; ++i) {
        f.index_positions.push_back(in.Next(3));
        f.index_lengths.push_back(in.Next(3));
      }
      f.tracks.push_back(track);
    }
    files.push_back(std::move(f));
  }
  audio::BurnPlan plan;
  if (audio::BuildBurnPlan(files, trackAtOnce, plan) == audio::kPlanOk) {
    (void)audio::CheckBurnLimits(files, plan, in.Next(3), in.Next(1) & 1);
    (void)audio::CueSheetBytes(plan.cue_sheet);
  }
  return 0;
}

}  // namespace qvr::fuzz
