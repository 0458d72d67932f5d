// Two local users on one machine: what one of them plants in a folder both can
// write to must not make the other's qvr write into the other's own files.
// Runs as root where setpriv may change users; skipped elsewhere.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kVictim = 65533, kAttacker = 65534;

std::string Quote(const std::string& s) { return "'" + s + "'"; }

int As(int uid, const std::string& command) {
  const std::string line = "setpriv --reuid=" + std::to_string(uid) + " --regid=" + std::to_string(uid) +
                           " --clear-groups sh -c " + Quote(command) + " >/dev/null 2>&1";
  const int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Content(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(TwoUsers, LinksPlantedInASharedFolderDoNotReachTheOtherUsersFiles) {
  if (::geteuid() != 0 || As(kAttacker, "true") != 0) GTEST_SKIP() << "setpriv cannot change users here";
  const fs::path root = fs::temp_directory_path() / ("qvr-two-users-" + std::to_string(::getpid()));
  fs::remove_all(root);
  // qvr as installed: outside an installed layout it keeps its files beside itself.
  fs::create_directories(root / "inst/bin");
  fs::create_directories(root / "inst/lib/quorvella");
  fs::copy_file(QVR_CLI_PROGRAM, root / "inst/bin/qvr");
  { std::ofstream(root / "inst/lib/quorvella/libwnaspi32.so") << "stand-in"; }
  for (const char* open : {"tmp", "shared", "named"}) {
    fs::create_directories(root / open);
    fs::permissions(root / open, fs::perms::all);
  }
  fs::permissions(root / "tmp", fs::perms::all | fs::perms::sticky_bit);
  fs::permissions(root, static_cast<fs::perms>(0755));
  fs::create_directories(root / "victim");
  { std::ofstream(root / "victim/precious") << "precious"; }
  ASSERT_EQ(::chown((root / "victim").c_str(), kVictim, kVictim), 0);
  ASSERT_EQ(::chown((root / "victim/precious").c_str(), kVictim, kVictim), 0);
  const std::string precious = (root / "victim/precious").string();

  const struct {
    const char* what;
    std::string plant;        // run by the attacker: a link in place of a disc file
    std::string environment;  // the victim's program folder
  } cases[] = {
      // The shared data folder (XDG_DATA_HOME in a folder all may write to).
      {"data folder", "mkdir -p shared/Quorvella/vdrive && chmod -R 777 shared/Quorvella && ln -s " + precious +
                          " shared/Quorvella/vdrive/drive0.disc",
       "XDG_DATA_HOME=" + (root / "shared").string()},
      // A program folder the victim named itself, where others may write.
      {"named folder", "mkdir -p named/vdrive && chmod 777 named/vdrive && ln -s " + precious + " named/vdrive/drive0.disc",
       "QUORVELLA_HOME=" + (root / "named").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(As(kAttacker, "cd " + root.string() + " && " + c.plant), 0);
    As(kVictim, "env -i PATH=/usr/bin:/bin TMPDIR=" + (root / "tmp").string() + " " + c.environment + " " +
                    (root / "inst/bin/qvr").string() + " vdrive insert 0 cd-rw");
    EXPECT_EQ(Content(precious), "precious");
  }
  fs::remove_all(root);
}

// A user without a home folder and without a usable temporary folder: qvr
// says so and stops, instead of keeping its files wherever it was started.
TEST(TwoUsers, WithoutAnyFolderOfItsOwnQvrStopsAndWritesNothing) {
  if (::geteuid() != 0 || As(kAttacker, "true") != 0) GTEST_SKIP() << "setpriv cannot change users here";
  const fs::path root = fs::temp_directory_path() / ("qvr-homeless-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "bin");
  fs::create_directories(root / "cwd");
  fs::copy_file(QVR_CLI_PROGRAM, root / "bin/qvr");
  fs::permissions(root, static_cast<fs::perms>(0755));
  fs::permissions(root / "cwd", fs::perms::all);
  const int code = As(kAttacker, "cd " + (root / "cwd").string() +
                                     " && env -i PATH=/usr/bin:/bin HOME=/nonexistent TMPDIR=/nonexistent " +
                                     (root / "bin/qvr").string() + " vdrive insert 0 cd-rw");
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(fs::is_empty(root / "cwd"));
  fs::remove_all(root);
}

}  // namespace
