#include <cstring>

#include "../fuzz_targets.h"
#include "qvr/data/byte_fields.h"
#include "qvr/data/image_tree.h"
#include "qvr/data/session_import.h"

namespace qvr::fuzz {

// The input is the disc from sector 0; sectors past its end cannot be read.
// The session starts at 0 and ends with the input.
int SessionImport(const std::uint8_t* data, std::size_t size) {
  if (size > (8u << 20)) return 0;
  const auto sectors = static_cast<std::uint32_t>(size / data::kSectorBytes);
  const data::SectorReader read = [&](std::uint32_t lba, std::uint8_t* out) {
    if (lba >= sectors) return false;
    std::memcpy(out, data + std::size_t{lba} * data::kSectorBytes, data::kSectorBytes);
    return true;
  };
  for (const bool versionless : {false, true}) {
    data::ImageTree tree;
    data::ImportFileSystem(read, 0, sectors, tree, nullptr, versionless);
    // What was imported must stand up to the layout's own walks.
    tree.SortDirectories();
  }
  return 0;
}

}  // namespace qvr::fuzz
