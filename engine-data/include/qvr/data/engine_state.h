#pragma once
// What the engine's threads share with the component and the progress
// display: the status word, the counters (read without locks) and the engine
// error with the file it concerns.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "qvr/data/engine_status.h"
#include "qvr/data/source_check.h"

namespace qvr::data {

class EngineState {
 public:
  std::atomic<uint16_t> status{0};
  std::atomic<uint32_t> dataSectors{0};       // sectors of the files read so far
  std::atomic<int32_t> cachingFileIndex{0};   // Index of the file being read
  std::atomic<int32_t> writingFileIndex{0};   // file index of the slot last written
  std::atomic<uint32_t> writtenSectors{0};
  std::atomic<uint32_t> totalSectors{0};

  void SetStatus(TComponentStatus s) { status.store(static_cast<uint16_t>(s)); }

  // A source whose data could not (or not wholly) go into the image; the
  // job went on without it.
  void AddFailedFile(std::string path, std::string reason) {
    std::lock_guard lock(mutex_);
    failedFiles_.push_back({std::move(path), std::move(reason)});
  }
  std::vector<SourceProblem> FailedFiles() const {
    std::lock_guard lock(mutex_);
    return failedFiles_;
  }
  void ClearFailedFiles() {
    std::lock_guard lock(mutex_);
    failedFiles_.clear();
  }

  // reason: why the system refused (strerror text) or what changed; empty
  // when the code says it all.
  void SetError(uint32_t code, std::string subject = {}, std::string reason = {}) {
    std::lock_guard lock(mutex_);
    error_ = code;
    errorStatus_ = status.load();
    subject_ = std::move(subject);
    reason_ = std::move(reason);
  }
  // The status word at the time the pending error was set (writing,
  // closing, erasing, ...): what the drive was doing when it failed.
  uint16_t ErrorStatus() const {
    std::lock_guard lock(mutex_);
    return errorStatus_;
  }
  uint32_t Error() const {
    std::lock_guard lock(mutex_);
    return error_;
  }
  // Returns the error and clears it.
  uint32_t TakeError(std::string* subject, std::string* reason = nullptr) {
    std::lock_guard lock(mutex_);
    const uint32_t code = error_;
    if (subject) *subject = std::move(subject_);
    if (reason) *reason = std::move(reason_);
    error_ = 0;
    subject_.clear();
    reason_.clear();
    return code;
  }

 private:
  mutable std::mutex mutex_;
  uint32_t error_ = 0;
  uint16_t errorStatus_ = 0;
  std::string subject_;
  std::string reason_;
  std::vector<SourceProblem> failedFiles_;
};

}  // namespace qvr::data
