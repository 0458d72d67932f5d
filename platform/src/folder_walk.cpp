/*
 * Applies the walk rules: a set of device and inode pairs for the folders currently open, and a
 * statfs check of a folder's file system type.
 */
#include "qvr/platform/folder_walk.h"

#include <linux/magic.h>
#include <sys/vfs.h>

namespace qvr::platform {

bool FolderPathGuard::Enter(const struct stat& folder) {
  // insert reports false when the pair is already present, that is, when the folder is an ancestor
  // on the current path.
  return open_.insert({folder.st_dev, folder.st_ino}).second;
}

void FolderPathGuard::Leave(const struct stat& folder) { open_.erase({folder.st_dev, folder.st_ino}); }

bool IsKernelFileSystem(const std::string& folder) {
  struct statfs fs {};
  // A folder that statfs cannot query counts as ordinary.
  if (::statfs(folder.c_str(), &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case PSTOREFS_MAGIC:
    case BPF_FS_MAGIC:
    case EFIVARFS_MAGIC:
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
    case BINFMTFS_MAGIC:
    case 0x62656570UL:  // configfs
    case 0x65735543UL:  // fusectl
    case 0x19800202UL:  // mqueue
    case 0x6e736673UL:  // nsfs
      return true;
    default:
      return false;
  }
}

}  // namespace qvr::platform
