#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../fuzz_targets.h"
#include "qvr/data/byte_fields.h"
#include "qvr/data/image_tree.h"
#include "qvr/data/rock_ridge_reader.h"
#include "qvr/data/session_import.h"

namespace qvr::fuzz {

// The first byte is the length of a directory record that follows; the
// bytes after it are a disc of 2048-byte sectors, from sector 0, that the
// record's continuation areas point into. The record's entries are read on
// their own, then the disc is imported as a session whose primary tree may
// carry Rock Ridge (continuation chains, relocated folders and their links).
int RockRidge(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > (8u << 20)) return 0;
  const std::size_t recordLength = std::min<std::size_t>(data[0], size - 1);
  std::uint8_t record[256] = {};
  std::memcpy(record, data + 1, recordLength);
  record[0] = static_cast<std::uint8_t>(recordLength);
  const std::uint8_t* disc = data + 1 + recordLength;
  const std::size_t discBytes = size - 1 - recordLength;
  const auto sectors = static_cast<std::uint32_t>(discBytes / data::kSectorBytes);
  const data::SectorReader read = [&](std::uint32_t lba, std::uint8_t* out) {
    if (lba >= sectors) return false;
    std::memcpy(out, disc + std::size_t{lba} * data::kSectorBytes, data::kSectorBytes);
    return true;
  };
  if (recordLength >= 34) {
    data::RockRidgeInfo info;
    data::ReadRockRidge(record, static_cast<std::uint32_t>(recordLength), read, sectors, info);
  }
  data::ImageTree tree;
  std::vector<std::string> notes;
  data::ImportFileSystem(read, 0, sectors, tree, nullptr, false, &notes);
  // Every imported name is a file name.
  for (const auto& e : tree.Files()) {
    const std::u16string& name = e->LongName;
    if (name == u"." || name == u".." || name.find(u'/') != std::u16string::npos ||
        name.find(u'\0') != std::u16string::npos)
      __builtin_trap();
  }
  tree.SortDirectories();
  return 0;
}

}  // namespace qvr::fuzz
