#include "qvr/platform/program_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "qvr/platform/own_files.h"

namespace qvr::platform {

namespace fs = std::filesystem;

std::string WithTrailingSlash(std::string path) {
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path;
}

std::string ExecutableFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return WithTrailingSlash(fs::current_path(ec).string());
  return WithTrailingSlash(exe.parent_path().string());
}

static bool IsWritableFolder(const std::string& folder) {
  return access(folder.c_str(), W_OK | X_OK) == 0;
}

bool IsInstalledLayout(const std::string& executable_folder) {
  std::error_code ec;
  return fs::is_regular_file(fs::path(executable_folder) / kInstalledLibraryFolder / "libwnaspi32.so", ec);
}

namespace {

// A home folder the program may keep its files under: an absolute path to a
// folder of this user. A HOME that is missing, relative, or someone else's
// (left over by su or sudo) is not; the account's own home is asked then.
bool IsUsableHome(const char* home) {
  if (!home || home[0] != '/') return false;
  struct stat st {};
  return ::stat(home, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

std::string AccountHome() {
  if (const char* home = std::getenv("HOME"); IsUsableHome(home)) return home;
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      IsUsableHome(found->pw_dir))
    return found->pw_dir;
  return {};
}

// Without a home of its own the program keeps its files in a folder made
// for this run alone, and says so: a fixed folder under /tmp would be one
// another user can make first.
const std::string& RunFolder() {
  static const std::string folder = [] {
    std::string made = MakeTemporaryPrivateFolder("quorvella");
    if (made.empty())
      std::fprintf(stderr, "Quorvella: no usable home folder and no private temporary folder: %s\n",
                   std::strerror(errno));
    else
      std::fprintf(stderr,
                   "Quorvella: no usable home folder (HOME is not set to a folder of this user); "
                   "settings and work files of this run are kept in %s\n",
                   made.c_str());
    return made;
  }();
  return folder;
}

}  // namespace

std::string UserDataFolder() {
  std::string folder;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    folder = std::string(xdg) + "/Quorvella";
  } else if (const std::string home = AccountHome(); !home.empty()) {
    folder = home + "/.local/share/Quorvella";
  } else {
    return RunFolder().empty() ? std::string() : WithTrailingSlash(RunFolder());
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  // A folder of someone else (or a link to one) is not used: whoever owns it
  // could place links or files there that the program would take as its own.
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return RunFolder().empty() ? std::string() : WithTrailingSlash(RunFolder());
  return WithTrailingSlash(folder);
}

std::string ProgramFolder() {
  std::string folder;
  if (const char* home = std::getenv("QUORVELLA_HOME"); home && *home) {
    folder = home;
  } else if (std::string exe = ExecutableFolder(); IsWritableFolder(exe) && !IsInstalledLayout(exe)) {
    folder = exe;
  } else {
    return UserDataFolder();
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  return WithTrailingSlash(folder);
}

}  // namespace qvr::platform
