#include "qvr/archive/set_plan.h"

#include <algorithm>
#include <cctype>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "qvr/archive/manifest.h"

namespace qvr::archive {

namespace {

constexpr uint64_t kMaxExtentBytes = 0xFFFFF800;  // larger files take several directory records
// A record never straddles a sector, so a sector carries at least this many record bytes.
constexpr uint64_t kRecordSpan = kSectorBytes - 255;
// Descriptors and system area (16 + primary + Joliet + terminator), both root
// folders and the root's Rock Ridge signature in the continuation area.
constexpr uint32_t kFixedHeaderSectors = 16 + 3 + 2 + 1;
// The data engine starts file data at sector 150 at the earliest and ends an image on a multiple of 32.
constexpr uint32_t kMinimumHeader = 150;
constexpr uint32_t kImageRounding = 32;
// Sectors kept free beyond the estimate.
constexpr uint32_t kReserveSectors = 2;

uint32_t Sectors(uint64_t bytes) { return static_cast<uint32_t>((bytes + kSectorBytes - 1) / kSectorBytes); }
uint64_t Records(uint64_t size) { return size <= 0xFFFFFFFFull ? 1 : (size + kMaxExtentBytes - 1) / kMaxExtentBytes; }

std::string_view NameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Bytes of one entry's records: the ISO 9660 record (8.3 name with ";1" and
// the Rock Ridge PX, TF and NM entries) and the Joliet record (UTF-16 name).
// A Rock Ridge record longer than a record can be moves its name into the
// continuation area.
struct RecordBytes {
  uint64_t iso = 0, joliet = 0, continuation = 0;
};
RecordBytes EntryRecords(std::string_view name, uint64_t count) {
  RecordBytes r;
  const uint64_t iso = 34 + 14 + 44 + 26 + 5 + name.size() + 8;
  r.iso = count * std::min<uint64_t>(iso, 254);
  if (iso > 254) r.continuation = count * (iso - 254 + 28);
  r.joliet = count * (34 + 2 * std::min<uint64_t>(name.size(), 110));
  return r;
}

// The running footprint of one disc.
class DiscFootprint {
 public:
  explicit DiscFootprint(uint64_t headerBytes) : listBytes_(headerBytes) {}

  uint32_t Sectors() const {
    const uint32_t header = kFixedHeaderSectors + Spread(iso_) + Spread(joliet_) + 2 * folders_ +
                            archive::Sectors(cont_) + 4 * archive::Sectors(pathTable_ + 10);
    // The two lists are files of their own.
    const uint32_t total = std::max(header, kMinimumHeader) + data_ + archive::Sectors(listBytes_) + 2 + kReserveSectors;
    return (total + kImageRounding - 1) / kImageRounding * kImageRounding;
  }
  // The footprint with one more file, and with the folders it needs.
  void AddFile(const SourceFile& f) {
    data_ += archive::Sectors(f.size);
    Add(EntryRecords(NameOf(f.path), Records(f.size)));
    listBytes_ += EntryListBytes(f.path, f.size);
  }
  void AddFolder(std::string_view path) {
    ++folders_;
    Add(EntryRecords(NameOf(path), 1));
    // Its own "." and ".." records with Rock Ridge entries, in both trees.
    iso_ += 2 * (34 + 44 + 26 + 8);
    joliet_ += 2 * 34;
    // Path table records (ISO 8.3 name and Joliet UTF-16 name, either table counted at its largest).
    pathTable_ += 8 + 2 * std::min<uint64_t>(NameOf(path).size(), 110) + 2;
  }

 private:
  static uint32_t Spread(uint64_t bytes) { return static_cast<uint32_t>((bytes + kRecordSpan - 1) / kRecordSpan); }
  void Add(const RecordBytes& r) { iso_ += r.iso, joliet_ += r.joliet, cont_ += r.continuation; }

  uint32_t data_ = 0, folders_ = 0;
  uint64_t iso_ = 0, joliet_ = 0, cont_ = 0, pathTable_ = 0, listBytes_ = 0;
};

// Folder paths as numbers with their parents, so a disc's folders are a set of numbers.
class FolderIndex {
 public:
  explicit FolderIndex(std::vector<std::string>& folders) : folders_(folders) {
    for (uint32_t i = 0; i < folders_.size(); ++i) index_.emplace(folders_[i], i);
    parents_.resize(folders_.size());
    for (uint32_t i = 0; i < folders_.size(); ++i) parents_[i] = Of(Parent(folders_[i]));
  }
  static std::string_view Parent(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
  }
  // The folder's number, -1 for the root; a folder not seen yet is added.
  int32_t Of(std::string_view path) {
    if (path.empty()) return -1;
    auto it = index_.find(std::string(path));
    if (it != index_.end()) return static_cast<int32_t>(it->second);
    const int32_t parent = Of(Parent(path));
    const auto n = static_cast<uint32_t>(folders_.size());
    folders_.emplace_back(path);
    index_.emplace(std::string(path), n);
    parents_.push_back(parent);
    return static_cast<int32_t>(n);
  }
  int32_t ParentOf(int32_t folder) const { return parents_[static_cast<std::size_t>(folder)]; }
  const std::string& Path(int32_t folder) const { return folders_[static_cast<std::size_t>(folder)]; }

 private:
  std::vector<std::string>& folders_;
  std::unordered_map<std::string, uint32_t> index_;
  std::vector<int32_t> parents_;
};

struct OpenDisc {
  DiscFootprint footprint;
  std::unordered_set<int32_t> folders;
  PlannedDisc planned;
};

// The folders of folder's chain that disc lacks, innermost first.
void MissingFolders(const OpenDisc& disc, const FolderIndex& index, int32_t folder, std::vector<int32_t>& out) {
  out.clear();
  for (int32_t f = folder; f >= 0 && !disc.folders.count(f); f = index.ParentOf(f)) out.push_back(f);
}

// Largest free space of a range of discs, to find the first disc with room in log time.
class FreeTree {
 public:
  void Push(uint32_t free) {
    free_.push_back(free);
    if (free_.size() > size_) Rebuild();
    else Set(free_.size() - 1, free);
  }
  void Set(std::size_t i, uint32_t free) {
    free_[i] = free;
    std::size_t n = i + size_;
    tree_[n] = free;
    for (n /= 2; n >= 1; n /= 2) tree_[n] = std::max(tree_[2 * n], tree_[2 * n + 1]);
  }
  // First disc from `from` on with at least need free; -1 when none.
  long First(std::size_t from, uint32_t need) const {
    if (from >= free_.size()) return -1;
    return Search(1, 0, size_, from, need);
  }

 private:
  long Search(std::size_t node, std::size_t lo, std::size_t hi, std::size_t from, uint32_t need) const {
    if (hi <= from || tree_[node] < need) return -1;
    if (hi - lo == 1) return static_cast<long>(lo);
    const std::size_t mid = (lo + hi) / 2;
    const long left = Search(2 * node, lo, mid, from, need);
    return left >= 0 ? left : Search(2 * node + 1, mid, hi, from, need);
  }
  void Rebuild() {
    size_ = std::max<std::size_t>(1, size_ * 2);
    while (size_ < free_.size()) size_ *= 2;
    tree_.assign(2 * size_, 0);
    for (std::size_t i = 0; i < free_.size(); ++i) tree_[size_ + i] = free_[i];
    for (std::size_t n = size_ - 1; n >= 1; --n) tree_[n] = std::max(tree_[2 * n], tree_[2 * n + 1]);
  }
  std::vector<uint32_t> free_;
  std::vector<uint32_t> tree_;
  std::size_t size_ = 0;
};

// A disc holding nothing but this file in its folders.
DiscFootprint AloneOnDisc(const std::string& path, uint64_t size, const std::string& setName) {
  DiscFootprint disc(ListHeaderBytes(setName));
  for (std::string_view p = FolderIndex::Parent(path); !p.empty(); p = FolderIndex::Parent(p)) disc.AddFolder(p);
  disc.AddFile({path, {}, size, 0, 0, 0});
  return disc;
}

// Cuts files larger than a disc into parts; false with error when one is and splitting is off.
bool SplitLargeFiles(std::vector<SourceFile>& files, const PlanOptions& o, std::string* error) {
  std::vector<SourceFile> out;
  out.reserve(files.size());
  for (SourceFile& f : files) {
    if (AloneOnDisc(f.path, f.size, o.setName).Sectors() <= o.capacity) {
      out.push_back(std::move(f));
      continue;
    }
    const uint64_t part = LargestPart(f.path + ".part0000", o.setName, o.capacity);
    if (!o.allowSplit || part == 0) {
      if (error)
        *error = f.source + " is " + std::to_string(f.size) + " bytes; one disc holds at most " +
                 std::to_string(LargestPart(f.path, o.setName, o.capacity)) + " bytes of it";
      return false;
    }
    const uint64_t parts = (f.size + part - 1) / part;
    const int width = std::max<int>(3, static_cast<int>(std::to_string(parts).size()));
    for (uint64_t i = 0; i < parts; ++i) {
      std::string number = std::to_string(i + 1);
      number.insert(0, static_cast<std::size_t>(width) - number.size(), '0');
      SourceFile p = f;
      p.path = f.path + ".part" + number;
      p.offset = i * part;
      p.size = std::min(part, f.size - p.offset);
      p.part = static_cast<uint32_t>(i + 1);
      out.push_back(std::move(p));
    }
  }
  files = std::move(out);
  return true;
}

struct NamedMedium {
  const char* name;
  uint32_t sectors;
  bool listed;  // false: another name of a listed medium
};
constexpr NamedMedium kMedia[] = {
    {"cd-r", 359849, true},       {"dvd+r", 2295104, true},   {"dvd-r", 2295104, true},
    {"dvd", 2295104, false},      {"dvd+r-dl", 4173824, true}, {"bd-r", 12219392, true},
    {"bd-r25", 12219392, false},  {"bd-r50", 24438784, true},  {"bd-r100", 48878592, true}};

}  // namespace

std::vector<MediumSize> KnownMedia() {
  std::vector<MediumSize> out;
  for (const NamedMedium& m : kMedia)
    if (m.listed) out.push_back({m.name, m.sectors});
  return out;
}

std::optional<MediumSize> ParseMedium(const std::string& text) {
  std::string t;
  for (char c : text) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const NamedMedium& m : kMedia)
    if (t == m.name) return MediumSize{m.name, m.sectors};
  if (t.empty() || !std::isdigit(static_cast<unsigned char>(t[0]))) return std::nullopt;
  std::size_t used = 0;
  unsigned long long n = 0;
  try {
    n = std::stoull(t, &used);
  } catch (...) {
    return std::nullopt;
  }
  const std::string unit = t.substr(used);
  unsigned long long sectors;
  if (unit == "s") sectors = n;
  else if (unit == "k") sectors = (n << 10) / kSectorBytes;
  else if (unit == "m") sectors = (n << 20) / kSectorBytes;
  else if (unit == "g" && n < (1ull << 30)) sectors = (n << 30) / kSectorBytes;
  else if (unit.empty()) sectors = n / kSectorBytes;
  else return std::nullopt;
  if (sectors < 200 || sectors > 0xFFFFFFFFull) return std::nullopt;  // too small for even the file system
  return MediumSize{text, static_cast<uint32_t>(sectors)};
}

std::string MediumNames() { return "cd-r, dvd+r, dvd-r, dvd+r-dl, bd-r (25 GB), bd-r50, bd-r100, or a size (4700M, 2000s)"; }

uint64_t LargestPart(const std::string& path, const std::string& setName, uint32_t capacity) {
  const uint32_t used = AloneOnDisc(path, 0, setName).Sectors();
  return used >= capacity ? 0 : uint64_t{capacity - used} * kSectorBytes;
}

PlanOutcome PlanSet(SetSources sources, const PlanOptions& o, SetPlan& plan, std::string* error) {
  plan = {};
  plan.setName = o.setName;
  plan.capacity = o.capacity;
  plan.files = std::move(sources.files);
  plan.folders = std::move(sources.folders);
  if (plan.files.empty() && plan.folders.empty()) {
    if (error) *error = "there is nothing to archive";
    return PlanOutcome::NothingToPlan;
  }
  if (!SplitLargeFiles(plan.files, o, error)) return PlanOutcome::FileTooLarge;

  FolderIndex index(plan.folders);
  std::vector<int32_t> folderOf(plan.files.size());
  for (std::size_t i = 0; i < plan.files.size(); ++i) folderOf[i] = index.Of(FolderIndex::Parent(plan.files[i].path));

  // Largest first; equal sizes keep their walk order, so folders stay together.
  std::vector<uint32_t> order(plan.files.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return plan.files[a].size > plan.files[b].size; });

  const uint64_t header = ListHeaderBytes(o.setName);
  std::vector<OpenDisc> discs;
  FreeTree free;
  std::vector<int32_t> missing;
  // Folders without files below them go on the first disc, before any file.
  std::vector<bool> holdsFiles(plan.folders.size());
  for (int32_t f : folderOf)
    for (; f >= 0 && !holdsFiles[static_cast<std::size_t>(f)]; f = index.ParentOf(f)) holdsFiles[static_cast<std::size_t>(f)] = true;
  for (uint32_t f = 0; f < plan.folders.size(); ++f) {
    if (holdsFiles[f]) continue;
    if (discs.empty()) {
      discs.push_back({DiscFootprint(header), {}, {}});
      free.Push(0);
    }
    OpenDisc& first = discs.front();
    MissingFolders(first, index, static_cast<int32_t>(f), missing);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      first.footprint.AddFolder(index.Path(*it));
      first.folders.insert(*it);
      first.planned.folders.push_back(static_cast<uint32_t>(*it));
    }
  }
  if (!discs.empty()) free.Set(0, o.capacity - std::min(o.capacity, discs.front().footprint.Sectors()));
  auto place = [&](OpenDisc& disc, uint32_t file) {
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      disc.footprint.AddFolder(index.Path(*it));
      disc.folders.insert(*it);
      disc.planned.folders.push_back(static_cast<uint32_t>(*it));
    }
    disc.footprint.AddFile(plan.files[file]);
    disc.planned.files.push_back(file);
    disc.planned.bytes += plan.files[file].size;
  };
  // Whether file fits disc with the folders it lacks there.
  auto fits = [&](OpenDisc& disc, uint32_t file) {
    MissingFolders(disc, index, folderOf[file], missing);
    DiscFootprint trial = disc.footprint;
    for (int32_t f : missing) trial.AddFolder(index.Path(f));
    trial.AddFile(plan.files[file]);
    return trial.Sectors() <= o.capacity;
  };
  for (uint32_t file : order) {
    const uint32_t need = Sectors(plan.files[file].size) + 1;
    long at = free.First(0, need);
    while (at >= 0 && !fits(discs[static_cast<std::size_t>(at)], file)) at = free.First(static_cast<std::size_t>(at) + 1, need);
    if (at < 0) {
      discs.push_back({DiscFootprint(header), {}, {}});
      free.Push(0);
      at = static_cast<long>(discs.size() - 1);
      fits(discs.back(), file);  // fills `missing` for the new disc
    }
    OpenDisc& disc = discs[static_cast<std::size_t>(at)];
    place(disc, file);
    free.Set(static_cast<std::size_t>(at), o.capacity - std::min(o.capacity, disc.footprint.Sectors()));
  }
  if (discs.empty()) discs.push_back({DiscFootprint(header), {}, {}});
  for (OpenDisc& d : discs) {
    // On the disc, files go in the order they were found: folder by folder.
    std::sort(d.planned.files.begin(), d.planned.files.end());
    std::sort(d.planned.folders.begin(), d.planned.folders.end(), [&](uint32_t a, uint32_t b) {
      return plan.folders[a] < plan.folders[b];
    });
    d.planned.sectors = d.footprint.Sectors();
    plan.discs.push_back(std::move(d.planned));
  }
  return PlanOutcome::Planned;
}

}  // namespace qvr::archive
