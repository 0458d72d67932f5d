/*
 * TDiscBurner's compilation and write side: it holds the image tree, volume label, boot image and
 * cache size, lays out the image and streams it to a sink, an image file here or a drive from the
 * drive side. PrepareImage records the layout together with the options it was made with, and
 * StartBurn refuses when the options have changed since. RunJob builds a SlotRing, an
 * ImageProducer that fills it and a WriteJob that drains it into the sink; busy_ keeps the tree
 * and a new job away while one runs. The end of a job reaches OnWriteDone through Deliver, which
 * posts through the poster when one is given and drops the event once the burner is gone. Errors
 * gather in state_ and are taken, and cleared, by GetLastErrorCode.
 */
#include "qvr/data/disc_burner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "qvr/data/byte_fields.h"
#include "qvr/data/el_torito.h"
#include "qvr/data/image_file_sink.h"
#include "qvr/data/image_producer.h"
#include "qvr/data/iso_writer.h"
#include "qvr/data/sense_advice.h"
#include "qvr/data/sense_text.h"
#include "qvr/data/slot_ring.h"
#include "qvr/data/source_files.h"
#include "qvr/data/source_tree.h"
#include "qvr/data/text.h"
#include "qvr/data/write_job.h"

namespace qvr::data {

namespace {

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint32_t kMaxCacheMiB = 625;  // 10,000 slots

}  // namespace

// alive_ is shared so that posted events can hold a weak copy and find out whether the burner
// still exists.
TDiscBurner::TDiscBurner(Poster poster)
    : poster_(std::move(poster)),
      alive_(std::make_shared<std::atomic<bool>>(true)),
      device_(std::make_unique<TSCSIDevice>()) {
  device_->Version = Version();
}

// The alive flag falls first so pending posted events do nothing. The abort flag and the ring
// abort wake the producer and writer threads before ReleaseJob destroys them and the drive job is
// joined; the device is closed last, once no thread uses it.
TDiscBurner::~TDiscBurner() {
  alive_->store(false);
  abortFlag_.store(true);
  if (ring_) ring_->Abort();
  ReleaseJob();
  JoinDriveJob();
  CloseDevice(*device_);
}

// Truncates to 32 UTF-16 units, dropping a high surrogate left in unit 32 so no half pair remains:
// a 33-unit label whose 32nd unit is a high surrogate keeps 31. The UTF-8 form is rebuilt from the
// truncated text so both forms agree.
void TDiscBurner::SetVolumeID(std::string_view utf8) {
  volumeId16_ = Utf8ToUtf16(utf8);
  if (volumeId16_.size() > 32) {
    std::size_t n = 32;
    if (volumeId16_[n - 1] >= 0xD800 && volumeId16_[n - 1] < 0xDC00) --n;
    volumeId16_.resize(n);
  }
  volumeId_ = Utf16ToUtf8(volumeId16_);
}

// Rounds down to whole MiB.
uint32_t TDiscBurner::CacheSize() const { return static_cast<uint32_t>(cacheBytes_ / kMiB); }

void TDiscBurner::SetCacheSize(uint32_t mib) {
  // Multiplies in 64 bits so a large mib cannot overflow, then clamps between the ring's minimum
  // and 625 MiB.
  cacheBytes_ = std::clamp<uint64_t>(uint64_t{mib} * kMiB, SlotRing::kMinCacheBytes, kMaxCacheMiB * kMiB);
}

void TDiscBurner::SetBootImage(const std::string& path) {
  if (path.empty()) return;
  struct stat st {};
  // A missing, non-regular or wrongly sized file is ignored without a report, and any boot image
  // set before stays in force.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !IsBootImageSize(st.st_size)) return;
  bootImagePath_ = path;
  bootImageSize_ = static_cast<uint32_t>(st.st_size);
}

std::string TDiscBurner::Version() const { return std::string("Quorvella data engine ") + QVR_VERSION; }

bool TDiscBurner::BeginJob() {
  // Without a poster, OnWriteDone runs on the writer's thread, and ReleaseJob would destroy the
  // writer that is running it.
  if (writer_ && writer_->OnThisThread()) return false;  // not from inside OnWriteDone on the worker
  if (busy_.load()) return false;
  ReleaseJob();
  return true;
}

void TDiscBurner::ReleaseJob() {
  // The writer goes first, then the producer, then the ring: the writer was built on the ring and
  // the producer, and the producer on the ring.
  writer_.reset();
  producer_.reset();
  ring_.reset();
}

void TDiscBurner::WaitIdle() {
  if (writer_) writer_->Join();
}

void TDiscBurner::ClearAll() {
  // A running job is aborted and waited for before the tree it reads is cleared.
  if (busy_.load()) {
    Abort();
    WaitIdle();
  }
  tree_.ClearAll();
  bootImagePath_.clear();
  bootImageSize_ = 0;
  layout_ = ImageLayout{};
}

namespace {
// The source's own name for the Rock Ridge view when the compilation gave the
// item the shortened form of it; "" otherwise. Only the ISO 9660 and Joliet
// trees carry the short form, and a name the user chose stays as chosen.
std::string DiskNameBehind(std::string_view sourcePath, std::u16string_view onDisk, std::u16string_view given,
                           bool directory) {
  // Empty when the name was left as is or when the given name is not the shortened form of the
  // source's name. Otherwise the last component of the source path is returned, with trailing
  // slashes ignored: "/data/Report/" gives "Report", and a path without a slash is returned whole.
  if (onDisk == given || CompilationItemName(std::u16string(onDisk), directory) != given) return {};
  while (sourcePath.size() > 1 && sourcePath.back() == '/') sourcePath.remove_suffix(1);
  return std::string(sourcePath.substr(sourcePath.rfind('/') + 1));  // npos + 1 is 0
}
}  // namespace

AddResult TDiscBurner::AddFileTo(TDirEntry* dir, const std::string& sourcePath, std::u16string_view shortName,
                                 std::u16string_view longName) {
  std::optional<FindRecord> fd = FindSource(sourcePath);
  if (!fd || (fd->attributes & kAttrDirectory)) return {nullptr, AddStatus::NotFound};
  // Must run before fileName is overwritten, because DiskNameBehind compares the source's own name
  // with longName.
  fd->posix.diskName = DiskNameBehind(sourcePath, fd->fileName, longName, false);
  fd->fileName = std::u16string(longName);
  fd->alternateName = std::u16string(shortName);
  return AddFoundFile(dir, sourcePath, std::move(*fd));
}

AddResult TDiscBurner::AddFoundFile(TDirEntry* dir, const std::string& sourcePath, FindRecord fd) {
  if (busy_.load()) return {nullptr, AddStatus::Refused};
  if (!dir) return {nullptr, AddStatus::NoDirectory};
  if (fd.attributes & kAttrDirectory) return {nullptr, AddStatus::NotFound};
  return tree_.AddEntry(dir, fd, true, 0, &sourcePath);
}

AddResult TDiscBurner::AddFile(std::u16string_view imagePath, const std::string& sourcePath,
                               std::u16string_view shortName, std::u16string_view longName) {
  // A trailing backslash is dropped, except from a path that is only "\".
  if (imagePath.size() > 1 && imagePath.back() == u'\\') imagePath.remove_suffix(1);
  TDirEntry* dir = tree_.FindDirectory(imagePath);
  // The source is checked before the directory, so a missing source reports NotFound even when the
  // directory is missing too.
  if (!FindSource(sourcePath)) return {nullptr, AddStatus::NotFound};
  if (!dir) return {nullptr, AddStatus::NoDirectory};
  return AddFileTo(dir, sourcePath, shortName, longName);
}

TDirEntry* TDiscBurner::AddDirectoryTo(TDirEntry* parent, std::u16string_view name, std::string_view sourcePath) {
  FindRecord fd;
  fd.attributes = kAttrDirectory;
  fd.lastWriteTime = std::time(nullptr);
  if (!sourcePath.empty()) {
    std::string_view base = sourcePath;
    while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
    // Only the last path component is compared; DiskNameBehind strips the trailing slashes of
    // sourcePath again itself.
    fd.posix.diskName = DiskNameBehind(sourcePath, Utf8ToUtf16(base.substr(base.rfind('/') + 1)), name, true);
  }
  fd.fileName = std::u16string(name);
  return AddFoundDirectory(parent, std::move(fd));
}

TDirEntry* TDiscBurner::AddFoundDirectory(TDirEntry* parent, FindRecord fd) {
  if (!parent || busy_.load()) return nullptr;
  fd.attributes |= kAttrDirectory;
  // The alternate name is the first 11 UTF-16 units of the name.
  fd.alternateName = fd.fileName.substr(0, 11);
  return tree_.AddDirectoryEntry(parent, fd);
}

TDirEntry* TDiscBurner::AddDirectory(std::u16string_view imagePath, std::u16string_view name) {
  return AddDirectoryTo(tree_.FindDirectory(imagePath), name);
}

std::u16string TDiscBurner::GetFileName(int index) const {
  // An index out of range yields an empty name.
  if (index < 0 || index >= GetFileCount()) return {};
  return tree_.Files()[static_cast<std::size_t>(index)]->LongName;
}

int64_t TDiscBurner::ReproducibleTime() const {
  if (!Reproducible) return 0;
  if (SourceDateEpoch > 0) return SourceDateEpoch;
  // Without SOURCE_DATE_EPOCH the newest file time is used, at least 1, which keeps it apart from
  // the 0 returned when reproducible builds are off.
  int64_t newest = 1;
  for (const auto& e : tree_.Files()) newest = std::max(newest, e->ModifySeconds);
  return newest;
}

// A snapshot of the public switches; PrepareImage stores one, and StartBurn and BurnImageTree
// compare it with a fresh one.
ImageOptions TDiscBurner::Options() const {
  ImageOptions o;
  o.joliet = JolietFileSystem;
  o.iso1999 = ISO9660v1999FS;
  o.udf = UDFBridge;
  o.rockRidge = RockRidge;
  o.fixedTime = ReproducibleTime();
  o.volumeId = volumeId_;
  o.volumeId16 = volumeId16_;
  o.bootImagePath = bootImagePath_;
  o.bootImageSize = bootImageSize_;
  return o;
}

uint32_t TDiscBurner::PrepareImage() {
  // 0 means nothing was prepared because a job is running.
  if (busy_.load()) return 0;
  state_.SetStatus(TComponentStatus::Preparing);
  const uint32_t size = PrepareLayout(tree_, Options(), udf_, layout_);
  state_.totalSectors.store(layout_.TotalSectors);
  tree_.Prepared = true;
  preparedOptions_ = Options();
  state_.SetStatus(TComponentStatus::Idle);
  return size;
}

// Compares device and inode, so another spelling of the same path or a hard link still matches.
// The returned pointer refers to the stored source string.
const std::string* TDiscBurner::SourceAt(const std::string& path) const {
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return nullptr;
  auto same = [&target](const std::string& source) {
    struct stat st {};
    return !source.empty() && ::stat(source.c_str(), &st) == 0 && st.st_dev == target.st_dev &&
           st.st_ino == target.st_ino;
  };
  if (same(bootImagePath_)) return &bootImagePath_;
  // Only a source of the same size can be the same file.
  for (const auto& e : tree_.Files())
    if (e->Size == static_cast<uint64_t>(target.st_size) && same(e->SourcePath)) return &e->SourcePath;
  return nullptr;
}

bool TDiscBurner::SaveImageFile(const std::string& fileName) {
  if (!tree_.Prepared) {
    state_.SetError(DataNotPrepared);
    return false;
  }
  if (busy_.load()) return false;
  if (const std::string* source = SourceAt(fileName)) {
    // A second build into the source folder would embed the previous image.
    state_.SetError(ErrorCreatingFile, fileName, "it is one of the image's own sources (" + *source + ")");
    return false;
  }
  auto sink = std::make_unique<ImageFileSink>(state_);
  if (!sink->Create(fileName)) return false;
  // A standalone image file puts every session and volume offset at zero.
  return StartBurn({std::move(sink), 0, 0, 0, 0, 16});
}

// Fixes the session start, volume base and UDF session offset for this target, writes the header
// into the plan and clears digests so the new run fills them. The start lambda captures plan by
// reference, which holds because RunJob calls it before returning.
bool TDiscBurner::StartBurn(BurnTarget target) {
  // An image whose options changed after PrepareImage would not match its layout.
  if (!tree_.Prepared || !(preparedOptions_ == Options())) {
    state_.SetError(DataNotPrepared);
    return false;
  }
  if (!BeginJob()) return false;
  layout_.SessionStart = target.sessionStart;
  layout_.VolumeBase = target.volumeBase;
  const ImageOptions options = Options();
  udf_.SetSessionOffset(target.udfSessionOffset);
  TreeStreamPlan plan;
  plan.tree = &tree_;
  plan.layout = &layout_;
  plan.header = WriteHeader(tree_, options, layout_, udf_);
  plan.udf = options.udf ? &udf_ : nullptr;
  plan.bootImagePath = options.bootImagePath;
  plan.bootImageSize = options.bootImageSize;
  plan.digests = DigestWhileWriting;
  plan.goOnPastFailedFiles = target.goOnPastFailedFiles;
  // Digests of an earlier burn (or verification) describe sources that may have changed since.
  for (const auto& e : tree_.Files())
    if (!e->ExtentIsAbsolute) e->Digest.clear();
  state_.totalSectors.store(layout_.TotalSectors);
  return RunJob(std::move(target.sink), target.firstLba, target.slotsPerWrite,
                [&plan](ImageProducer& producer) { producer.StartTree(std::move(plan)); });
}

bool TDiscBurner::ImageFileUsable(const std::string& fileName, uint64_t* size) {
  struct stat st {};
  // A directory is reported with the text for EISDIR, and a stat failure with the text for its
  // errno.
  const int error = ::stat(fileName.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  const char* problem = error                  ? std::strerror(error)
                        : !S_ISREG(st.st_mode) ? "not a regular file"
                        : st.st_size == 0      ? "the file is empty"
                                               : nullptr;
  if (problem) {
    state_.SetError(ErrorOpeningFile, fileName, problem);
    return false;
  }
  if (size) *size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool TDiscBurner::StartImageFileBurn(const std::string& fileName, std::unique_ptr<ImageSink> sink,
                                     uint32_t slotsPerWrite) {
  if (!BeginJob()) return false;
  uint64_t size = 0;
  // BeginJob runs first, so the previous job's objects are already released when this check fails.
  if (!ImageFileUsable(fileName, &size)) return false;
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    state_.SetError(ErrorOpeningFile, fileName, std::strerror(errno));
    return false;
  }
  state_.totalSectors.store(static_cast<uint32_t>(SectorsFor(size)));
  return RunJob(std::move(sink), 0, slotsPerWrite,
                [fd, size, fileName](ImageProducer& producer) { producer.StartImageFile(fd, size, fileName); });
}

// Resets the progress counters, builds ring and producer and starts the producer. When the ring
// never becomes ready, the producer is joined, the sink dropped, the status set to Aborted after
// an abort and Idle otherwise, and the job reported as failed with this as sender.
bool TDiscBurner::RunJob(std::unique_ptr<ImageSink> sink, uint32_t firstLba, uint32_t slotsPerWrite,
                         const std::function<void(ImageProducer&)>& start) {
  busy_.store(true);
  state_.TakeError(nullptr);
  state_.ClearFailedFiles();
  lastWriteComplete_.store(false);
  jobActivity_ = TComponentStatus::Writing;
  state_.dataSectors.store(0);
  state_.writtenSectors.store(0);
  state_.cachingFileIndex.store(0);
  state_.writingFileIndex.store(0);
  ring_ = std::make_unique<SlotRing>(SlotRing::SlotLimitFor(cacheBytes_));
  producer_ = std::make_unique<ImageProducer>(*ring_, state_);
  start(*producer_);
  if (!ring_->WaitReady()) {
    producer_->Join();
    sink.reset();  // a partly written image file is removed
    state_.SetStatus(state_.Error() == OperationAborted ? TComponentStatus::Aborted : TComponentStatus::Idle);
    busy_.store(false);
    ReportWriteDone(this, true);
    return false;
  }
  writer_ = std::make_unique<WriteJob>(*ring_, *producer_, std::move(sink), state_, firstLba, [this](bool failed) {
    // Only a write without failure counts as complete; a complete write still reports failure when
    // any source file was not written.
    lastWriteComplete_.store(!failed);
    if (!failed) failed = ReportFailedFiles();
    // busy_ is cleared before OnWriteDone is reported, so its handler already sees the job as
    // finished.
    busy_.store(false);
    ReportWriteDone(writer_.get(), failed);
  }, slotsPerWrite);
  state_.SetStatus(TComponentStatus::Writing);  // at once, so a poll right after the start sees it
  producer_->WritingStarted();
  writer_->Start();
  return true;
}

bool TDiscBurner::ReportFailedFiles() {
  const std::vector<SourceProblem> failed = state_.FailedFiles();
  if (failed.empty()) return false;
  const std::size_t n = failed.size();
  // Names the first failure and counts all: three failures give "<reason>; 3 files were not
  // written".
  state_.SetError(ErrorOpeningFile, failed.front().path,
                  failed.front().reason + "; " + std::to_string(n) + (n == 1 ? " file was" : " files were") +
                      " not written");
  return true;
}

// With a poster the event runs later with this as sender, and only while the alive token still
// says true; without one it runs at once on the calling thread with workerSender.
void TDiscBurner::Deliver(std::function<void(const void* sender)> event, const void* workerSender) {
  if (poster_) {
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    poster_([this, alive, event = std::move(event)] {
      const auto token = alive.lock();
      if (token && token->load()) event(this);
    });
  } else {
    event(workerSender);
  }
}

void TDiscBurner::ReportWriteDone(const void* workerSender, bool failed) {
  if (!OnWriteDone) return;
  Deliver([this, failed](const void* sender) {
    // Checked again when the event runs, since the handler may have been cleared after it was
    // posted.
    if (OnWriteDone) OnWriteDone(sender, 0, failed);
  }, workerSender);
}

void TDiscBurner::Abort() {
  state_.SetError(OperationAborted);
  state_.SetStatus(TComponentStatus::Aborted);
  abortFlag_.store(true);
  if (ring_) ring_->Abort();
}

uint32_t TDiscBurner::GetLastErrorCode() {
  // Job errors are taken first; only when there is none is the device's last sense consumed, so
  // each is reported once. Codes above OperationAborted and up to 0xFFFF are treated as sense
  // codes and get a sentence and a sense text.
  const auto during = static_cast<TComponentStatus>(state_.ErrorStatus());
  uint32_t code = state_.TakeError(&lastErrorSubject_, &lastErrorReason_);
  const bool fromJob = code != 0;
  if (!fromJob) {
    lastErrorSubject_.clear();
    lastErrorReason_.clear();
    code = device_->LastSense.exchange(0);
  }
  lastErrorSentence_.clear();
  lastErrorSense_.clear();
  if (code > OperationAborted && code <= 0xFFFF) {
    // An error set while the drive was busy says what it was doing; a sense
    // picked up afterwards belongs to the job that ran last.
    const bool busyThen = fromJob && during != TComponentStatus::Idle && during != TComponentStatus::Aborted;
    const auto sense = static_cast<uint16_t>(code);
    lastErrorSentence_ =
        SenseSentence(sense, busyThen ? during : jobActivity_, jobMedium_ ? jobMedium_ : device_->MediaType);
    lastErrorSense_ = SenseCodeText(sense);
  }
  return code;
}

std::string TDiscBurner::GetErrorText() {
  uint32_t code = 0;
  return GetErrorText(code);
}

// Consumes the error, so a second call reports whatever is left after it.
std::string TDiscBurner::GetErrorText(uint32_t& code) {
  code = GetLastErrorCode();
  const std::string text = EngineErrorText(code, lastErrorSubject_);
  return lastErrorReason_.empty() ? text : text + ": " + lastErrorReason_;
}

// Bytes held in the ring, slots times slot size, or 0 with no job.
uint32_t TDiscBurner::GetCacheFill() const { return ring_ ? ring_->SlotCount() * SlotRing::kSlotBytes : 0; }

}  // namespace qvr::data
