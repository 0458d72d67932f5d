#pragma once
// The files an archive set is made of: every regular file below the paths
// the user named, each with the path it has on a disc (the named path's own
// name first, as a burn of the same paths lays them out), its size and its
// modification time. A file larger than a disc may travel as numbered parts,
// each a slice of the source.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvr::archive {

struct SourceFile {
  std::string path;    // on the disc, "/" between names: "photos/2020/a.jpg" (a part: "...a.jpg.part001")
  std::string source;  // the file on disk
  uint64_t size = 0;   // bytes on the disc (a part's own length)
  int64_t mtime = 0;   // seconds since 1970 UTC
  uint64_t offset = 0; // where a part starts in its source
  uint32_t part = 0;   // 1-based part number; 0: the whole file
};

struct SetSources {
  std::vector<SourceFile> files;
  std::vector<std::string> folders;  // every folder met, in walk order ("photos", "photos/2020")
};

using Warn = std::function<void(const std::string&)>;

// Walks paths (files or folders); symbolic links inside folders, devices and
// pipes are skipped with a warning. False when a path cannot be read, is not
// a file or folder, or two paths give the same name at the root; error names
// the path and the reason.
bool CollectSources(const std::vector<std::string>& paths, SetSources& out, std::string* error, const Warn& warn);

}  // namespace qvr::archive
