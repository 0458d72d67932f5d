#pragma once
// The MD5 digests of many runs of bytes on a disc (the files of a
// verification or of a digest list), read in the disc's own order in long
// reads: the files of a compilation lie one behind the other, so many small
// files take few commands. The reading thread hands each piece to a second
// thread that hashes it while the next is read.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qvr/data/scsi_device.h"

namespace qvr::data {

struct DiscExtent {
  uint32_t firstSector = 0;
  uint64_t size = 0;  // bytes
};

// Calls done(index, digest) on the calling thread once for each extent as its
// bytes have been read, in disc order: the MD5 text (upper case), or "" when
// a read failed. Extents that overlap others are read again afterwards.
// readSectors grows by the sectors of each finished extent (each distinct
// extent once). On abort no further done() is called.
void DiscExtentDigests(TSCSIDevice& d, const std::vector<DiscExtent>& extents, const std::atomic<bool>& abort,
                       std::atomic<uint32_t>& readSectors,
                       const std::function<void(std::size_t index, const std::string& digest)>& done);

}  // namespace qvr::data
