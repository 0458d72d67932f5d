/*
 * Builds the image of one disc of an archive set and fills in its lists while the image is
 * written. Compose loads the burner with the disc's folders and files, copying any file part into
 * the work folder. It then adds placeholder manifest and sums files last, so their data lies after
 * every file's. Wrap puts a FillingSink in front of the drive's sink; as sectors stream through,
 * it hashes each file's bytes and, on reaching the lists, swaps in their real texts. Digests
 * reports results only after a write closed without failure, with digests_ and complete_ guarded
 * by m_.
 */
#include "qvr/archive/disc_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include "qvr/archive/sha256.h"
#include "qvr/data/source_files.h"
#include "qvr/data/source_tree.h"
#include "qvr/data/text.h"

namespace qvr::archive {

namespace {

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A file made here carries the time its entry records: the image producer
// refuses a source whose time moved after it was added.
bool SetFileTime(const std::string& file, int64_t seconds, std::string* error) {
  // Access and modification times are both set to the given second.
  const struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  if (::utimensat(AT_FDCWD, file.c_str(), times, 0) == 0) return true;
  if (error) *error = "cannot set the time of " + file + ": " + std::strerror(errno);
  return false;
}

bool WriteWhole(const std::string& file, const std::string& text, std::string* error) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (out) return true;
  if (error) *error = "cannot write " + file + ": " + std::strerror(errno);
  return false;
}

}  // namespace

// A run of image bytes: a file's data (slot: its place among the disc's files)
// or one of the two lists (slot -1: manifest, -2: sums).
struct DiscImage::Span {
  uint64_t start = 0, size = 0;
  int slot = 0;
};

class DiscImage::FillingSink final : public data::ImageSink {
 public:
  // Spans are byte offsets in the image: the file-data area starts fileDataStart_ sectors in, and
  // each Extent counts from there. An entry at Extent 3 with fileDataStart_ 20 therefore starts at
  // byte 23 * kSectorBytes. Empty files get no span, and their digest, the SHA-256 of nothing, is
  // set here.
  FillingSink(DiscImage& image, std::unique_ptr<data::ImageSink> inner) : image_(image), inner_(std::move(inner)) {
    const uint64_t base = uint64_t{image_.fileDataStart_} * kSectorBytes;
    for (std::size_t i = 0; i < image_.entries_.size(); ++i)
      if (image_.entries_[i]->Size > 0)
        spans_.push_back({base + uint64_t{image_.entries_[i]->Extent} * kSectorBytes, image_.entries_[i]->Size,
                          static_cast<int>(i)});
    for (int k = 0; k < 2; ++k)
      if (image_.lists_[k]->Size > 0)
        spans_.push_back({base + uint64_t{image_.lists_[k]->Extent} * kSectorBytes, image_.lists_[k]->Size, -1 - k});
    std::sort(spans_.begin(), spans_.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    hashers_.resize(image_.entries_.size());
    // Reset under the lock that Lists and Digests also take.
    std::lock_guard lock(image_.m_);
    image_.digests_.assign(image_.entries_.size(), std::string());
    image_.complete_ = false;
    for (std::size_t i = 0; i < image_.entries_.size(); ++i)
      if (image_.entries_[i]->Size == 0) image_.digests_[i] = Sha256Hex("");
  }

  void Begin() override { inner_->Begin(); }

  bool Write(const uint8_t* data, uint32_t bytes, uint32_t lba) override {
    // The first sector written is taken as byte 0 of the image, and later positions are counted
    // from it.
    if (!based_) base_ = lba, based_ = true;
    const uint64_t at = uint64_t{lba - base_} * kSectorBytes, end = at + bytes;
    const uint8_t* out = data;
    // Scans from the first unfinished span up to the last one starting before this piece ends. A
    // 5000-byte span at byte 4096, written in 2048-byte pieces, takes 2048 bytes at 4096, 2048 at
    // 6144, and 904 at 8192, which finishes it.
    for (std::size_t i = next_; i < spans_.size() && spans_[i].start < end; ++i) {
      const Span& s = spans_[i];
      const uint64_t from = std::max(s.start, at), to = std::min(s.start + s.size, end);
      if (from < to) {
        if (s.slot >= 0) {
          hashers_[static_cast<std::size_t>(s.slot)].Write(data + (from - at), to - from);
        } else {
          // The lists follow every file, so each digest is known by now.
          if (!textsReady_ && !BuildTexts()) return false;
          // The caller's buffer is left untouched; the first list span in a piece copies it, and
          // the patched copy goes to the drive.
          if (out == data) {
            patched_.assign(data, data + bytes);
            out = patched_.data();
          }
          const std::string& text = texts_[-1 - s.slot];
          // from - s.start is how far into the list text this piece begins.
          std::memcpy(patched_.data() + (from - at), text.data() + (from - s.start), to - from);
        }
      }
      // A span that ends within this piece is finished and its digest is published. next_ moves
      // only past the leading span, so the scan still starts at the first unfinished one.
      if (s.start + s.size <= end) {
        if (s.slot >= 0) {
          std::lock_guard lock(image_.m_);
          image_.digests_[static_cast<std::size_t>(s.slot)] = hashers_[static_cast<std::size_t>(s.slot)].FinishHex();
        }
        if (i == next_) ++next_;
      }
    }
    return inner_->Write(out, bytes, lba);
  }

  // The disc counts as complete only if the drive closed without failure and the lists were filled
  // in; otherwise Digests keeps returning nothing.
  bool Close(bool failed) override {
    const bool closed = inner_->Close(failed);
    if (!failed && closed && textsReady_) {
      std::lock_guard lock(image_.m_);
      image_.complete_ = true;
    }
    return closed;
  }

 private:
  // Refuses while any file digest is still empty. It also refuses when a real text's length
  // differs from its placeholder's, since the text must fill exactly the bytes Compose laid out
  // for that list.
  bool BuildTexts() {
    const Manifest m = image_.Lists();
    for (const ManifestEntry& e : m.entries)
      if (e.sha256.empty()) return false;
    texts_[0] = FormatManifest(m);
    texts_[1] = FormatSums(m.entries);
    if (texts_[0].size() != image_.lists_[0]->Size || texts_[1].size() != image_.lists_[1]->Size) return false;
    textsReady_ = true;
    return true;
  }

  DiscImage& image_;
  std::unique_ptr<data::ImageSink> inner_;
  std::vector<Span> spans_;
  std::vector<Sha256> hashers_;
  // Index of the first span not yet finished.
  std::size_t next_ = 0;
  bool based_ = false;
  uint32_t base_ = 0;
  bool textsReady_ = false;
  std::string texts_[2];
  std::vector<uint8_t> patched_;
};

DiscImage::DiscImage(const SetPlan& plan, int disc, int64_t date, std::string workFolder)
    : plan_(plan), disc_(disc), date_(date), work_(std::move(workFolder)) {
  label_ = VolumeLabel(plan_.setName, disc_, static_cast<int>(plan_.discs.size()));
}

// Removes every staged copy and list file, including a partial copy left by a failed StagePart.
DiscImage::~DiscImage() {
  for (const std::string& f : staged_) ::unlink(f.c_str());
}

// Copies bytes offset..offset+size of the source into a file of its own in the work folder, then
// gives it the part's recorded time. Disc 2's third staged file, for path a/b.bin, becomes
// work/2-2-b.bin.
bool DiscImage::StagePart(const SourceFile& f, std::string& staged, std::string* error) {
  // Numbered: parts of two files of one name in different folders may share a disc.
  staged = work_ + "/" + std::to_string(disc_) + "-" + std::to_string(staged_.size()) + "-" + NameOf(f.path);
  const int in = ::open(f.source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    if (error) *error = "cannot read " + f.source + ": " + std::strerror(errno);
    return false;
  }
  const int out = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) {
    if (error) *error = "cannot write " + staged + ": " + std::strerror(errno);
    ::close(in);
    return false;
  }
  // Recorded before copying, so the destructor also removes a partial copy.
  staged_.push_back(staged);
  std::vector<char> buffer(1 << 20);
  uint64_t left = f.size;
  off_t at = static_cast<off_t>(f.offset);
  bool ok = true;
  while (ok && left > 0) {
    const ssize_t n = ::pread(in, buffer.data(), std::min<uint64_t>(left, buffer.size()), at);
    // A pread of 0 bytes means the source ended before the part did, and the copy stops.
    ok = n > 0 && ::write(out, buffer.data(), static_cast<std::size_t>(n)) == n;
    if (ok) left -= static_cast<uint64_t>(n), at += n;
  }
  // Kept before close can overwrite errno.
  const int savedErrno = errno;
  ::close(in);
  ok = ::close(out) == 0 && ok;
  if (!ok && error) *error = "cannot copy part " + std::to_string(f.part) + " of " + f.source + ": " +
                             (left > 0 && savedErrno == 0 ? "the file is shorter than planned" : std::strerror(savedErrno));
  return ok && SetFileTime(staged, f.mtime, error);
}

// Lists this disc's files in plan order, each with the digest gathered for it so far, or an empty
// one before any write.
Manifest DiscImage::Lists() const {
  Manifest m;
  m.setName = plan_.setName;
  m.disc = disc_;
  m.discs = static_cast<int>(plan_.discs.size());
  m.date = date_;
  const PlannedDisc& d = plan_.discs[static_cast<std::size_t>(disc_ - 1)];
  std::lock_guard lock(m_);
  for (std::size_t i = 0; i < d.files.size(); ++i) {
    const SourceFile& f = plan_.files[d.files[i]];
    m.entries.push_back({f.path, f.size, f.mtime, i < digests_.size() ? digests_[i] : std::string()});
  }
  return m;
}

// Writes the lists as they stand now, without digests, so Compose can lay out files for them;
// FillingSink later overwrites their bytes in the image. Both names go into staged_ before
// writing, and Compose relies on them being its last two entries.
bool DiscImage::WriteListPlaceholders(std::string* error) {
  const Manifest m = Lists();
  const std::string names[2] = {work_ + "/" + std::to_string(disc_) + "-" + kManifestName,
                                work_ + "/" + std::to_string(disc_) + "-" + kSumsName};
  const std::string texts[2] = {FormatManifest(m), FormatSums(m.entries)};
  for (int k = 0; k < 2; ++k) {
    staged_.push_back(names[k]);
    if (!WriteWhole(names[k], texts[k], error) || !SetFileTime(names[k], date_, error)) return false;
  }
  return true;
}

bool DiscImage::Compose(data::TDiscBurner& burner, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // Clears the burner and this object's state from any earlier Compose, so the disc can be
  // composed again.
  burner.ClearAll();
  burner.SetReplaceFile(false);
  burner.RockRidge = true;
  burner.JolietFileSystem = true;
  burner.UDFBridge = false;
  // The digests that matter are the lists' SHA-256, taken from the image.
  burner.DigestWhileWriting = false;
  burner.SetVolumeID(label_);
  {
    std::lock_guard lock(m_);
    digests_.clear();
    complete_ = false;
  }
  entries_.clear();

  std::map<std::string, data::TDirEntry*> folders{{"", burner.Tree().Root()}};
  // The folder at path, made (with its parents) when missing.
  std::function<data::TDirEntry*(const std::string&)> folder = [&](const std::string& path) -> data::TDirEntry* {
    if (auto it = folders.find(path); it != folders.end()) return it->second;
    data::TDirEntry* parent = folder(ParentOf(path));
    if (!parent) return nullptr;
    const std::string raw = NameOf(path);
    data::FindRecord fd;
    fd.fileName = data::CompilationItemName(data::Utf8ToUtf16(raw), true);
    fd.attributes = data::kAttrDirectory;
    fd.lastWriteTime = date_;
    fd.posix.mode = S_IFDIR | 0755;
    fd.posix.diskName = raw;
    data::TDirEntry* dir = burner.AddFoundDirectory(parent, std::move(fd));
    folders.emplace(path, dir);
    return dir;
  };
  const PlannedDisc& d = plan_.discs[static_cast<std::size_t>(disc_ - 1)];
  for (uint32_t f : d.folders)
    if (!folder(plan_.folders[f])) return fail("cannot place the folder " + plan_.folders[f] + " on the disc");
  for (uint32_t index : d.files) {
    const SourceFile& f = plan_.files[index];
    struct stat st {};
    if (::stat(f.source.c_str(), &st) != 0) return fail("cannot read " + f.source + ": " + std::strerror(errno));
    // A file with part 0 is added whole and must still have exactly its planned size. Any other
    // part only needs the source to reach offset + size, so offset 4 GiB with size 1 GiB needs at
    // least 5 GiB. A changed time is refused in both cases.
    const bool changed = f.part == 0 ? static_cast<uint64_t>(st.st_size) != f.size
                                     : static_cast<uint64_t>(st.st_size) < f.offset + f.size;
    if (!S_ISREG(st.st_mode) || changed || st.st_mtime != f.mtime)
      return fail(f.source + " changed since the set was planned");
    std::string source = f.source;
    if (f.part != 0) {
      // From here source names the staged copy, and its stat describes the entry.
      if (!StagePart(f, source, error)) return false;
      if (::stat(source.c_str(), &st) != 0) return fail("cannot read " + source + ": " + std::strerror(errno));
    }
    const std::string raw = NameOf(f.path);
    data::FindRecord fd = data::FindRecordOf(st, raw);
    fd.fileName = data::CompilationItemName(data::Utf8ToUtf16(raw), false);
    fd.lastWriteTime = f.mtime;
    fd.posix.diskName = raw;
    data::TDirEntry* dir = folder(ParentOf(f.path));
    const data::AddResult added = dir ? burner.AddFoundFile(dir, source, std::move(fd)) : data::AddResult{};
    if (!added || added.status != data::AddStatus::Added)
      return fail("cannot place " + f.path + " on the disc (another name differs from it only in case, or the "
                  "folder is full)");
    // entries_ follows d.files, so slot i in FillingSink is the disc's i-th file.
    entries_.push_back(added.entry);
  }
  // The lists come last, so their data follows every file's in the image.
  if (!WriteListPlaceholders(error)) return false;
  // WriteListPlaceholders pushed the two list files last.
  const std::size_t firstList = staged_.size() - 2;
  for (int k = 0; k < 2; ++k) {
    const std::string& staged = staged_[firstList + static_cast<std::size_t>(k)];
    struct stat st {};
    if (::stat(staged.c_str(), &st) != 0) return fail("cannot read " + staged + ": " + std::strerror(errno));
    const char* name = k == 0 ? kManifestName : kSumsName;
    data::FindRecord fd = data::FindRecordOf(st, name);
    fd.lastWriteTime = date_;
    fd.posix.mode = S_IFREG | 0444;
    const data::AddResult added = burner.AddFoundFile(burner.Tree().Root(), staged, std::move(fd));
    if (!added || added.status != data::AddStatus::Added) return fail(std::string("cannot place ") + name);
    lists_[k] = added.entry;
  }
  // The layout is fixed here, and FillingSink takes fileDataStart_ and each entry's Extent from
  // it.
  burner.PrepareImage();
  sectors_ = burner.GetImageSectors();
  fileDataStart_ = burner.Layout().FileDataStart;
  return true;
}

std::unique_ptr<data::ImageSink> DiscImage::Wrap(std::unique_ptr<data::ImageSink> drive) {
  return std::make_unique<FillingSink>(*this, std::move(drive));
}

// Pairs each file's plan index with its hex digest, the shape RecordWritten takes; the result is
// empty until a write has completed.
std::vector<std::pair<uint32_t, std::string>> DiscImage::Digests() const {
  std::lock_guard lock(m_);
  std::vector<std::pair<uint32_t, std::string>> out;
  if (!complete_) return out;
  const PlannedDisc& d = plan_.discs[static_cast<std::size_t>(disc_ - 1)];
  for (std::size_t i = 0; i < d.files.size() && i < digests_.size(); ++i) out.emplace_back(d.files[i], digests_[i]);
  return out;
}

}  // namespace qvr::archive
