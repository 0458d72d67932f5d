#include "qvr/data/source_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qvr::data {

std::string SourceErrorReason(int error) { return std::strerror(error); }

std::string SourceReadProblem(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return SourceErrorReason(errno);
  std::string problem;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    problem = SourceErrorReason(errno);
  } else if (!S_ISREG(st.st_mode)) {
    problem = "not a regular file";
  } else {
    // Opening succeeds on some failing media and network file systems where
    // reading does not; one small read finds most of them at little cost.
    char probe[4096];
    ssize_t got;
    do got = ::pread(fd, probe, sizeof probe, 0);
    while (got < 0 && errno == EINTR);
    if (got < 0) problem = SourceErrorReason(errno);
  }
  ::close(fd);
  return problem;
}

}  // namespace qvr::data
