/*
 * Matches a user-given drive name against the device slots and selects the first drive that fits.
 */
#include "qvr/data/drive_name_match.h"

#include <cctype>

#include "qvr/data/disc_burner.h"

namespace qvr::data {

namespace {
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

// A name of one character, or of two ending in ':', matches the drive letter alone, e.g. "e:"
// matches slot letter 'E'. Any other name must equal the node exactly or be a case-blind part of
// the description.
bool DriveNameMatches(const TDeviceSlot& slot, const std::string& name) {
  const std::string n = Upper(name);
  const bool letterName = n.size() == 1 || (n.size() == 2 && n[1] == ':');
  if (letterName) return n[0] == slot.DriveLetter;
  return (!slot.Node.empty() && slot.Node == name) || Upper(slot.Description).find(n) != std::string::npos;
}

// An empty name takes the first drive that selects and is a recorder. A matching named drive that
// fails to select ends the search with NotAnswering, without trying later matches.
DriveSelection SelectNamedDrive(TDiscBurner& burner, const std::string& name, int* slot) {
  const int count = burner.GetDeviceCount();
  for (int i = 0; i < count; ++i) {
    bool selected;
    if (name.empty()) {
      selected = burner.SelectDevice(i) && burner.IsRecorder();
    } else {
      if (!DriveNameMatches(burner.Device().Slots[static_cast<std::size_t>(i)], name)) continue;
      if (!burner.SelectDevice(i)) return DriveSelection::NotAnswering;
      selected = true;
    }
    if (selected) {
      if (slot) *slot = i;
      return DriveSelection::Selected;
    }
  }
  return DriveSelection::NoMatch;
}

}  // namespace qvr::data
