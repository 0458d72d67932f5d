#pragma once
// Rock Ridge (RRIP 1.12 over SUSP 1.12): the POSIX view of the ISO 9660 tree.
// Each directory record carries System Use entries: PX (mode, links, owner,
// group, serial number), TF (modification, access and attribute times), NM
// (the name as on disk), SL (a symbolic link's target) and, for directories
// deeper than eight levels that the ISO 9660 tree moves into "rr_moved", CL,
// PL and RE so that readers put them back. Entries that do not fit into a
// record go to continuation areas (CE).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qvr/data/image_tree.h"

namespace qvr::data {

// The System Use entries of one directory record, kept whole; Split decides
// which of them stay in the record and which go to continuation areas.
class SystemUseEntries {
 public:
  static constexpr uint32_t kContinuationEntryBytes = 28;

  void Clear() {
    bytes_.clear();
    ends_.clear();
  }
  bool Empty() const { return ends_.empty(); }
  uint32_t Bytes() const { return static_cast<uint32_t>(bytes_.size()); }

  void SharingProtocol();                  // SP, first entry of the root's "." record
  void ExtensionReference();               // ER for RRIP 1.12
  void Interchange(uint8_t flags);         // RR
  void PosixAttributes(uint32_t mode, uint32_t links, uint32_t uid, uint32_t gid, uint32_t serial);  // PX
  void Timestamps(int64_t modified, int64_t accessed, int64_t changed);                           // TF
  void AlternateName(std::string_view name);     // NM, split over several entries when long
  void SymbolicLink(std::string_view target);    // SL, split over several entries when long
  void ChildLink(uint32_t sector);               // CL
  void ParentLink(uint32_t sector);              // PL
  void Relocated();                              // RE

  // How the entries are recorded: the first `inRecord` bytes in the record
  // (a CE entry follows them when pieces is not empty), then each piece in a
  // continuation area of its own, every piece but the last ending with a CE.
  struct Split {
    uint32_t inRecord = 0;              // entry bytes in the record, not counting a CE
    std::vector<uint32_t> pieces;       // entry bytes per continuation piece, not counting a CE
    uint32_t RecordBytes() const { return inRecord + (pieces.empty() ? 0 : kContinuationEntryBytes); }
    uint32_t PieceBytes(std::size_t i) const {
      return pieces[i] + (i + 1 < pieces.size() ? kContinuationEntryBytes : 0);
    }
  };
  // room: the bytes a directory record has left for System Use. An empty split
  // (nothing recorded) when even a CE entry does not fit.
  Split SplitFor(uint32_t room) const;

  // Writes the entries as split: the record part at record, the pieces at
  // their places (sector numbers and offsets in pieceAt).
  struct Place {
    uint32_t sector, offset;
  };
  void WriteRecordPart(uint8_t* record, const Split& split, const Place* firstPiece) const;
  void WritePiece(uint8_t* at, const Split& split, std::size_t piece, const Place* nextPiece) const;

 private:
  uint8_t* Begin(const char* signature, uint32_t length);

  std::vector<uint8_t> bytes_;
  std::vector<uint32_t> ends_;  // end offset of each entry
};

// Places continuation pieces into the continuation area: a piece never
// crosses a sector (readers refuse one that does).
class ContinuationPlacer {
 public:
  explicit ContinuationPlacer(uint32_t firstSector) : sector_(firstSector) {}
  SystemUseEntries::Place Place(uint32_t bytes) {
    if (offset_ + bytes > 2048) {
      ++sector_;
      offset_ = 0;
    }
    const SystemUseEntries::Place at{sector_, offset_};
    offset_ += bytes;
    return at;
  }
  // Sectors used so far from the first sector.
  uint32_t Sectors(uint32_t firstSector) const { return sector_ - firstSector + (offset_ > 0 ? 1 : 0); }

 private:
  uint32_t sector_;
  uint32_t offset_ = 0;
};

// The ISO 9660 hierarchy as recorded. Without Rock Ridge it is the image tree
// itself. With it, a directory that would lie deeper than eight levels moves
// into "rr_moved" in the root; its place keeps a file record with CL.
struct IsoHierarchy {
  bool rockRidge = false;
  std::unique_ptr<TFileEntry> movedEntry;  // "rr_moved"; null when nothing moved
  std::unique_ptr<TDirEntry> moved;
  std::vector<TFileEntry*> movedChildren;  // entries of the moved directories, by identifier
  std::unordered_map<const TFileEntry*, std::string> movedIdentifiers;
  std::vector<TDirEntry*> order;           // path-table order of the ISO 9660 tree
  std::vector<uint32_t> serials, links;    // Rock Ridge serial number and link count, by entry index
  uint32_t rootSerial = 1, rootLinks = 2, movedSerial = 0;
  int64_t rootTime = 0;  // times of the root and of "rr_moved"

  // All ISO 9660 directories in extent order: the tree's in creation order;
  // with Rock Ridge in path-table order, so that every directory lies behind
  // the one that lists it (readers that stream the image need this for the
  // moved directories).
  template <class F>
  void ForEachDirectory(const ImageTree& tree, F f) const {
    if (rockRidge)
      for (TDirEntry* d : order) f(*d);
    else
      for (const auto& d : tree.Directories()) f(*d);
  }
  // The records of a directory after "." and "..", in identifier order.
  template <class F>
  void ForEachChild(const TDirEntry& dir, F f) const {
    if (&dir == moved.get()) {
      for (const TFileEntry* c : movedChildren) f(*c);
      return;
    }
    const bool root = dir.Parent == &dir;
    bool movedDone = !root || !movedEntry;
    for (const TFileEntry* c = dir.FirstChild; c; c = c->Next) {
      if (!movedDone && movedEntry->ShortName < c->ShortName) {
        f(*movedEntry);
        movedDone = true;
      }
      f(*c);
    }
    if (!movedDone) f(*movedEntry);
  }
  // The identifier of a child record within dir.
  std::string_view Identifier(const TDirEntry& dir, const TFileEntry& e, bool iso1999) const;
  // True when the child's directory lives in "rr_moved" and dir holds its placeholder.
  bool IsPlaceholder(const TDirEntry& dir, const TFileEntry& e) const {
    return e.IsDirectory() && e.Directory->Relocated && &dir != moved.get();
  }
};

// Builds the ISO 9660 hierarchy for a sorted tree: relocation, path-table
// order and numbers (IsoParent, IsoNumber), serial numbers and link counts.
void PlanIsoHierarchy(ImageTree& tree, bool rockRidge, bool iso1999, int64_t rootTime, IsoHierarchy& iso);

// The Rock Ridge entries of a record. self/parent: the "." or ".." record of
// dir; otherwise the record of child e in dir.
struct RockRidgeRecord {
  const TDirEntry* dir = nullptr;
  const TFileEntry* child = nullptr;
  bool self = false, parent = false;
};
void BuildRockRidgeEntries(const ImageTree& tree, const IsoHierarchy& iso, const RockRidgeRecord& record,
                           uint32_t childDirExtent, uint32_t parentLinkExtent, SystemUseEntries& out);

}  // namespace qvr::data
