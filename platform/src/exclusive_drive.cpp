/*
 * Refuses a drive whose disc appears in the mount table; otherwise it holds the drive's node open
 * with O_EXCL until Release or destruction. Acquire drops any drive already held before checking,
 * so one object holds at most one node. All system access goes through the ExclusiveCalls given to
 * the constructor, so a test can supply the mount table and the open results.
 */
#include "qvr/platform/exclusive_drive.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qvr::platform {

namespace {

// Undoes the octal escapes of the mount table ("\040" is a blank).
std::string Unescape(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // An escape needs three more characters after the backslash, all octal digits:
    // "/media/My\040Disc" becomes "/media/My Disc".
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::strtol(digits.c_str(), nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  // When the path cannot be resolved, it is compared as given.
  return ::realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

}  // namespace

std::vector<std::string> MountPointsOf(const std::string& node, const std::string& mount_table,
                                       const std::function<std::string(const std::string&)>& resolve) {
  std::vector<std::string> points;
  // The node is resolved once. Each device matches either by its literal name or by its resolved
  // path, so a link such as /dev/cdrom and its target match each other.
  const std::string target = resolve ? resolve(node) : node;
  std::istringstream lines(mount_table);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string device, point;
    if (!(fields >> device >> point)) continue;
    device = Unescape(device);
    // Entries whose device is not a path, such as proc or tmpfs, are skipped.
    if (device.empty() || device[0] != '/') continue;
    if (device == node || (resolve ? resolve(device) : device) == target) points.push_back(Unescape(point));
  }
  return points;
}

ExclusiveCalls RealExclusiveCalls() {
  ExclusiveCalls calls;
  calls.open = [](const char* path, int flags) { return ::open(path, flags); };
  calls.close = [](int fd) { return ::close(fd); };
  calls.mount_table = [] {
    std::ifstream in("/proc/self/mounts");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  return calls;
}

ExclusiveDrive::ExclusiveDrive(ExclusiveCalls calls) : calls_(std::move(calls)) {}
ExclusiveDrive::~ExclusiveDrive() { Release(); }

bool ExclusiveDrive::Acquire(const std::string& node, std::string* message) {
  Release();
  if (node.empty()) return true;
  const std::vector<std::string> points = MountPointsOf(node, calls_.mount_table(), RealPath);
  if (!points.empty()) {
    if (message)
      *message = "The disc in " + node + " is mounted at " + points.front() +
                 ". Unmount it (for example with \"umount " + points.front() +
                 "\" or the file manager's eject button) and start again.";
    return false;
  }
  // O_NONBLOCK lets the open succeed without a disc in the drive. O_EXCL on a block device fails
  // with EBUSY while the device is mounted or opened exclusively elsewhere.
  const int fd = calls_.open(node.c_str(), O_RDONLY | O_NONBLOCK | O_EXCL | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (message) {
      *message = error == EBUSY ? "Another program is using " + node + ". Close it (or unmount the disc) and start again."
                                : "Cannot open " + node + ": " + std::strerror(error);
    }
    return false;
  }
  fd_ = fd;
  return true;
}

void ExclusiveDrive::Release() {
  if (fd_ < 0) return;
  calls_.close(fd_);
  fd_ = -1;
}

}  // namespace qvr::platform
