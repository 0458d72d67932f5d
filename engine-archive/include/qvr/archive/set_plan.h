#pragma once
// Packing an archive set: whole files onto discs of one capacity, each disc
// holding the folders of its files (so every disc reads alone), filled close
// to its capacity by first-fit decreasing. What a disc needs beyond its files'
// data is estimated from above (descriptors, path tables, ISO 9660 records
// with Rock Ridge, Joliet records, the set's two lists), so a planned disc
// fits once it is laid out for real.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qvr/archive/set_sources.h"

namespace qvr::archive {

inline constexpr uint32_t kSectorBytes = 2048;

// The media a set can be planned for and their user sectors.
struct MediumSize {
  std::string name;   // "cd-r", "bd-r50", or the size as typed
  uint32_t sectors = 0;
};
// "cd-r", "dvd+r", "dvd-r", "dvd", "dvd+r-dl", "bd-r" (25 GB), "bd-r50", "bd-r100",
// or a size: sectors ("1200s") or bytes with K, M or G (powers of 1024).
// "disc" (the drive's disc) is the caller's to resolve. Nothing for anything else.
std::optional<MediumSize> ParseMedium(const std::string& text);
std::string MediumNames();  // for usage texts
// The named media, in the order a list to choose from shows them.
std::vector<MediumSize> KnownMedia();

struct PlannedDisc {
  std::vector<uint32_t> files;    // indexes into SetPlan::files, in the order they go on the disc
  std::vector<uint32_t> folders;  // indexes into SetPlan::folders, parents first
  uint64_t bytes = 0;             // the files' bytes
  uint32_t sectors = 0;           // the whole disc, estimated from above
};

struct SetPlan {
  std::string setName;
  uint32_t capacity = 0;  // sectors of one disc
  std::vector<SourceFile> files;
  std::vector<std::string> folders;
  std::vector<PlannedDisc> discs;
  // Sectors left free on a disc.
  uint32_t Waste(std::size_t disc) const { return capacity > discs[disc].sectors ? capacity - discs[disc].sectors : 0; }
};

struct PlanOptions {
  std::string setName;
  uint32_t capacity = 0;
  bool allowSplit = false;  // a file larger than a disc travels in parts
};

enum class PlanOutcome { Planned, FileTooLarge, NothingToPlan };

// On FileTooLarge, error names the file, its size and what a disc holds.
// The sources move into the plan (a million files are not copied).
PlanOutcome PlanSet(SetSources sources, const PlanOptions& options, SetPlan& plan, std::string* error);

// The largest part a file of this path may be cut into so one part fits an
// otherwise empty disc; a multiple of the sector size (0: not even a sector).
uint64_t LargestPart(const std::string& path, const std::string& setName, uint32_t capacity);

}  // namespace qvr::archive
