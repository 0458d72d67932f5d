#pragma once
// Reading the ISO 9660 file system of an earlier session into the image tree.
// The sectors come through a reader so the same code serves a drive, an image
// file and the tests' crafted discs. Every directory record is checked against
// its sector, every extent against the session, and a folder may appear only
// once: a damaged file system is reported and nothing of it is imported.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qvr/data/image_tree.h"

namespace qvr::data {

// Reads one 2048-byte sector; false when it cannot be read.
using SectorReader = std::function<bool(uint32_t lba, uint8_t* sector)>;

enum class ImportOutcome {
  Imported,      // the tree was read (an empty one included)
  NoFileSystem,  // no ISO 9660 volume descriptor in the session
  Damaged,       // records, extents or reads that cannot be trusted; nothing imported
};

// The limits a directory tree on a disc must keep.
struct ImportLimits {
  static constexpr uint32_t kMaxDirectoryBytes = 32u << 20;
  static constexpr int kMaxDepth = 64;
  static constexpr int kMaxFailedReads = 3;
  static constexpr std::size_t kMaxEntries = ImageTree::kMaxFiles + ImageTree::kMaxDirectories;
};

// Which tree a session offers, in the order they are preferred.
enum class VolumeTree { None, Joliet, Iso1999, Primary };

// Looks through sectors start+16 .. start+31 for the descriptor set and copies
// the preferred descriptor into descriptor2048: Joliet (type 2, version 1 with
// a UCS-2 escape sequence), then ISO 9660:1999 (type 2, version 2), then the
// primary descriptor.
VolumeTree FindImportDescriptor(const SectorReader& read, uint32_t sessionStart, uint8_t* descriptor2048);

// Imports the session that starts at sessionStart into target. Every extent
// must lie below sessionEnd (the first sector after the session).
// versionlessNames: the primary tree was written without ";1" versions.
// Names that are no file names ("/" or NUL inside, "." or "..") are imported
// with "_" in their place, each with a line in notes (when given).
ImportOutcome ImportFileSystem(const SectorReader& read, uint32_t sessionStart, uint32_t sessionEnd,
                               ImageTree& tree, TDirEntry* target, bool versionlessNames,
                               std::vector<std::string>* notes = nullptr);

}  // namespace qvr::data
