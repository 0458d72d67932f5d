#include "qvr/data/drive_name_match.h"

#include <cctype>

namespace qvr::data {

namespace {
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

bool DriveNameMatches(const TDeviceSlot& slot, const std::string& name) {
  const std::string n = Upper(name);
  const bool letterName = n.size() == 1 || (n.size() == 2 && n[1] == ':');
  if (letterName) return n[0] == slot.DriveLetter;
  return (!slot.Node.empty() && slot.Node == name) || Upper(slot.Description).find(n) != std::string::npos;
}

}  // namespace qvr::data
