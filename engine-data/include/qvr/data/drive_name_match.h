#pragma once
// Which drive a name given by the user (a command line, a script) means.

#include <string>

#include "qvr/data/scsi_device.h"

namespace qvr::data {
class TDiscBurner;
}

namespace qvr::data {

// True when name names this slot: one letter ("E", "E:") is a drive letter
// only, since as a part of the description it would match nearly every drive
// ("RECORDER"); anything else is the device node or a part of the
// description, compared without regard to case.
bool DriveNameMatches(const TDeviceSlot& slot, const std::string& name);

enum class DriveSelection { Selected, NoMatch, NotAnswering };

// Selects, in a burner whose drives are initialised, the drive name names, or
// the first recorder when name is empty; *slot is then its index.
DriveSelection SelectNamedDrive(TDiscBurner& burner, const std::string& name, int* slot = nullptr);

}  // namespace qvr::data
