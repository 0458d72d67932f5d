// Session import: the directories of a session on the disc become imported
// entries of the image tree. Imported files keep their sectors; their data is
// neither read nor written again.
//
// A disc may have been written by anyone, so nothing on it is trusted: the
// tree is first read into a list and checked whole (record bounds, extents
// inside the session, directory sizes, folders that loop back, unreadable
// sectors), and only a sound tree is added to the compilation.

#include "qvr/data/session_import.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_set>
#include <vector>

#include "qvr/data/byte_fields.h"
#include "qvr/data/drive_jobs.h"
#include "qvr/data/drive_model.h"
#include "qvr/data/mmc_commands.h"
#include "qvr/data/rock_ridge_reader.h"
#include "qvr/data/source_tree.h"
#include "qvr/data/text.h"
#include "qvr/data/write_parameters.h"

namespace qvr::data {

namespace {

// Directory record fields (ECMA-119 9.1).
constexpr uint32_t kRecordFixedBytes = 33;

struct ImportedNode {
  std::u16string name;
  int64_t time = 0;
  bool directory = false;
  uint32_t extent = 0;
  uint64_t size = 0;
  int parent = -1;  // index into the node list; -1: the import target
  PosixAttributes posix;  // from Rock Ridge entries
};

enum class NameCoding { Ucs2, EightBitVersioned, EightBit };

// A name from the disc made a file name: a "/" or NUL would make it a path
// (or cut it short) and "." or ".." would name another folder, so each such
// character, and a name that is only dots, becomes "_". True when it changed.
template <class Text>
bool MakeFileName(Text& name) {
  bool changed = false;
  for (auto& c : name)
    if (c == 0 || c == '/') c = '_', changed = true;
  if (name == Text(1, '.') || name == Text(2, '.')) name.assign(name.size(), '_'), changed = true;
  return changed;
}

// A name for a log line: control characters shown as \xNN.
std::string Printable(const std::string& name) {
  std::string out;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
      out += c;
      continue;
    }
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
    out += hex;
  }
  return out;
}

// The folder other writers move deep directories into; its records carry RE.
bool IsRelocationFolderName(std::u16string name) {
  for (auto& c : name)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return name == u"rr_moved" || name == u".rr_moved";
}

class DirectoryWalk {
 public:
  DirectoryWalk(const SectorReader& read, uint32_t sessionEnd, NameCoding coding, int32_t gmtOffset, bool rockRidge,
                std::vector<std::string>* notes)
      : read_(read), end_(sessionEnd), coding_(coding), gmtOffset_(gmtOffset), rock_(rockRidge), notes_(notes) {}

  // False when the tree is damaged; nodes() then holds a partial list.
  bool Walk(uint32_t extent, uint32_t length) { return Directory(extent, length, -1, 0); }
  const std::vector<ImportedNode>& nodes() const { return nodes_; }

 private:
  bool Inside(uint32_t extent, uint64_t bytes) const {
    return extent < end_ && SectorsFor(bytes) <= end_ - extent;
  }

  // relocationFolder: set when the folder holds nothing but records of
  // directories Rock Ridge moved elsewhere (or nothing at all).
  bool Directory(uint32_t extent, uint32_t length, int parent, int depth, bool* relocationFolder = nullptr) {
    if (depth > ImportLimits::kMaxDepth) return false;
    const std::size_t nodesBefore = nodes_.size();
    if (relocationFolder) *relocationFolder = rock_;
    if (length == 0) return true;
    if (length > ImportLimits::kMaxDirectoryBytes || !Inside(extent, length)) return false;
    // A folder whose extent was read already points back into the tree.
    if (!visited_.insert(extent).second) return false;
    const auto sectors = static_cast<uint32_t>(SectorsFor(length));
    directorySectors_ += sectors;
    if (directorySectors_ > end_) return false;

    std::vector<uint8_t> sector(kSectorBytes);
    // A file larger than one extent is recorded as several records; the
    // pieces join into one entry within this folder only.
    uint32_t pendingExtent = 0;
    uint64_t pendingSize = 0;
    bool pending = false;
    for (uint32_t i = 0; i < sectors; ++i) {
      if (!read_(extent + i, sector.data())) {
        if (++failedReads_ >= ImportLimits::kMaxFailedReads) return false;
        continue;
      }
      uint32_t offset = 0;
      while (offset + kRecordFixedBytes <= kSectorBytes) {
        const uint8_t* r = sector.data() + offset;
        const uint32_t recordLength = r[0];
        if (recordLength == 0) break;  // the rest of the sector is padding
        const uint32_t nameLength = r[32];
        if (recordLength < kRecordFixedBytes + 1 || offset + recordLength > kSectorBytes || nameLength == 0 ||
            kRecordFixedBytes + nameLength > recordLength)
          return false;
        offset += recordLength;
        // "." and ".." (and any other record named 0 or 1) are not entries.
        if (nameLength == 1 && r[33] <= 1) continue;

        const uint8_t flags = r[25];
        bool directory = (flags & 0x02) != 0;
        uint32_t childExtent = Get32LE(r + 2), childLength = Get32LE(r + 10);
        RockRidgeInfo rock;
        if (rock_) {
          if (!ReadRockRidge(r, recordLength, read_, end_, rock)) return false;
          if (rock.relocated) continue;  // listed where its CL record stands
          if (rock.childLink != 0) {
            // A directory moved into "rr_moved": its size is in its own "." record.
            std::vector<uint8_t> first(kSectorBytes);
            if (!Inside(rock.childLink, 1) || !read_(rock.childLink, first.data())) return false;
            directory = true;
            childExtent = rock.childLink;
            childLength = Get32LE(first.data() + 10);
          }
        }
        if (directory) {
          if (pending) return false;  // a multi-extent file must end before the next entry
          const int index = Add(r, true, childExtent, childLength, parent, rock);
          if (index < 0) return false;
          bool relocationFolder = false;
          if (!Directory(childExtent, childLength, index, depth + 1, &relocationFolder)) return false;
          // The relocation folder of another writer holds only moved
          // directories, which are listed in their places: it is no entry of
          // its own (the next session makes its own when it needs one).
          if (relocationFolder && parent < 0 && nodes_.size() == static_cast<std::size_t>(index) + 1 &&
              IsRelocationFolderName(nodes_.back().name))
            nodes_.pop_back();
          continue;
        }
        if (childLength != 0 && !Inside(childExtent, childLength)) return false;
        if (!pending) pendingExtent = childExtent;
        pendingSize += childLength;
        pending = true;
        if (flags & 0x80) continue;  // more pieces follow
        if (Add(r, false, pendingExtent, pendingSize, parent, rock) < 0) return false;
        pending = false;
        pendingSize = 0;
      }
    }
    if (relocationFolder) *relocationFolder = rock_ && nodes_.size() == nodesBefore;
    return !pending;
  }

  int Add(const uint8_t* r, bool directory, uint32_t extent, uint64_t size, int parent, const RockRidgeInfo& rock) {
    if (nodes_.size() >= ImportLimits::kMaxEntries) return -1;
    ImportedNode node;
    node.time = Time(r);
    // Rock Ridge keeps the name as on disk (the tree takes it as the
    // compilation would) and the POSIX attributes, carried into the next session.
    if (rock.hasName && !rock.name.empty()) {
      std::string diskName = rock.name;
      if (MakeFileName(diskName)) Note(rock.name, diskName);
      node.name = CompilationItemName(Utf8ToUtf16(diskName), directory);
      MakeFileName(node.name);  // what the bytes decode to is checked as well
      node.posix.diskName = diskName;
    } else {
      node.name = Name(r, directory);
      if (MakeFileName(node.name)) Note(Utf16ToUtf8(Name(r, directory)), Utf16ToUtf8(node.name));
    }
    if (rock.hasModified) node.time = rock.modified;
    if (rock.hasPosix) {
      const std::string diskName = node.posix.diskName;
      node.posix = rock.posix;
      node.posix.diskName = diskName;
    }
    node.directory = directory;
    node.extent = extent;
    node.size = size;
    node.parent = parent;
    nodes_.push_back(std::move(node));
    return static_cast<int>(nodes_.size() - 1);
  }

  void Note(const std::string& onDisc, const std::string& imported) {
    if (notes_)
      notes_->push_back("the name \"" + Printable(onDisc) + "\" on the disc is not a file name; imported as \"" +
                        Printable(imported) + "\"");
  }

  std::u16string Name(const uint8_t* r, bool directory) const {
    const uint8_t n = r[32];
    const uint8_t* id = r + 33;
    std::u16string name;
    if (coding_ == NameCoding::Ucs2) {
      for (uint32_t i = 0; i + 1 < n; i += 2) {
        const char16_t c = static_cast<char16_t>(id[i] << 8 | id[i + 1]);
        if (c == u';') break;
        name += c;
      }
      return name;
    }
    std::string text(reinterpret_cast<const char*>(id), n);
    if (coding_ == NameCoding::EightBitVersioned) {
      if (const std::size_t semicolon = text.find(';'); semicolon != std::string::npos) text.resize(semicolon);
      if (!directory && !text.empty() && text.back() == '.') text.pop_back();
    }
    return Utf8ToUtf16(text);
  }

  // The recorded date and time, kept as they are on the disc.
  int64_t Time(const uint8_t* r) const {
    std::tm tm{};
    tm.tm_year = r[18];
    tm.tm_mon = r[19] - 1;
    tm.tm_mday = r[20];
    tm.tm_hour = r[21];
    tm.tm_min = r[22];
    tm.tm_sec = r[23];
    return static_cast<int64_t>(timegm(&tm)) - int64_t{gmtOffset_} * 900;
  }

  const SectorReader& read_;
  const uint32_t end_;
  const NameCoding coding_;
  const int32_t gmtOffset_;
  const bool rock_;
  std::vector<std::string>* notes_;
  std::vector<ImportedNode> nodes_;
  std::unordered_set<uint32_t> visited_;
  uint64_t directorySectors_ = 0;
  int failedReads_ = 0;
};

bool IsDescriptor(const uint8_t* s) { return std::memcmp(s + 1, "CD001", 5) == 0; }

bool IsJolietEscape(const uint8_t* s) {
  return s[88] == '%' && s[89] == '/' && (s[90] == '@' || s[90] == 'C' || s[90] == 'E');
}

// Adds the checked list to the tree. Entries of the compilation keep their
// names: an imported file only fills a name that is free.
void AddNodes(const std::vector<ImportedNode>& nodes, ImageTree& tree, TDirEntry* target) {
  std::vector<TDirEntry*> folders(nodes.size(), nullptr);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const ImportedNode& node = nodes[i];
    TDirEntry* parent = node.parent < 0 ? target : folders[static_cast<std::size_t>(node.parent)];
    if (!parent || node.name.empty()) continue;  // its folder was refused
    FindRecord fd;
    fd.fileName = node.name;
    fd.lastWriteTime = node.time;
    fd.posix = node.posix;
    if (node.directory) {
      fd.attributes = kAttrDirectory;
      folders[i] = tree.AddDirectoryEntry(parent, fd);
      continue;
    }
    fd.attributes = kAttrImported;
    fd.size = node.size;
    if (tree.FindChild(parent, fd.fileName)) continue;
    tree.AddEntry(parent, fd, true, node.extent, nullptr);
  }
}

// True (with the primary descriptor copied into descriptor2048) when the
// primary tree's root carries the Rock Ridge SP entry.
bool UsePrimaryWithRockRidge(const SectorReader& read, uint32_t sessionStart, uint32_t sessionEnd,
                             uint8_t* descriptor2048) {
  std::vector<uint8_t> sector(kSectorBytes), root(kSectorBytes);
  for (uint32_t s = 16; s <= 31; ++s) {
    if (sessionStart > UINT32_MAX - s || !read(sessionStart + s, sector.data())) continue;
    if (!IsDescriptor(sector.data())) continue;
    if (sector[0] == 255) return false;
    if (sector[0] != 1) continue;
    const uint32_t rootExtent = Get32LE(sector.data() + 156 + 2);
    if (rootExtent >= sessionEnd || !read(rootExtent, root.data()) || !HasRockRidge(root.data())) return false;
    std::memcpy(descriptor2048, sector.data(), kSectorBytes);
    return true;
  }
  return false;
}

}  // namespace

VolumeTree FindImportDescriptor(const SectorReader& read, uint32_t sessionStart, uint8_t* descriptor2048) {
  std::vector<uint8_t> sector(kSectorBytes), enhanced, primary;
  for (uint32_t s = 16; s <= 31; ++s) {
    if (sessionStart > UINT32_MAX - s || !read(sessionStart + s, sector.data())) continue;
    if (!IsDescriptor(sector.data())) continue;
    const uint8_t type = sector[0], version = sector[6];
    if (type == 255) break;
    if (type == 2 && version == 1 && IsJolietEscape(sector.data())) {
      std::memcpy(descriptor2048, sector.data(), kSectorBytes);
      return VolumeTree::Joliet;
    }
    if (type == 2 && version == 2 && enhanced.empty()) enhanced = sector;
    if (type == 1 && primary.empty()) primary = sector;
  }
  if (!enhanced.empty()) {
    std::memcpy(descriptor2048, enhanced.data(), kSectorBytes);
    return VolumeTree::Iso1999;
  }
  if (!primary.empty()) {
    std::memcpy(descriptor2048, primary.data(), kSectorBytes);
    return VolumeTree::Primary;
  }
  return VolumeTree::None;
}

ImportOutcome ImportFileSystem(const SectorReader& read, uint32_t sessionStart, uint32_t sessionEnd,
                               ImageTree& tree, TDirEntry* target, bool versionlessNames,
                               std::vector<std::string>* notes) {
  std::vector<uint8_t> descriptor(kSectorBytes);
  VolumeTree kind = FindImportDescriptor(read, sessionStart, descriptor.data());
  if (kind == VolumeTree::None) return ImportOutcome::NoFileSystem;
  // With Rock Ridge in the primary tree, that tree holds the names as on disk
  // and the POSIX attributes: it is read instead of the others.
  const bool rock = UsePrimaryWithRockRidge(read, sessionStart, sessionEnd, descriptor.data());
  if (rock) kind = VolumeTree::Primary;
  const NameCoding coding = kind == VolumeTree::Joliet ? NameCoding::Ucs2
                            : kind == VolumeTree::Iso1999 || versionlessNames ? NameCoding::EightBit
                                                                              : NameCoding::EightBitVersioned;
  // The root record sits at byte 156 of the descriptor.
  const uint8_t* root = descriptor.data() + 156;
  if (root[0] < 34 || (root[25] & 0x02) == 0) return ImportOutcome::Damaged;
  DirectoryWalk walk(read, sessionEnd, coding, tree.GMTOffset, rock, notes);
  if (!walk.Walk(Get32LE(root + 2), Get32LE(root + 10))) return ImportOutcome::Damaged;
  AddNodes(walk.nodes(), tree, target ? target : tree.Root());
  return ImportOutcome::Imported;
}

int ImportDiscSession(TSCSIDevice& d, ImageTree& tree, EngineState& state, uint8_t session, TDirEntry* target,
                      bool iso1999, ImportOutcome* outcome, std::vector<std::string>* notes) {
  state.SetStatus(TComponentStatus::Importing);
  const int n = session != 0 ? session : GetSessionCount(d);
  SendWriteParameters(d, false, false, false, d.MediaType);
  ImportOutcome result = ImportOutcome::NoFileSystem;
  if (ReadTrackInformation(d, static_cast<uint8_t>(n))) {
    const uint32_t start = d.TrackInfo.TrackStart, size = d.TrackInfo.TrackSize;
    // The session's files and those it carries over from earlier sessions
    // all lie below the end of its track.
    const uint32_t end = size != 0 && size <= UINT32_MAX - start ? start + size : UINT32_MAX;
    const SectorReader read = [&d](uint32_t lba, uint8_t* sector) { return Read10(d, lba, 1, sector); };
    result = ImportFileSystem(read, start, end, tree, target, iso1999, notes);
  }
  if (outcome) *outcome = result;
  state.SetStatus(TComponentStatus::Idle);
  return n;
}

}  // namespace qvr::data
