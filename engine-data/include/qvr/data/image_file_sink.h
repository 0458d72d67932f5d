#pragma once
// Writes the image into a file. Slots that are entirely zero are skipped with
// a seek, so padding and sparse sources stay holes in the image file.
//
// The image goes into a temporary file beside the target and replaces the
// target only once it is complete: a build that fails (disk full, a source
// that cannot be read, an abort) leaves an existing file of the same name as
// it was and nothing that looks like a good image.

#include <sys/types.h>

#include <string>
#include <thread>

#include "qvr/data/engine_state.h"
#include "qvr/data/image_sink.h"

namespace qvr::data {

class ImageFileSink final : public ImageSink {
 public:
  explicit ImageFileSink(EngineState& state) : state_(state) {}
  ~ImageFileSink() override;

  // Creates the temporary file; false with the engine error (the path as
  // given and the system's reason) when it cannot be, or when the target
  // exists and is not a regular file.
  bool Create(const std::string& path);
  // The file the image will replace (symbolic links resolved), identified so
  // that a build can refuse it as one of its own sources; 0/0 when the
  // target does not exist yet.
  dev_t TargetDevice() const { return targetDev_; }
  ino_t TargetInode() const { return targetIno_; }

  bool Write(const uint8_t* data, uint32_t bytes, uint32_t lba) override;
  bool Close(bool failed) override;

 private:
  bool Fail(int error);
  // The finished temporary file to the target's name; false with errno set.
  bool MoveIntoPlace();
  // Lets the kernel drop the cached pages of the image being replaced, on a
  // thread of its own; joined before the new image takes its place.
  void ReleaseOldPages();

  EngineState& state_;
  std::string path_;        // as the caller wrote it (for messages)
  std::string targetPath_;  // where the image goes in the end
  std::string tempPath_;
  int fd_ = -1;
  uint64_t position_ = 0;
  bool pendingHole_ = false;
  dev_t targetDev_ = 0;
  ino_t targetIno_ = 0;
  std::thread release_;
};

}  // namespace qvr::data
