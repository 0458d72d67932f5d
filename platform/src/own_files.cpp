/*
 * Wraps ::open with flags that refuse a final symbolic link, and judges folders by lstat so that a
 * link is never taken for a private folder.
 */
#include "qvr/platform/own_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qvr::platform {

int OpenOwnFile(const std::string& path, int flags, mode_t mode) {
  return ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

FILE* OpenOwnStream(const std::string& path, const char* mode) {
  int flags = 0;
  // Only the first character of mode picks the open flags; fdopen is given the whole mode.
  switch (mode[0]) {
    case 'r': flags = O_RDONLY; break;
    case 'w': flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case 'a': flags = O_WRONLY | O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
  }
  const int fd = OpenOwnFile(path, flags, 0644);
  if (fd < 0) return nullptr;
  FILE* stream = ::fdopen(fd, mode);
  // The descriptor is closed when no stream takes it over.
  if (!stream) ::close(fd);
  return stream;
}

bool WriteOwnFile(const std::string& path, const std::string& text) {
  const int fd = OpenOwnFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // A write interrupted by a signal is retried, and partial writes continue from where they
    // stopped.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // A failing close counts as failure too.
  return ::close(fd) == 0 && done == text.size();
}

bool IsPrivateFolder(const std::string& path) {
  struct stat st {};
  // 022 masks the group and other write permissions.
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 022) == 0;
}

bool MakePrivateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return IsPrivateFolder(path);
}

std::string MakeTemporaryPrivateFolder(const std::string& prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string pattern = base + "/" + prefix + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data())) return {};
  return name.data();
}

}  // namespace qvr::platform
