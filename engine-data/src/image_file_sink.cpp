#include "qvr/data/image_file_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace qvr::data {

namespace {

bool AllZero(const uint8_t* data, uint32_t bytes) {
  uint64_t word = 0;
  for (uint32_t i = 0; i + 8 <= bytes; i += 8) {
    std::memcpy(&word, data + i, 8);
    if (word != 0) return false;
  }
  for (uint32_t i = bytes & ~7u; i < bytes; ++i)
    if (data[i] != 0) return false;
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool ImageFileSink::Fail(int error) {
  state_.SetError(ErrorCreatingFile, path_, std::strerror(error));
  return false;
}

bool ImageFileSink::Create(const std::string& path) {
  path_ = path;
  targetPath_ = path;
  // A new image follows the umask; a replaced one keeps the mode its owner
  // gave it (a private image stays private while it is rebuilt, too).
  mode_t mode = 0666;
  bool keepMode = false;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
    if (!S_ISREG(st.st_mode)) {
      state_.SetError(ErrorCreatingFile, path_, "not a regular file");
      return false;
    }
    // Replace the file a link points to, not the link.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      targetPath_ = real;
      std::free(real);
    }
    targetDev_ = st.st_dev;
    targetIno_ = st.st_ino;
    mode = st.st_mode & 07777;
    keepMode = true;
  } else if (errno != ENOENT) {
    return Fail(errno);
  }
  const std::string folder = FolderOf(targetPath_), name = NameOf(targetPath_);
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath_ = folder + "/." + name + "." + std::to_string(random() % 1000000) + ".part";
    fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0666);
    if (fd_ >= 0) {
      if (keepMode && ::fchmod(fd_, mode) != 0) {
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        ::unlink(tempPath_.c_str());
        return Fail(error);
      }
      if (keepMode) ReleaseOldPages();
      return true;
    }
    if (errno != EEXIST) break;
  }
  // The folder's reason is the target's reason as the user sees it.
  return Fail(errno);
}

ImageFileSink::~ImageFileSink() {
  if (fd_ >= 0) Close(true);
  if (release_.joinable()) release_.join();
}

void ImageFileSink::ReleaseOldPages() {
  // The image being replaced stays whole on disk until the new one is in
  // place, but its cached pages are let go now, beside the build: freeing a
  // few GiB of them when it is removed at the end (or making room for the
  // new image while they are held) made replacing an image slower than
  // building it to a new name.
  if (release_.joinable()) release_.join();
  const int old = ::open(targetPath_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (old < 0) return;
  release_ = std::thread([old] {
    ::posix_fadvise(old, 0, 0, POSIX_FADV_DONTNEED);
    ::close(old);
  });
}

bool ImageFileSink::Write(const uint8_t* data, uint32_t bytes, uint32_t) {
  if (bytes % 65536 == 0 && AllZero(data, bytes)) {
    position_ += bytes;
    pendingHole_ = true;
    return true;
  }
  if (pendingHole_ && ::lseek(fd_, static_cast<off_t>(position_), SEEK_SET) < 0) return Fail(errno);
  pendingHole_ = false;
  uint32_t done = 0;
  while (done < bytes) {
    const ssize_t n = ::write(fd_, data + done, bytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(n < 0 ? errno : ENOSPC);
    done += static_cast<uint32_t>(n);
  }
  position_ += bytes;
  return true;
}

bool ImageFileSink::MoveIntoPlace() {
  // An existing image is swapped with the finished one, then removed: the
  // target always names one whole image, as with a rename over it, but ext4
  // writes a file renamed over another out to disk at once (its guard for
  // programs that rewrite files without fsync), which made replacing an
  // image several times slower than building it to a new name.
  struct stat st {};
  if (::lstat(targetPath_.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      ::renameat2(AT_FDCWD, tempPath_.c_str(), AT_FDCWD, targetPath_.c_str(), RENAME_EXCHANGE) == 0) {
    ::unlink(tempPath_.c_str());  // the old image
    return true;
  }
  return ::rename(tempPath_.c_str(), targetPath_.c_str()) == 0;
}

bool ImageFileSink::Close(bool failed) {
  if (release_.joinable()) release_.join();
  if (fd_ < 0) return false;
  int error = 0;
  if (!failed) {
    if (pendingHole_ && ::ftruncate(fd_, static_cast<off_t>(position_)) != 0) error = errno;
  }
  if (::close(fd_) != 0 && !error) error = errno;
  fd_ = -1;
  if (!failed && !error && !MoveIntoPlace()) error = errno;
  if (failed || error) {
    if (error && !failed) Fail(error);
    ::unlink(tempPath_.c_str());
    return false;
  }
  return true;
}

}  // namespace qvr::data
