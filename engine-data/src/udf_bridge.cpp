/*
 * Lays out and writes the UDF directory structures for an image tree. Layout walks the tree depth
 * first. It gives each folder a File Entry sector followed by its File Identifier sectors, and
 * each other entry one File Entry sector, and lists these items in items_ in sector order. Finish
 * records where file data start and the partition length. After ResetGenerator, Generate streams
 * the items' sectors in order and builds each one only when it is reached.
 */
#include "qvr/data/udf_bridge.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "qvr/data/byte_fields.h"

namespace qvr::data {

namespace {

uint32_t IdentifierLength(const TFileEntry& child) {
  // A File Identifier Descriptor is 38 fixed bytes plus the name, rounded up to a multiple of
  // four. For example, a 5-unit name counts 11 bytes, and 38 + 11 = 49 rounds up to 52.
  const uint32_t nameBytes = 1 + 2 * static_cast<uint32_t>(child.UDFName.size());
  return (38 + nameBytes + 3) & ~3u;
}

// The parent entry has no name, so its 38 bytes round up to 40.
constexpr uint32_t kParentIdentifierLength = 40;

// Where a File Entry's allocation descriptors (or embedded data) begin.
constexpr uint32_t kFileEntryHeader = 176;

// The path components of a symbolic link kept as a link (the Rock Ridge
// option keeps links; without it they are followed). False for any other
// entry, and for a target too long to be embedded in the File Entry: such a
// link stays an empty file in the UDF view, as it was before links were kept.
bool LinkComponents(const TFileEntry& e, std::vector<uint8_t>& out) {
  if (!S_ISLNK(e.Posix.mode) || e.Posix.linkTarget.empty()) return false;
  return udf::PathComponents(e.Posix.linkTarget, out) && !out.empty() &&
         out.size() <= kSectorBytes - kFileEntryHeader;
}

}  // namespace

void UdfBridge::Init(uint32_t vrsSector, std::u16string_view volumeId) {
  vrsStart_ = vrsSector;
  volumeId_ = std::u16string(volumeId.substr(0, 15));
  recordingTime_ = udf::NowUtc();
  volumeSetUnique_ = "0CFE90CB";
  directoryCount_ = 1;
  fileCount_ = 0;
  areaSectors_ = 0;
  items_.clear();
}

void UdfBridge::EnterDirectory(TDirEntry* dir, uint32_t& next, uint64_t& uniqueId) {
  // The link count starts at one and gains one for each subfolder, since each subfolder's parent
  // entry also points here.
  dir->UDFLinkCount = 1;
  uint64_t bytes = kParentIdentifierLength;
  for (const TFileEntry* c = dir->FirstChild; c; c = c->Next) {
    if (c->IsDirectory()) {
      ++dir->UDFLinkCount;
      ++directoryCount_;
    } else {
      ++fileCount_;
    }
    bytes += IdentifierLength(*c);
  }
  dir->UDFIdentifierBytes = bytes;
  // Only the root is its own parent, and it keeps unique ID 0.
  const bool isRoot = dir->Parent == dir;
  dir->UDFEntrySector = next++;
  items_.push_back({ItemKind::DirectoryEntry, dir->UDFEntrySector, 1, isRoot ? 0 : uniqueId++, dir, nullptr});
  dir->UDFIdentifierSector = next;
  const auto sectors = static_cast<uint32_t>(SectorsFor(bytes));
  items_.push_back({ItemKind::Identifiers, next, sectors, 0, dir, nullptr});
  next += sectors;
}

uint32_t UdfBridge::Layout(ImageTree& tree, uint32_t startSector) {
  areaStart_ = startSector;
  uint32_t next = startSector;
  uint64_t uniqueId = 16;
  items_.clear();
  directoryCount_ = 1;
  fileCount_ = 0;

  struct Frame {
    TDirEntry* dir;
    TFileEntry* child;
  };
  std::vector<Frame> stack;
  // The root is entered first, so its File Entry lands on startSector, where the File Set
  // Descriptor points.
  EnterDirectory(tree.Root(), next, uniqueId);
  stack.push_back({tree.Root(), tree.Root()->FirstChild});
  while (!stack.empty()) {
    Frame& top = stack.back();
    TFileEntry* c = top.child;
    if (!c) {
      stack.pop_back();
      continue;
    }
    // Advanced before push_back, which may reallocate the stack and leave top dangling.
    top.child = c->Next;
    if (c->IsDirectory()) {
      EnterDirectory(c->Directory, next, uniqueId);
      stack.push_back({c->Directory, c->Directory->FirstChild});
    } else {
      c->UDFEntryLocation = next;
      items_.push_back({ItemKind::FileEntry, next, 1, uniqueId++, nullptr, c});
      ++next;
    }
  }
  // Take a root holding file a and folder b, with b holding file c, and one identifier sector
  // each. The root entry is at S and its identifiers at S+1, a at S+2, b at S+3, b's identifiers
  // at S+4 and c at S+5, so the area is 6 sectors.
  areaSectors_ = next - startSector;
  return areaSectors_;
}

void UdfBridge::Finish(uint32_t fileDataStart, uint32_t lastSector) {
  fileDataStart_ = fileDataStart;
  lastSector_ = lastSector;
  // For example, lastSector 1000 gives 999 minus kAnchorSector.
  partitionLength_ = lastSector - kAnchorSector - 1;
}

void UdfBridge::WriteFileEntry(uint8_t* d, const Item& item) const {
  std::memset(d, 0, kSectorBytes);
  const bool isDir = item.kind == ItemKind::DirectoryEntry;
  std::vector<uint8_t> link;
  const bool isLink = !isDir && LinkComponents(*item.file, link);
  const uint64_t length = isDir ? item.dir->UDFIdentifierBytes : isLink ? link.size() : item.file->Size;
  // ICB tag: strategy 4, one entry, file type (4 directory, 5 file, 12
  // symbolic link), short allocation descriptors or, for a link, its path
  // components embedded in the entry.
  Put16LE(d + 20, 4);
  Put16LE(d + 24, 1);
  d[27] = isDir ? 4 : isLink ? 12 : 5;
  // Allocation type 3: the data sit in the entry itself.
  if (isLink) Put16LE(d + 34, 3);
  Put32LE(d + 36, 0xFFFFFFFF);
  Put32LE(d + 40, 0xFFFFFFFF);
  Put32LE(d + 44, 0x14A5);
  Put16LE(d + 48, isDir ? item.dir->UDFLinkCount : 1);
  Put64LE(d + 56, length);
  Put64LE(d + 64, isLink ? 0 : SectorsFor(length));
  // Access, modification and attribute times: the entry's own, so that the
  // UDF view dates a file as the ISO 9660 and Joliet views do. The root has
  // no entry of its own and carries the recording time.
  const TFileEntry* entry = isDir ? item.dir->Entry : item.file;
  if (entry) {
    const int64_t modified = entry->ModifySeconds;
    const PosixAttributes& px = entry->Posix;
    // A zero access or change time falls back to the modification time.
    udf::PutTimestamp(d + 72, udf::FromUnixTime(px.accessTime ? px.accessTime : modified));
    udf::PutTimestamp(d + 84, udf::FromUnixTime(modified));
    udf::PutTimestamp(d + 96, udf::FromUnixTime(px.changeTime ? px.changeTime : modified));
  } else {
    udf::PutTimestamp(d + 72, recordingTime_);
    udf::PutTimestamp(d + 84, recordingTime_);
    udf::PutTimestamp(d + 96, recordingTime_);
  }
  Put32LE(d + 108, 1);
  udf::PutImplementationId(d + 128);
  Put64LE(d + 160, item.uniqueId);
  if (isLink) {
    Put32LE(d + 172, static_cast<uint32_t>(link.size()));
    std::memcpy(d + kFileEntryHeader, link.data(), link.size());
    udf::FinishTag(d, udf::kFileEntry, kFileEntryHeader - 16 + static_cast<uint32_t>(link.size()), Block(item.sector));
    return;
  }
  // The descriptors are declared to fill the rest of the sector; unused ones stay zero from the
  // memset.
  Put32LE(d + 172, kSectorBytes - kFileEntryHeader);

  uint32_t block = 0;
  if (isDir) {
    block = Block(item.dir->UDFIdentifierSector);
  } else if (length > 0) {
    // An absolute extent is an image sector, made into a block by subtracting kPartitionStart; any
    // other extent is an offset from fileDataStart_.
    block = item.file->ExtentIsAbsolute ? item.file->Extent - kPartitionStart
                                        : Block(fileDataStart_ + item.file->Extent);
  }
  uint8_t* ad = d + kFileEntryHeader;
  uint64_t remaining = length;
  // The do-while writes at least one descriptor, so an empty file gets one of length zero at block
  // 0. Each descriptor covers at most kMaxShortAdBytes, so a file of 2.5 times that needs three.
  // Writing stops once 8 more bytes no longer fit in the sector.
  do {
    const auto piece = static_cast<uint32_t>(std::min<uint64_t>(remaining, kMaxShortAdBytes));
    Put32LE(ad, piece);
    Put32LE(ad + 4, remaining > 0 ? block : 0);
    ad += 8;
    block += piece / kSectorBytes;
    remaining -= piece;
  } while (remaining > 0 && ad + 8 <= d + kSectorBytes);
  udf::FinishTag(d, udf::kFileEntry, kSectorBytes - 16, Block(item.sector));
}

void UdfBridge::BuildIdentifiers(const TDirEntry* dir) {
  // Zero-filled to whole sectors, so padding and the tail need no writes.
  identifiers_.assign(SectorsFor(dir->UDFIdentifierBytes) * kSectorBytes, 0);
  uint32_t offset = 0;
  auto put = [&](const TFileEntry* child, const TDirEntry* target, bool parent) {
    const uint32_t length = parent ? kParentIdentifierLength : IdentifierLength(*child);
    uint8_t* f = identifiers_.data() + offset;
    Put16LE(f + 16, 1);
    // Characteristic bits: 2 marks a folder and 8 marks the parent entry.
    f[18] = static_cast<uint8_t>((target ? 2 : 0) | (parent ? 8 : 0));
    const uint32_t icb = target ? target->UDFEntrySector : child->UDFEntryLocation;
    udf::PutLongAd(f + 20, kSectorBytes, Block(icb));
    if (!parent) f[19] = static_cast<uint8_t>(udf::PutCompressedUnicode(f + 38, child->UDFName));
    // A descriptor may run over a sector boundary; its tag names the sector it starts in.
    udf::FinishTag(f, udf::kFileIdentifier, length - 16, Block(dir->UDFIdentifierSector + offset / kSectorBytes));
    offset += length;
  };
  // The parent entry comes first and points at the parent folder's File Entry; the root's parent
  // entry points back at itself.
  put(nullptr, dir->Parent, true);
  for (const TFileEntry* c = dir->FirstChild; c; c = c->Next) put(c, c->Directory, false);
}

void UdfBridge::ResetGenerator() {
  item_ = 0;
  sectorInItem_ = 0;
  identifiers_.clear();
}

// item_ and sectorInItem_ persist between calls, so the area can be asked for in chunks, but only
// in order from its start.
void UdfBridge::Generate(uint8_t* out, uint32_t sectors) {
  for (uint32_t s = 0; s < sectors; ++s, out += kSectorBytes) {
    if (item_ >= items_.size()) {
      std::memset(out, 0, kSectorBytes);
      continue;
    }
    const Item& item = items_[item_];
    if (item.kind == ItemKind::Identifiers) {
      // Built at the folder's first sector; later sectors are copied from the same buffer.
      if (sectorInItem_ == 0) BuildIdentifiers(item.dir);
      std::memcpy(out, identifiers_.data() + size_t{sectorInItem_} * kSectorBytes, kSectorBytes);
    } else {
      WriteFileEntry(out, item);
    }
    if (++sectorInItem_ == item.sectors) {
      sectorInItem_ = 0;
      ++item_;
    }
  }
}

}  // namespace qvr::data
