#pragma once
// The source files a data burn or image build leaves out, each with the
// system's reason, so the user is asked before anything is written and told
// at the end how many files are missing from the disc and which.

#include <QString>
#include <QStringList>
#include <vector>

namespace qvr::app {

class TJobHost;

struct TLeftOutFile {
  QString Path;
  QString Reason;  // the system's words: "Permission denied", "No such file or directory", ...
};

class TLeftOutFiles {
 public:
  void Clear() { files_.clear(); }
  void Add(QString path, QString reason) { files_.push_back({std::move(path), std::move(reason)}); }
  bool Empty() const { return files_.empty(); }
  int Count() const { return static_cast<int>(files_.size()); }
  const std::vector<TLeftOutFile>& Files() const { return files_; }

  // One log line per file: "Cannot read "PATH": REASON" (HTML-escaped).
  QStringList LogLines(TJobHost& texts) const;
  // The question asked before writing: the files with their reasons (at most
  // `shown` of them, then how many more) and whether to go on without them.
  QString Question(TJobHost& texts, int shown = 15) const;

 private:
  std::vector<TLeftOutFile> files_;
};

}  // namespace qvr::app
