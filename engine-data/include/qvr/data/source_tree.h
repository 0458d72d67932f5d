#pragma once
// Adds files and folders from disk to a burner's tree as the compilation
// would hand them over: names cut to 106 characters (a file keeps its
// extension), ";" written as "_", links back into a folder skipped. A name
// that exists already is skipped, unless it is an imported entry of an
// earlier session: the new file replaces it and a folder merges with it.
//
// A file that cannot be read (no permission, gone, an input/output error) is
// left out before anything is written and kept in Unreadable() with the
// system's reason (not warned about: the caller names them all at the end
// and says the disc is incomplete).
//
// With the burner's Rock Ridge on, a symbolic link inside a folder is kept as
// a link, names keep their bytes as on disk for the Rock Ridge view, and hard
// links of one file share its data in the image.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

#include "qvr/data/disc_burner.h"
#include "qvr/data/source_check.h"
#include "qvr/platform/folder_walk.h"

namespace qvr::data {

class SourceTreeWalker {
 public:
  using Warn = std::function<void(const std::string& text)>;
  SourceTreeWalker(TDiscBurner& burner, Warn warn) : burner_(burner), warn_(std::move(warn)) {}

  // False when path cannot be found, is neither a file nor a folder, or a
  // folder cannot be read; error then names the path as given and the
  // system's reason.
  bool AddPath(const std::string& path, std::string* error);
  // Leaves the file at path out wherever it is met (the image being built).
  void Exclude(const std::string& path);
  // The files left out because they cannot be read, in the order met.
  const std::vector<SourceProblem>& Unreadable() const { return unreadable_; }

 private:
  bool AddEntry(TDirEntry* parent, const std::string& path, const std::string& rawName, const struct stat& st,
                std::string* error);
  bool AddFolderContents(TDirEntry* dir, const std::string& path, std::string* error);
  // Lets a further hard link of a file share the data of the first one added.
  void ShareHardLink(TFileEntry& entry, const struct stat& st);

  TDiscBurner& burner_;
  Warn warn_;
  platform::FolderPathGuard path_;
  std::set<std::pair<dev_t, ino_t>> excluded_;
  std::map<std::pair<dev_t, ino_t>, TFileEntry*> hardLinks_;
  std::vector<SourceProblem> unreadable_;
};

// The compilation's name rule for one item name.
std::u16string CompilationItemName(std::u16string name, bool isFolder);

}  // namespace qvr::data
