/*
 * Turns a path or a stat result into a FindRecord. FindSource stats the path, accepts only folders
 * and regular files, and takes the last path component once trailing slashes are dropped.
 * FindRecordOf copies size, times and POSIX fields, and maps mode bits to attribute flags.
 */
#include "qvr/data/source_files.h"

#include <sys/stat.h>

#include "qvr/data/text.h"

namespace qvr::data {

std::optional<FindRecord> FindSource(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return std::nullopt;
  std::string_view name = path;
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  const std::size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);

  return FindRecordOf(st, name);
}

FindRecord FindRecordOf(const struct stat& st, std::string_view name) {
  const bool isDir = S_ISDIR(st.st_mode);
  // A symbolic link kept as a link holds no data in the image.
  FindRecord fd;
  fd.fileName = Utf8ToUtf16(name);
  fd.size = isDir || S_ISLNK(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  // Whole seconds only; the nanosecond parts are dropped.
  fd.lastWriteTime = st.st_mtim.tv_sec;
  fd.posix.mode = st.st_mode;
  fd.posix.uid = st.st_uid;
  fd.posix.gid = st.st_gid;
  fd.posix.links = static_cast<uint32_t>(st.st_nlink);
  fd.posix.inode = st.st_ino;
  fd.posix.accessTime = st.st_atim.tv_sec;
  fd.posix.changeTime = st.st_ctim.tv_sec;
  fd.attributes = isDir ? kAttrDirectory : kAttrArchive;
  // Only the owner's write bit decides read-only.
  if ((st.st_mode & S_IWUSR) == 0) fd.attributes |= kAttrReadOnly;
  if (!name.empty() && name.front() == '.') fd.attributes |= kAttrHidden;
  return fd;
}

}  // namespace qvr::data
