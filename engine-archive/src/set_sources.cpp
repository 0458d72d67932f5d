/*
 * Turns the paths a user names into the folder and file lists of a set, each path landing at the
 * root of the discs under its base name. CollectSources clears the output, checks each path and
 * its root name, and hands folders to Walk, which appends to that same SetSources depth first in
 * name order. Unreadable or special entries are only warned about inside a folder, but fail the
 * whole call at the root.
 */
#include "qvr/archive/set_sources.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "qvr/archive/manifest.h"

namespace qvr::archive {

namespace {

// Trailing slashes go first, so "a/b/" gives "b"; a path of only slashes comes out empty, which
// CollectSources refuses.
std::string BaseName(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

class Walk {
 public:
  Walk(SetSources& out, const Warn& warn) : out_(out), warn_(warn) {}

  bool Folder(const std::string& source, const std::string& path, std::string* error) {
    DIR* dir = ::opendir(source.c_str());
    if (!dir) {
      if (error) *error = "cannot read " + source + ": " + std::strerror(errno);
      return false;
    }
    std::vector<std::string> names;
    while (const dirent* d = ::readdir(dir)) {
      const std::string name = d->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    // Name order: the same tree plans the same way on every run.
    std::sort(names.begin(), names.end());
    // The folder is listed before its contents, so a parent always precedes its children in
    // folders.
    out_.folders.push_back(path);
    for (const std::string& name : names) {
      const std::string child = source + "/" + name;
      struct stat st {};
      // lstat, not stat: a symbolic link is neither folder nor regular file here, so it is skipped
      // with a warning rather than followed.
      if (::lstat(child.c_str(), &st) != 0) {
        warn_("skipped " + child + ": " + std::strerror(errno));
        continue;
      }
      if (S_ISDIR(st.st_mode)) {
        // A failure deep down ends the whole walk, with error naming the folder that could not be
        // read.
        if (!Folder(child, path + "/" + name, error)) return false;
      } else if (S_ISREG(st.st_mode)) {
        out_.files.push_back({path + "/" + name, child, static_cast<uint64_t>(st.st_size), st.st_mtime, 0, 0});
      } else {
        warn_("skipped " + child + " (not a regular file)");
      }
    }
    return true;
  }

 private:
  SetSources& out_;
  const Warn& warn_;
};

}  // namespace

bool CollectSources(const std::vector<std::string>& paths, SetSources& out, std::string* error, const Warn& warn) {
  out = {};
  std::set<std::string> roots;
  Walk walk(out, warn);
  for (const std::string& p : paths) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
      if (error) *error = "cannot add " + p + ": " + std::strerror(errno);
      return false;
    }
    std::string name = BaseName(p);
    // These name no entry of their own, so the last part of the resolved path is used instead; if
    // realpath fails the name is kept as it is.
    if (name == "." || name == ".." || name == "/") {
      char* real = ::realpath(p.c_str(), nullptr);
      name = real ? BaseName(real) : name;
      std::free(real);
    }
    // A root name may appear once and never as one of the set's list names, since both would land
    // in the same place on the discs.
    if (name.empty() || name == "/" || IsSetListName(name) || !roots.insert(name).second) {
      if (error)
        *error = "cannot add " + p + ": the name \"" + name + "\" is taken at the root of the discs" +
                 (IsSetListName(name) ? " by the set's own lists" : " by another path");
      return false;
    }
    if (S_ISDIR(st.st_mode)) {
      if (!walk.Folder(p, name, error)) return false;
    } else if (S_ISREG(st.st_mode)) {
      out.files.push_back({name, p, static_cast<uint64_t>(st.st_size), st.st_mtime, 0, 0});
    } else {
      // Unlike inside a folder, a special file named directly fails the call.
      if (error) *error = "cannot add " + p + ": not a regular file or folder";
      return false;
    }
  }
  return true;
}

}  // namespace qvr::archive
