#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "qvr/platform/own_files.h"
#include "qvr/platform/program_folder.h"

namespace fs = std::filesystem;
using qvr::platform::ProgramFolder;

TEST(ProgramFolder, HomeVariableWinsAndFolderIsCreatedWithTrailingSlash) {
  fs::path home = fs::temp_directory_path() / "qvr-program-folder-test" / "nested";
  fs::remove_all(home.parent_path());
  setenv("QUORVELLA_HOME", home.c_str(), 1);
  EXPECT_EQ(ProgramFolder(), home.string() + "/");
  EXPECT_TRUE(fs::is_directory(home));
  unsetenv("QUORVELLA_HOME");
  fs::remove_all(home.parent_path());
}

TEST(ProgramFolder, WithoutHomeVariableItIsTheWritableExecutableFolder) {
  unsetenv("QUORVELLA_HOME");
  // The test binary's folder is writable in a build tree, so it is the program folder.
  EXPECT_EQ(ProgramFolder(), qvr::platform::ExecutableFolder());
}

TEST(ProgramFolder, AnInstalledLayoutIsNeverPortable) {
  const fs::path root = fs::temp_directory_path() / "qvr-installed-layout-test";
  fs::remove_all(root);
  fs::create_directories(root / "bin");
  EXPECT_FALSE(qvr::platform::IsInstalledLayout((root / "bin").string() + "/"));
  fs::create_directories(root / "lib/quorvella");
  { std::ofstream(root / "lib/quorvella/libwnaspi32.so") << "x"; }
  EXPECT_TRUE(qvr::platform::IsInstalledLayout((root / "bin").string() + "/"));
  fs::remove_all(root);
}

namespace {

// Sets or (with nullptr) removes a variable for one scope.
class EnvAs {
 public:
  EnvAs(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~EnvAs() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

bool OwnedByMe(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace

// Without a home of this user the folder was /tmp/.local/share/Quorvella, a
// path any other user could make first and fill with links.
TEST(ProgramFolder, WithoutAUsableHomeTheFolderIsNeverAShareOfOthers) {
  const fs::path root = fs::temp_directory_path() / ("qvr-no-home-" + std::to_string(::getpid()));
  fs::create_directories(root / "tmp");
  { std::ofstream(root / "a-file") << "x"; }
  const EnvAs tmpdir("TMPDIR", (root / "tmp").c_str());
  const EnvAs xdg("XDG_DATA_HOME", nullptr);
  const std::string file = (root / "a-file").string();
  for (const char* home : {static_cast<const char*>(nullptr), "", "relative/home", file.c_str()}) {
    SCOPED_TRACE(home ? home : "(unset)");
    const EnvAs env("HOME", home);
    const std::string folder = qvr::platform::UserDataFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.rfind("/tmp/.local", 0), std::string::npos) << folder;
    EXPECT_EQ(folder.find("relative/home"), std::string::npos) << folder;
    EXPECT_TRUE(OwnedByMe(folder)) << folder;
  }
  fs::remove_all(root);
}

// A data folder that exists but belongs to someone else is left alone for a
// private folder of this run (needs root to make such a folder).
TEST(ProgramFolder, AFolderOfAnotherUserIsNotTaken) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a folder of another user needs root";
  const fs::path root = fs::temp_directory_path() / ("qvr-foreign-" + std::to_string(::getpid()));
  fs::create_directories(root / "shared/Quorvella");
  fs::create_directories(root / "tmp");
  ASSERT_EQ(::chown((root / "shared/Quorvella").c_str(), 65534, 65534), 0);
  const EnvAs tmpdir("TMPDIR", (root / "tmp").c_str());
  const EnvAs xdg("XDG_DATA_HOME", (root / "shared").c_str());
  const std::string folder = qvr::platform::UserDataFolder();
  EXPECT_EQ(folder.rfind((root / "shared").string(), 0), std::string::npos) << folder;
  EXPECT_TRUE(qvr::platform::IsPrivateFolder(folder)) << folder;
  fs::remove_all(root);
}

// Files the program makes in its folders: a link planted in their place is
// not followed, so the file it names keeps its content.
TEST(OwnFiles, LinksInPlaceOfTheProgramsFilesAreNotFollowed) {
  const fs::path root = fs::temp_directory_path() / ("qvr-own-files-" + std::to_string(::getpid()));
  fs::create_directories(root);
  const fs::path precious = root / "precious", link = root / "planted";
  { std::ofstream(precious) << "keep"; }
  fs::create_symlink(precious, link);
  errno = 0;
  EXPECT_EQ(qvr::platform::OpenOwnFile(link.string(), O_RDWR | O_CREAT | O_TRUNC), -1);
  EXPECT_EQ(errno, ELOOP);
  EXPECT_EQ(qvr::platform::OpenOwnStream(link.string(), "wb"), nullptr);
  EXPECT_EQ(qvr::platform::OpenOwnStream(link.string(), "ab"), nullptr);
  EXPECT_FALSE(qvr::platform::WriteOwnFile(link.string(), "lost"));
  std::ifstream in(precious);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "keep");

  EXPECT_TRUE(qvr::platform::WriteOwnFile((root / "own").string(), "text"));
  FILE* stream = qvr::platform::OpenOwnStream((root / "own").string(), "ab");
  ASSERT_NE(stream, nullptr);
  std::fputs("+more", stream);
  std::fclose(stream);
  std::ifstream own(root / "own");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(own), std::istreambuf_iterator<char>()), "text+more");

  // Private folders: made 0700; a link, or a folder others may write to, is refused.
  EXPECT_TRUE(qvr::platform::MakePrivateFolder((root / "mine").string()));
  EXPECT_EQ(fs::status(root / "mine").permissions(), fs::perms::owner_all);
  fs::create_directories(root / "open");
  fs::permissions(root / "open", fs::perms::all);
  fs::create_directory_symlink(root / "mine", root / "mine-link");
  EXPECT_FALSE(qvr::platform::MakePrivateFolder((root / "open").string()));
  EXPECT_FALSE(qvr::platform::MakePrivateFolder((root / "mine-link").string()));
  const std::string made = qvr::platform::MakeTemporaryPrivateFolder("qvr-test");
  EXPECT_TRUE(qvr::platform::IsPrivateFolder(made)) << made;
  fs::remove_all(made);
  fs::remove_all(root);
}
