#pragma once
// Whether a source file can be read for a burn, and why not. The reason is
// the system's own ("Permission denied", "No such file or directory",
// "Input/output error"), so that a file left out is never blamed on "a name
// error or in use".

#include <string>

namespace qvr::data {

// A source that is not (or not wholly) on the disc, and why.
struct SourceProblem {
  std::string path;    // the source path as it was added
  std::string reason;  // "Permission denied", "it changed while it was being read", ...
  bool operator==(const SourceProblem&) const = default;
};

// Empty when the file at path can be opened and its first bytes read;
// otherwise the reason.
std::string SourceReadProblem(const std::string& path);

// The reason for a system error number, as the producer and SourceReadProblem word it.
std::string SourceErrorReason(int error);

}  // namespace qvr::data
