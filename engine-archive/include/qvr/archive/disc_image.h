#pragma once
// One disc of an archive set as an image: its folders and files in the data
// engine's tree (Rock Ridge and Joliet), the two lists at its root and the
// volume label. The lists' text depends on the digests of every file, which
// are taken from the image itself as it streams to the drive: the lists are
// added last, so their data comes after every file's, and the sink that sees
// the image on its way fills them in. The sources are read once, by the image
// producer.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qvr/archive/manifest.h"
#include "qvr/archive/set_plan.h"
#include "qvr/data/disc_burner.h"
#include "qvr/data/image_sink.h"

namespace qvr::archive {

class DiscImage {
 public:
  // disc is 1-based; date is what the lists name; parts of split files are
  // copied into workFolder while the disc is made.
  DiscImage(const SetPlan& plan, int disc, int64_t date, std::string workFolder);
  ~DiscImage();
  DiscImage(const DiscImage&) = delete;
  DiscImage& operator=(const DiscImage&) = delete;

  // Fills burner's tree (ClearAll first) and prepares the image. False when a
  // source is gone or changed since planning, or a name cannot be placed;
  // error says which.
  bool Compose(data::TDiscBurner& burner, std::string* error);
  // Sectors the prepared image takes.
  uint32_t Sectors() const { return sectors_; }
  const std::string& Label() const { return label_; }

  // Wraps the drive's sink (TDiscBurner::WrapDriveSink): takes the files'
  // digests from the image and writes the lists' text in place.
  std::unique_ptr<data::ImageSink> Wrap(std::unique_ptr<data::ImageSink> drive);
  // After the image went past: each planned file's digest (plan index, SHA-256);
  // empty until every file did.
  std::vector<std::pair<uint32_t, std::string>> Digests() const;
  // The manifest as written (digests filled in once the image went past).
  Manifest Lists() const;

 private:
  struct Span;
  class FillingSink;
  friend class FillingSink;
  bool StagePart(const SourceFile& f, std::string& staged, std::string* error);
  bool WriteListPlaceholders(std::string* error);

  const SetPlan& plan_;
  const int disc_;
  const int64_t date_;
  const std::string work_;
  std::string label_;
  std::vector<std::string> staged_;  // files made in the work folder, removed at the end
  std::vector<data::TFileEntry*> entries_;  // per planned file of this disc, in plan order
  data::TFileEntry* lists_[2] = {nullptr, nullptr};
  uint32_t fileDataStart_ = 0, sectors_ = 0;
  mutable std::mutex m_;
  std::vector<std::string> digests_;  // per planned file; filled by the sink
  bool complete_ = false;
};

}  // namespace qvr::archive
