#pragma once
// Holding an optical drive for the length of a job. While a burn, erase or
// verification runs, the drive's node stays open with O_EXCL, so the desktop's
// automounter and the kernel's media polling leave the disc alone. A disc that
// is mounted cannot be held: the caller gets a message naming the mount point.

#include <functional>
#include <string>
#include <vector>

namespace qvr::platform {

// The mount points of `node` in a mount table in the format of /proc/self/mounts
// (device, mount point, ...; blanks in names written as \040). Symbolic links of
// the device column are resolved with `resolve`.
std::vector<std::string> MountPointsOf(const std::string& node, const std::string& mount_table,
                                       const std::function<std::string(const std::string&)>& resolve = {});

// What holding a drive needs from the system; tests stand in for it.
struct ExclusiveCalls {
  std::function<int(const char* path, int flags)> open;
  std::function<int(int fd)> close;
  std::function<std::string()> mount_table;  // the text of /proc/self/mounts
};
ExclusiveCalls RealExclusiveCalls();

class ExclusiveDrive {
 public:
  explicit ExclusiveDrive(ExclusiveCalls calls = RealExclusiveCalls());
  ~ExclusiveDrive();
  ExclusiveDrive(const ExclusiveDrive&) = delete;
  ExclusiveDrive& operator=(const ExclusiveDrive&) = delete;

  // Opens `node` exclusively. An empty node (a drive without a device node,
  // such as the virtual recorder) needs no holding and succeeds. False with a
  // message for the user when the disc is mounted or another program holds the drive.
  bool Acquire(const std::string& node, std::string* message);
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  ExclusiveCalls calls_;
  int fd_ = -1;
};

}  // namespace qvr::platform
