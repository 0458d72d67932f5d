#pragma once
// Reading the Rock Ridge entries of a disc's directory records, for session
// import. Nothing on the disc is trusted: every entry must lie inside its
// area, continuation areas inside the session and inside one sector, and a
// record follows at most a few of them.

#include <cstdint>
#include <string>

#include "qvr/data/image_tree.h"
#include "qvr/data/session_import.h"

namespace qvr::data {

struct RockRidgeInfo {
  bool hasName = false, hasPosix = false, hasModified = false;
  std::string name;          // NM, as on disk
  PosixAttributes posix;     // PX, TF (access, attributes), SL
  int64_t modified = 0;      // TF modification time
  uint32_t childLink = 0;    // CL: the moved directory's extent
  bool relocated = false;    // RE: the record of a moved directory in "rr_moved"
};

// True when the first record of the root's first sector ("." ) starts its
// System Use with the SP entry.
bool HasRockRidge(const uint8_t* rootSector);

// The entries of one record (recordLength bytes at r); continuation areas are
// read through read and must lie below end. False when an entry is damaged.
bool ReadRockRidge(const uint8_t* r, uint32_t recordLength, const SectorReader& read, uint32_t end,
                   RockRidgeInfo& out);

}  // namespace qvr::data
