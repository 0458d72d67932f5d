#pragma once
// TDriveFacts: what the data engine knows about the drives, as a value the
// callers keep and read - the drives discovery found, the one selected, its
// identity, capabilities and speeds, and the medium as last read. Taking it
// sends nothing to the drive; the burner's queries (GetMediaType,
// GetDiscStatus, GetMaxWriteSpeed, ...) ask the drive and refresh what it
// holds.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "qvr/data/scsi_device.h"

namespace qvr::data {

struct TDriveFacts {
  // One drive discovery found.
  struct Drive {
    char letter = '?';
    std::string name;  // "h:t:l,X: VENDOR PRODUCT REV " (+ the node for SG_IO drives)
    std::string node;  // /dev/srN for pass-through drives; empty for ASPI drives
  };
  std::vector<Drive> drives;
  int selected = -1;          // index into drives; -1 before a selection
  bool pass_through = false;  // the drives are reached through SG_IO nodes, not an ASPI library

  // The selected drive: INQUIRY and the capabilities page, read when it was
  // selected and again by the burner's speed queries.
  std::string vendor, product, revision;
  std::array<bool, kCapabilityCodes> capabilities{};  // by the capability codes of drive_model.h
  uint16_t max_read_speed = 0, current_read_speed = 0, max_write_speed = 0, current_write_speed = 0;  // KB/s
  uint16_t default_max_read_speed = 0, default_max_write_speed = 0;  // KB/s, the drive's own defaults
  uint16_t buffer_kb = 0;

  // The medium as the engine last read it (a query or a job).
  uint8_t media_type = 0;  // MediaType code of media_type.h
  int disc_status = -1;    // 0 blank, 1 appendable, 2 complete, 3 other; -1 when not read
  // ASC * 256 + ASCQ of the last command the drive refused, until an error
  // report (GetLastErrorCode, GetErrorText) takes it; 0 when none.
  uint16_t last_sense = 0;

  // The selected drive's entry; null before a selection.
  const Drive* Selected() const {
    return selected >= 0 && selected < static_cast<int>(drives.size()) ? &drives[static_cast<std::size_t>(selected)]
                                                                       : nullptr;
  }
  // Whether the selected drive has the capability (false for codes that are none).
  bool Can(uint8_t code) const { return code < capabilities.size() && capabilities[code]; }
};

// The facts of a device record.
TDriveFacts DriveFactsOf(const TSCSIDevice& device);

}  // namespace qvr::data
