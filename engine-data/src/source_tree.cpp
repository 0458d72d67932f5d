/*
 * Walks files and folders on disk into the burner's image tree. AddPath stats one named path and
 * passes it to AddEntry. AddEntry filters the entry, then adds a file at once, or adds a folder
 * and recurses through AddFolderContents, with path_ Enter and Leave around it to stop loops. Most
 * problems only go to warn_ or unreadable_, and the walk goes on. A false return with *error set
 * comes from AddPath's own checks or from a folder that cannot be opened. With Rock Ridge, entries
 * are found with lstat, so links stay links and hard links can share data.
 */
#include "qvr/data/source_tree.h"

#include <dirent.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qvr/data/source_files.h"
#include "qvr/data/text.h"

namespace qvr::data {

namespace {

// Longest item name, in UTF-16 code units, that CompilationItemName lets through.
constexpr std::size_t kMaxItemName = 106;

// For "a/b//" this returns "b"; a path with no slash comes back whole.
std::string BaseName(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ReadLinkTarget(const std::string& path, std::string& target) {
  std::vector<char> buffer(4096);
  const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
  // readlink adds no terminator, and a result that fills the buffer may be cut short, so an empty
  // or full-length result counts as failure.
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return false;
  target.assign(buffer.data(), static_cast<std::size_t>(n));
  return true;
}

}  // namespace

void SourceTreeWalker::ShareHardLink(TFileEntry& entry, const struct stat& st) {
  // emplace leaves an existing key alone, so the map keeps the first entry seen for each device
  // and inode; first tells whether this entry was that one.
  const auto [it, first] = hardLinks_.emplace(std::make_pair(st.st_dev, st.st_ino), &entry);
  TFileEntry* original = it->second;
  // Only while the original still holds this file's data (it could have been
  // replaced since); otherwise the entry keeps its own copy.
  if (first || original == &entry || original->SourcePath.empty() || original->Size != entry.Size ||
      original->DuplicateOf)
    return;
  struct stat now {};
  if (::stat(original->SourcePath.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) return;
  entry.DuplicateOf = original;
  original->HasHardLinks = true;
}

std::u16string CompilationItemName(std::u16string name, bool isFolder) {
  // Cuts a long name to kMaxItemName and keeps a file's extension. A 120-unit name ending ".txt",
  // with its last dot at 116, keeps 102 units plus ".txt". Folders, names without a dot and
  // extensions of kMaxItemName or more are cut plainly.
  if (name.size() > kMaxItemName) {
    const std::size_t dot = name.rfind(u'.');
    const std::size_t ext = (isFolder || dot == std::u16string::npos) ? 0 : name.size() - dot;
    name = ext < kMaxItemName ? name.substr(0, kMaxItemName - ext) + name.substr(name.size() - ext)
                              : name.substr(0, kMaxItemName);
  }
  // Semicolons become underscores without a change in length, so AddEntry's rename warning does
  // not report them.
  for (char16_t& c : name)
    if (c == u';') c = u'_';
  return name;
}

bool SourceTreeWalker::AddPath(const std::string& path, std::string* error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (error) *error = "cannot add " + path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
    // Named on purpose, so not skipped quietly: a FIFO or device would give
    // an empty image.
    if (error) *error = "cannot add " + path + ": not a regular file or folder";
    return false;
  }
  std::string name = BaseName(path);
  // These names do not name the folder, so the last component of its real path is used instead; if
  // realpath fails, the name stays as it is.
  if (name == "." || name == ".." || name == "/") {
    char* real = ::realpath(path.c_str(), nullptr);
    name = real ? BaseName(real) : name;
    std::free(real);
  }
  return AddEntry(burner_.Tree().Root(), path, name, st, error);
}

void SourceTreeWalker::Exclude(const std::string& path) {
  struct stat st {};
  // Matched by device and inode, so the image file is found under any path; a path that cannot be
  // stat'ed is ignored.
  if (::stat(path.c_str(), &st) == 0) excluded_.insert({st.st_dev, st.st_ino});
}

bool SourceTreeWalker::AddEntry(TDirEntry* parent, const std::string& path, const std::string& rawName,
                                const struct stat& st, std::string* error) {
  const bool isFolder = S_ISDIR(st.st_mode);
  // Links are seen only when the caller used lstat, which AddFolderContents does only with Rock
  // Ridge.
  const bool keepLink = burner_.RockRidge && S_ISLNK(st.st_mode);
  if (!platform::IsTakenEntry(st) && !keepLink) {
    warn_("skipped " + path + " (not a regular file)");
    return true;
  }
  if (!isFolder && excluded_.count({st.st_dev, st.st_ino})) {
    warn_("skipped " + path + " (the image being built)");
    return true;
  }
  const std::u16string full = Utf8ToUtf16(rawName);
  const std::u16string name = CompilationItemName(full, isFolder);
  if (name.size() != full.size()) warn_("renamed " + path + " to " + Utf16ToUtf8(name));
  if (const TFileEntry* existing = burner_.Tree().FindChild(parent, name)) {
    // A name clash is allowed only with an entry marked imported, or when both are folders.
    const bool imported = (existing->Attributes & kAttrImported) != 0;
    const bool mergeFolder = isFolder && existing->IsDirectory();
    if (!imported && !mergeFolder) {
      warn_("skipped " + path + " (the name exists already)");
      return true;
    }
  }
  if (!isFolder) {
    if (!keepLink) {
      // Probed here so that an unreadable file goes into unreadable_ instead of being added. A
      // kept link is not probed, since open would follow it.
      if (std::string problem = SourceReadProblem(path); !problem.empty()) {
        unreadable_.push_back({path, std::move(problem)});
        return true;
      }
    }
    FindRecord fd = FindRecordOf(st, rawName);
    // The record takes the adjusted name; with Rock Ridge it also keeps the name as found on disk.
    fd.fileName = name;
    if (burner_.RockRidge) fd.posix.diskName = rawName;
    if (keepLink && !ReadLinkTarget(path, fd.posix.linkTarget)) {
      warn_("skipped " + path + " (the link cannot be read)");
      return true;
    }
    const AddResult added = burner_.AddFoundFile(parent, path, std::move(fd));
    if (!added) warn_("could not add " + path);
    else if (burner_.RockRidge && !keepLink && st.st_nlink > 1) ShareHardLink(*added.entry, st);
    return true;
  }
  FindRecord folder = FindRecordOf(st, rawName);
  folder.fileName = name;
  folder.attributes = kAttrDirectory;
  if (burner_.RockRidge) folder.posix.diskName = rawName;
  TDirEntry* dir = burner_.AddFoundDirectory(parent, std::move(folder));
  if (!dir) {
    warn_("could not add folder " + path);
    return true;
  }
  // Enter refuses a folder that is already on the current path. The folder entry was added just
  // before, so such a folder stays empty.
  if (!path_.Enter(st)) {
    warn_("skipped " + path + " (a link back into itself)");
    return true;
  }
  const bool ok = AddFolderContents(dir, path, error);
  path_.Leave(st);
  return ok;
}

bool SourceTreeWalker::AddFolderContents(TDirEntry* dir, const std::string& path, std::string* error) {
  DIR* d = ::opendir(path.c_str());
  if (!d) {
    if (error) *error = "cannot read folder " + path + ": " + std::strerror(errno);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  ::closedir(d);
  // readdir order depends on the file system, so sorting gives the same order for the same source.
  if (burner_.Reproducible) std::sort(names.begin(), names.end());
  const std::string prefix = path.back() == '/' ? path : path + "/";
  for (const std::string& n : names) {
    const std::string child = prefix + n;
    struct stat st {};
    const int found = burner_.RockRidge ? ::lstat(child.c_str(), &st) : ::stat(child.c_str(), &st);
    if (found != 0) {
      // A dangling link, or a file removed since the folder was listed.
      unreadable_.push_back({child, SourceErrorReason(errno)});
      continue;
    }
    // The first hard error stops the remaining names here and, through AddEntry, in every folder
    // above.
    if (!AddEntry(dir, child, n, st, error)) return false;
  }
  return true;
}

}  // namespace qvr::data
