/*
 * Fills a SlotRing from its own thread, either from a planned tree by walking layout.regions or
 * from a whole image file. Room and Advance hand out space from runs of up to 16 ring slots, and
 * each slot is published as soon as it is full, tagged with fileIndex_. Source files are read
 * through SourceReader, which fills holes with zeros without reading them. A source that is
 * missing, changed or failing either ends the job or, once writing has started and the plan allows
 * it, is recorded and replaced by zeros so later sectors keep their places. Fail aborts the ring,
 * and success closes it.
 */
#include "qvr/data/image_producer.h"

#include "qvr/data/md5_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "qvr/data/byte_fields.h"
#include "qvr/data/source_check.h"

namespace qvr::data {

namespace {

constexpr uint32_t kSlot = SlotRing::kSlotBytes;
constexpr uint32_t kRunSlots = 16;  // up to 1 MiB read per call

// Reads a source file front to back. Holes of sparse files are filled with
// zeros without reading them.
class SourceReader {
 public:
  // Only sources of 1 MiB or more look for holes. holeFrom_ starts at 0, so the first Read calls
  // FindData at once.
  SourceReader(int fd, uint64_t size) : fd_(fd), size_(size), sparseAware_(size >= (1u << 20)) {}

  // Fills n bytes from the current position. False on a read error (errno
  // set) or when the file ends before its recorded size (shrank() true).
  bool Read(uint8_t* buffer, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
      // On reaching the end of a data run, the next run is found. If lseek fails for a reason
      // other than ENXIO, the rest of the file is read plainly.
      if (sparseAware_ && offset_ >= holeFrom_ && !FindData()) sparseAware_ = false;
      std::size_t step = n - done;
      // Inside a hole, zeros are written up to the next data without any read.
      if (sparseAware_ && offset_ < dataFrom_) {
        step = static_cast<std::size_t>(std::min<uint64_t>(step, dataFrom_ - offset_));
        std::memset(buffer + done, 0, step);
      } else {
        // A read is cut at the next hole so the hole's bytes are never read.
        if (sparseAware_) step = static_cast<std::size_t>(std::min<uint64_t>(step, holeFrom_ - offset_));
        const ssize_t got = ::pread(fd_, buffer + done, step, static_cast<off_t>(offset_));
        if (got < 0) {
          if (errno == EINTR) continue;
          return false;
        }
        if (got == 0) {  // the file ended before its recorded size
          shrank_ = true;
          return false;
        }
        step = static_cast<std::size_t>(got);
      }
      done += step;
      offset_ += step;
    }
    return true;
  }

 public:
  bool shrank() const { return shrank_; }

 private:
  // ENXIO means no data lies past the offset, so everything up to the recorded size counts as a
  // hole. For example, a 2 MiB file that is all hole gives dataFrom_ = 2 MiB, and a 2 MiB Read is
  // all memset.
  bool FindData() {
    off_t data = ::lseek(fd_, static_cast<off_t>(offset_), SEEK_DATA);
    if (data < 0) {
      if (errno != ENXIO) return false;
      data = static_cast<off_t>(std::max(size_, offset_));
    }
    off_t hole = ::lseek(fd_, data, SEEK_HOLE);
    if (hole < 0) hole = static_cast<off_t>(std::max(size_, offset_) + 1);
    dataFrom_ = static_cast<uint64_t>(data);
    // holeFrom_ is kept past dataFrom_, so a data run is never empty and the read loop always
    // advances.
    holeFrom_ = std::max(static_cast<uint64_t>(hole), dataFrom_ + 1);
    return true;
  }

  int fd_;
  uint64_t size_;
  bool sparseAware_;
  uint64_t offset_ = 0, dataFrom_ = 0, holeFrom_ = 0;
  bool shrank_ = false;
};

// Why a source cannot be used as it was added; empty when it can.
std::string SourceChange(const struct stat& st, uint64_t size, const int64_t* sourceTime) {
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (static_cast<uint64_t>(st.st_size) != size)
    return "it changed size after it was added (" + std::to_string(size) + " bytes, now " +
           std::to_string(st.st_size) + ")";
  // The time is checked only when the entry has one, and only to the second.
  if (sourceTime && st.st_mtim.tv_sec != *sourceTime) return "it was modified after it was added";
  return {};
}

std::string ReadFailure(const SourceReader& reader, int error) {
  return reader.shrank() ? "it shrank while it was being read" : SourceErrorReason(error);
}

int OpenForReading(const std::string& path) {
  // O_NOATIME is refused with EPERM on files the caller doesn't own, so the open is retried
  // without it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd;
}

}  // namespace

ImageProducer::ImageProducer(SlotRing& ring, EngineState& state) : ring_(ring), state_(state) {}

// Abort comes before Join, so a thread still producing sees an aborted ring.
ImageProducer::~ImageProducer() {
  ring_.Abort();
  Join();
}

void ImageProducer::Join() {
  if (thread_.joinable()) thread_.join();
}

void ImageProducer::StartTree(TreeStreamPlan plan) {
  plan_ = std::move(plan);
  thread_ = std::thread([this] { RunTree(); });
}

void ImageProducer::StartImageFile(int fd, uint64_t size, std::string path) {
  thread_ = std::thread([this, fd, size, path = std::move(path)] { RunImageFile(fd, size, path); });
}

void ImageProducer::Fail(uint32_t code, const std::string& subject, const std::string& reason) {
  state_.SetError(code, subject, reason);
  ring_.Abort();
}

uint8_t* ImageProducer::Room(uint32_t& room) {
  if (!run_) {
    run_ = ring_.AcquireRun(kRunSlots, runSlots_);
    if (!run_) return nullptr;
    fill_ = 0;
    published_ = 0;
  }
  // The room left is the current run's bytes minus those filled. runSlots_ is whatever AcquireRun
  // granted, which may be fewer than 16.
  room = runSlots_ * kSlot - fill_;
  return run_ + fill_;
}

void ImageProducer::Advance(uint32_t bytes) {
  fill_ += bytes;
  // Every slot that is now completely filled is published. For example, a fill that reaches 2
  // slots plus 100 bytes publishes slots 0 and 1 and holds the third back. The run is dropped once
  // all of its slots are out.
  while (published_ < runSlots_ && fill_ >= (published_ + 1) * kSlot) {
    ring_.PublishSlot(kSlot, fileIndex_);
    ++published_;
  }
  if (published_ == runSlots_) run_ = nullptr;
}

bool ImageProducer::Copy(const uint8_t* data, std::size_t bytes) {
  while (bytes > 0) {
    uint32_t room = 0;
    uint8_t* p = Room(room);
    if (!p) return false;
    const auto n = static_cast<uint32_t>(std::min<std::size_t>(room, bytes));
    std::memcpy(p, data, n);
    data += n;
    bytes -= n;
    Advance(n);
  }
  return true;
}

bool ImageProducer::Zeros(uint64_t sectors) {
  uint64_t bytes = sectors * kSectorBytes;
  while (bytes > 0) {
    uint32_t room = 0;
    uint8_t* p = Room(room);
    if (!p) return false;
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(room, bytes));
    std::memset(p, 0, n);
    bytes -= n;
    Advance(n);
  }
  return true;
}

bool ImageProducer::SourceFailed(const std::string& path, const std::string& reason) {
  // A failure is fatal before writing has started or when the plan doesn't allow going on.
  // Otherwise the file is listed as failed and streaming continues.
  if (!plan_.goOnPastFailedFiles || !writingStarted_.load()) {
    Fail(ErrorOpeningFile, path, reason);
    return false;
  }
  state_.AddFailedFile(path, reason);
  return true;
}

bool ImageProducer::StreamFile(const std::string& path, uint64_t size, const int64_t* sourceTime, int32_t index,
                               std::string* digest) {
  // Each file, streamed or not, adds its sectors to dataSectors.
  state_.cachingFileIndex.store(index, std::memory_order_relaxed);
  const uint64_t sectors = SectorsFor(size);
  // An entry without a source path is written as zeros.
  if (path.empty()) return Zeros(sectors);
  // A source that cannot be streamed at all keeps its sectors, as zeros.
  const auto skipWhole = [&](const std::string& reason) {
    if (!SourceFailed(path, reason)) return false;
    state_.dataSectors.fetch_add(static_cast<uint32_t>(sectors), std::memory_order_relaxed);
    return Zeros(sectors);
  };
  const int fd = OpenForReading(path);
  if (fd < 0) return skipWhole(SourceErrorReason(errno));
  // A source that changed since the layout was made would not fit its
  // sectors: a shrunk file would leave zeros where its data should be.
  struct stat before {};
  std::string failure = ::fstat(fd, &before) != 0 ? std::strerror(errno) : SourceChange(before, size, sourceTime);
  if (!failure.empty()) {
    ::close(fd);
    return skipWhole(failure);
  }
  // Only large files get the sequential-read hint.
  if (size >= (1u << 20)) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  state_.dataSectors.fetch_add(static_cast<uint32_t>(sectors), std::memory_order_relaxed);
  SourceReader reader(fd, size);
  uint64_t remaining = size;  // bytes still to take from the file
  uint64_t padded = sectors * kSectorBytes;
  bool ok = true;
  TMD5Stream md5;
  while (padded > 0) {
    uint32_t room = 0;
    uint8_t* p = Room(room);
    if (!p) {
      ok = false;
      break;
    }
    const auto chunk = static_cast<uint32_t>(std::min<uint64_t>(room, padded));
    // At most the bytes still left in the file are read, and the rest of the chunk is padding. For
    // example, with a 4096-byte chunk and 3000 bytes left, 3000 are read and 1096 are zeroed.
    auto wanted = static_cast<std::size_t>(std::min<uint64_t>(chunk, remaining));
    // After a failure no more reads happen, and every later chunk is zeros.
    if (failure.empty() && !reader.Read(p, wanted)) {
      failure = ReadFailure(reader, errno);
      if (!SourceFailed(path, failure)) {
        ok = false;
        break;
      }
    }
    if (!failure.empty()) wanted = 0;  // the rest of a failed file is zeros
    std::memset(p + wanted, 0, chunk - wanted);  // the last sector is zero-padded
    // The digest covers only file bytes, never the padding.
    if (digest) md5.Write(p, wanted);
    remaining -= std::min<uint64_t>(remaining, chunk);
    padded -= chunk;
    fileIndex_ = index;  // a slot reports the last file whose data went into it
    Advance(chunk);
  }
  // Written to while it was read: the image may hold a mix of both versions.
  struct stat after {};
  // Any change to size or nanosecond mtime during the read counts as a failure, even though every
  // read succeeded.
  if (ok && failure.empty() &&
      (::fstat(fd, &after) != 0 || after.st_size != before.st_size ||
       after.st_mtim.tv_sec != before.st_mtim.tv_sec || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec)) {
    failure = "it changed while it was being read";
    ok = SourceFailed(path, failure);
  }
  ::close(fd);
  // A failed file has no digest: verification must not pass it.
  if (ok && digest && failure.empty()) *digest = md5.FinishText();
  return ok;
}

bool ImageProducer::UdfArea(uint32_t sectors) {
  // The generator restarts and emits the area in whole sectors, as many as the current run has
  // room for.
  plan_.udf->ResetGenerator();
  while (sectors > 0) {
    uint32_t room = 0;
    uint8_t* p = Room(room);
    if (!p) return false;
    const uint32_t n = std::min(room / kSectorBytes, sectors);
    plan_.udf->Generate(p, n);
    sectors -= n;
    Advance(n * kSectorBytes);
  }
  return true;
}

bool ImageProducer::Tail(uint32_t sectors) {
  if (!plan_.udf || sectors == 0) return Zeros(sectors);
  // With UDF, the last sector of the tail is the anchor for sector TotalSectors - 1, and
  // everything before it is zeros.
  if (!Zeros(sectors - 1)) return false;
  uint32_t room = 0;
  uint8_t* p = Room(room);
  if (!p) return false;
  plan_.udf->WriteAnchor(p, plan_.layout->TotalSectors - 1);
  Advance(kSectorBytes);
  return true;
}

void ImageProducer::RunTree() {
  const ImageLayout& layout = *plan_.layout;
  bool ok = true;
  for (const Region& region : layout.regions) {
    if (!ok) break;
    switch (region.kind) {
      case RegionKind::Header:
        ok = Copy(plan_.header.data(), plan_.header.size());
        // The header is freed once it is copied, since it is needed only once.
        std::vector<uint8_t>().swap(plan_.header);
        break;
      case RegionKind::BootImage:
        // The boot image has no recorded time, so it is checked by size alone, and its slots keep
        // the current fileIndex_.
        ok = StreamFile(plan_.bootImagePath, plan_.bootImageSize, nullptr, fileIndex_);
        break;
      case RegionKind::UdfArea:
        ok = UdfArea(region.sectors);
        break;
      case RegionKind::FileData:
        for (const auto& e : plan_.tree->Files()) {
          // Entries that take no file-data sectors are skipped, matching AssignFileExtents.
          if (!OccupiesFileData(*e)) continue;
          // An entry added without a time (0) is checked by its size alone.
          const int64_t* time = e->SourceTime != 0 ? &e->SourceTime : nullptr;
          if (!(ok = StreamFile(e->SourcePath, e->Size, time, e->Index, plan_.digests ? &e->Digest : nullptr))) break;
        }
        break;
      case RegionKind::Tail:
        ok = Tail(region.sectors);
        break;
    }
  }
  // On failure the ring was already aborted, either by Fail or before Room returned null, so it is
  // closed only on success.
  if (ok) ring_.Close();
}

// Each source chunk takes a single slot. The last slot is zero-filled to full size but published
// with only the bytes actually read.
void ImageProducer::RunImageFile(int fd, uint64_t size, const std::string& path) {
  SourceReader reader(fd, size);
  uint64_t remaining = size;
  bool ok = true;
  while (remaining > 0) {
    uint8_t* p = ring_.AcquireSlot();
    if (!p) {
      ok = false;
      break;
    }
    const auto piece = static_cast<std::size_t>(std::min<uint64_t>(kSlot, remaining));
    if (!reader.Read(p, piece)) {
      Fail(ErrorOpeningFile, path, ReadFailure(reader, errno));
      ok = false;
      break;
    }
    std::memset(p + piece, 0, kSlot - piece);
    ring_.PublishSlot(static_cast<uint32_t>(piece), 0);
    remaining -= piece;
  }
  ::close(fd);
  if (ok) ring_.Close();
}

}  // namespace qvr::data
