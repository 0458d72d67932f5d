#pragma once
// Rules shared by everything that adds folders from disk with their contents
// (the compilation and the image tree walker): which folders are entered and
// which entries are taken at all.

#include <sys/stat.h>
#include <sys/types.h>

#include <set>
#include <string>
#include <utility>

namespace qvr::platform {

// The folders on the path from the folder first added down to the one being
// listed, by device and inode. A link that leads back to one of them would
// make the walk endless, so such a folder is not entered. The same folder
// reached twice side by side (two links to one place) is entered both times.
class FolderPathGuard {
 public:
  // False when the folder is already on the path; Leave must follow a true.
  bool Enter(const struct stat& folder);
  void Leave(const struct stat& folder);
  bool Empty() const { return open_.empty(); }

 private:
  std::set<std::pair<dev_t, ino_t>> open_;
};

// True for file systems whose entries are made up by the kernel (proc, sysfs,
// devices, cgroups ...): their files are no data, some never end, and /proc
// alone holds more entries than any disc.
bool IsKernelFileSystem(const std::string& folder);

// Regular files and folders are taken; devices, pipes and sockets are not, as
// reading them would block or never end.
inline bool IsTakenEntry(const struct stat& st) { return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode); }

}  // namespace qvr::platform
