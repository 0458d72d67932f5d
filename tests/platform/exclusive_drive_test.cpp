// Holding a drive during a job: the mount table is read the way the kernel
// writes it, a mounted disc is refused with its mount point, and the node is
// opened exclusively and closed again.
#include <fcntl.h>

#include <cerrno>
#include <map>

#include <gtest/gtest.h>

#include "qvr/platform/exclusive_drive.h"

namespace qvr::platform {
namespace {

const char kMounts[] =
    "sysfs /sys sysfs rw,nosuid 0 0\n"
    "/dev/sda1 / ext4 rw,relatime 0 0\n"
    "/dev/sr0 /media/user/My\\040Disc iso9660 ro,nosuid 0 0\n"
    "/dev/disk/by-label/BACKUP /media/user/BACKUP udf ro 0 0\n"
    "/dev/sr10 /mnt/ten iso9660 ro 0 0\n"
    "broken-line\n";

TEST(ExclusiveDriveTest, MountPointsOfANode) {
  // The by-label link resolves to the second drive.
  const auto resolve = [](const std::string& p) { return p == "/dev/disk/by-label/BACKUP" ? "/dev/sr1" : p; };
  const std::map<std::string, std::vector<std::string>> cases = {
      {"/dev/sr0", {"/media/user/My Disc"}},  // escaped blank
      {"/dev/sr1", {"/media/user/BACKUP"}},   // through a link
      {"/dev/sr1x", {}},
      {"/dev/sr2", {}},
  };
  for (const auto& [node, points] : cases) EXPECT_EQ(MountPointsOf(node, kMounts, resolve), points) << node;
  EXPECT_EQ(MountPointsOf("/dev/sr1", "/dev/sr1"), std::vector<std::string>{});  // no mount point field
}

struct FakeSystem {
  std::string mounts;
  int open_result = 7, open_errno = 0, opens = 0, last_flags = 0;
  std::vector<int> closed;
  ExclusiveCalls Calls() {
    ExclusiveCalls c;
    c.open = [this](const char*, int flags) {
      ++opens;
      last_flags = flags;
      errno = open_errno;
      return open_result;
    };
    c.close = [this](int fd) {
      closed.push_back(fd);
      return 0;
    };
    c.mount_table = [this] { return mounts; };
    return c;
  }
};

TEST(ExclusiveDriveTest, HoldsTheNodeExclusivelyUntilReleased) {
  FakeSystem sys;
  {
    ExclusiveDrive drive(sys.Calls());
    std::string message;
    ASSERT_TRUE(drive.Acquire("/dev/sr3", &message)) << message;
    EXPECT_TRUE(drive.Held());
    EXPECT_TRUE(sys.last_flags & O_EXCL);
    EXPECT_FALSE((sys.last_flags & O_ACCMODE) != O_RDONLY);
    drive.Release();
    EXPECT_EQ(sys.closed, std::vector<int>{7});
    ASSERT_TRUE(drive.Acquire("/dev/sr3", &message));
  }
  EXPECT_EQ(sys.closed, (std::vector<int>{7, 7}));  // the destructor lets go too
}

TEST(ExclusiveDriveTest, RefusalsNameTheCauseAndHoldNothing) {
  FakeSystem mounted;
  mounted.mounts = kMounts;
  ExclusiveDrive a(mounted.Calls());
  std::string message;
  EXPECT_FALSE(a.Acquire("/dev/sr0", &message));
  EXPECT_NE(message.find("/media/user/My Disc"), std::string::npos) << message;
  EXPECT_NE(message.find("umount"), std::string::npos) << message;
  EXPECT_EQ(mounted.opens, 0);

  FakeSystem busy;
  busy.open_result = -1;
  busy.open_errno = EBUSY;
  ExclusiveDrive b(busy.Calls());
  EXPECT_FALSE(b.Acquire("/dev/sr0", &message));
  EXPECT_NE(message.find("Another program"), std::string::npos) << message;
  EXPECT_FALSE(b.Held());
  EXPECT_TRUE(busy.closed.empty());

  // A drive without a node (the virtual recorder) needs no holding.
  FakeSystem none;
  ExclusiveDrive c(none.Calls());
  EXPECT_TRUE(c.Acquire("", &message));
  EXPECT_EQ(none.opens, 0);
}

}  // namespace
}  // namespace qvr::platform
