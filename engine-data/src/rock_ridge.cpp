/*
 * Builds Rock Ridge System Use entries and plans the ISO 9660 directory hierarchy they describe.
 * SystemUseEntries collects entries back to back in bytes_ and records each entry's end in ends_.
 * SplitFor can therefore cut the run only between entries: it keeps what fits in the directory
 * record and chains the rest through CE entries into sector-sized pieces, which WriteRecordPart
 * and WritePiece copy out. PlanIsoHierarchy runs first. It moves directories nested too deep into
 * a relocation directory, numbers directories for the path tables, and assigns serial numbers and
 * link counts. BuildRockRidgeEntries then reads that plan to fill the entries for one self, parent
 * or child record.
 */
#include "qvr/data/rock_ridge.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "qvr/data/byte_fields.h"
#include "qvr/data/iso_records.h"
#include "qvr/data/text.h"

namespace qvr::data {

namespace {

// Flags of the RR entry: which Rock Ridge entries the record holds.
constexpr uint8_t kHasPX = 0x01, kHasSL = 0x04, kHasNM = 0x08, kHasCL = 0x10, kHasPL = 0x20, kHasRE = 0x40,
                  kHasTF = 0x80;
// Flag for NM and SL entries and for SL components: the text goes on in the next one.
constexpr uint8_t kContinues = 0x01;
// An entry's whole length must fit its one-byte length field.
constexpr uint32_t kMaxEntryBytes = 255;

// The ER entry of the root names the extension. Readers recognise it by the
// identifier; the descriptor and source texts are quoted from RRIP 1.12 (IEEE
// P1282), whose wording other writers also copy byte for byte.
constexpr std::string_view kRripId = "RRIP_1991A";
constexpr std::string_view kRripDescriptor =
    "THE ROCK RIDGE INTERCHANGE PROTOCOL PROVIDES SUPPORT FOR POSIX FILE SYSTEM SEMANTICS";
constexpr std::string_view kRripSource =
    "PLEASE CONTACT DISC PUBLISHER FOR SPECIFICATION SOURCE.  SEE PUBLISHER IDENTIFIER IN PRIMARY VOLUME "
    "DESCRIPTOR FOR CONTACT INFORMATION.";

// Seven-byte time in UTC. Computed from the day number (every record has
// three of these; the C library's conversion takes a lock each time).
void PutShortTime(uint8_t* p, int64_t seconds) {
  // Floor division, so negative times fall on the previous day: -1 gives days -1 and rest 86399,
  // which is 1969-12-31 23:59:59.
  const int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  const int64_t rest = seconds - days * 86400;
  // The day number becomes a civil date by the era-based method, with years starting on 1 March.
  // For 86399 seconds: z 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, day 1, month 1, year
  // 1970.
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  // The year byte counts from 1900 and is clamped to 0..255.
  p[0] = static_cast<uint8_t>(std::clamp<int64_t>(year - 1900, 0, 255));
  p[1] = static_cast<uint8_t>(month);
  p[2] = static_cast<uint8_t>(day);
  p[3] = static_cast<uint8_t>(rest / 3600);
  p[4] = static_cast<uint8_t>(rest / 60 % 60);
  p[5] = static_cast<uint8_t>(rest % 60);
  p[6] = 0;  // UTC
}

// A CE entry sends the reader to the next piece: its sector, the offset in that sector and the
// piece length, each in both byte orders.
void PutContinuation(uint8_t* p, const SystemUseEntries::Place& at, uint32_t length) {
  p[0] = 'C';
  p[1] = 'E';
  p[2] = SystemUseEntries::kContinuationEntryBytes;
  p[3] = 1;
  Put32Both(p + 4, at.sector);
  Put32Both(p + 12, at.offset);
  Put32Both(p + 20, length);
}

}  // namespace

// Appends a zeroed entry of length bytes with its signature, length byte and version 1, and
// returns it for the caller to fill. The pointer is valid only until the next Begin, because
// resize may move bytes_.
uint8_t* SystemUseEntries::Begin(const char* signature, uint32_t length) {
  const std::size_t at = bytes_.size();
  bytes_.resize(at + length, 0);
  // ends_ marks where each entry stops; SplitFor cuts only at these points.
  ends_.push_back(static_cast<uint32_t>(bytes_.size()));
  uint8_t* p = bytes_.data() + at;
  p[0] = static_cast<uint8_t>(signature[0]);
  p[1] = static_cast<uint8_t>(signature[1]);
  p[2] = static_cast<uint8_t>(length);
  p[3] = 1;
  return p;
}

// BuildRockRidgeEntries writes this first, and only in the root's self record.
void SystemUseEntries::SharingProtocol() {
  uint8_t* p = Begin("SP", 7);
  p[4] = 0xBE;
  p[5] = 0xEF;
  p[6] = 0;
}

void SystemUseEntries::ExtensionReference() {
  // 8 header bytes plus the three texts of 10, 84 and 135 bytes give 237, which fits one entry.
  const auto length = static_cast<uint32_t>(8 + kRripId.size() + kRripDescriptor.size() + kRripSource.size());
  uint8_t* p = Begin("ER", length);
  p[4] = static_cast<uint8_t>(kRripId.size());
  p[5] = static_cast<uint8_t>(kRripDescriptor.size());
  p[6] = static_cast<uint8_t>(kRripSource.size());
  // Extension version 1.
  p[7] = 1;
  p += 8;
  for (std::string_view text : {kRripId, kRripDescriptor, kRripSource}) {
    std::memcpy(p, text.data(), text.size());
    p += text.size();
  }
}

void SystemUseEntries::Interchange(uint8_t flags) { Begin("RR", 5)[4] = flags; }

void SystemUseEntries::PosixAttributes(uint32_t mode, uint32_t links, uint32_t uid, uint32_t gid, uint32_t serial) {
  uint8_t* p = Begin("PX", 44);
  Put32Both(p + 4, mode);
  Put32Both(p + 12, links);
  Put32Both(p + 20, uid);
  Put32Both(p + 28, gid);
  Put32Both(p + 36, serial);
}

void SystemUseEntries::Timestamps(int64_t modified, int64_t accessed, int64_t changed) {
  uint8_t* p = Begin("TF", 5 + 3 * 7);
  // Three seven-byte stamps follow in the order of these flag bits, giving 26 bytes in all.
  p[4] = 0x02 | 0x04 | 0x08;  // modify, access, attributes; in this order
  PutShortTime(p + 5, modified);
  PutShortTime(p + 12, accessed);
  PutShortTime(p + 19, changed);
}

// Names longer than 250 bytes go into several NM entries, each but the last flagged as continuing,
// so a 600-byte name gives 250, 250 and 100. An empty name still writes one NM entry with no text.
void SystemUseEntries::AlternateName(std::string_view name) {
  constexpr std::size_t kPart = kMaxEntryBytes - 5;
  do {
    const std::size_t n = std::min(name.size(), kPart);
    uint8_t* p = Begin("NM", static_cast<uint32_t>(5 + n));
    p[4] = n < name.size() ? kContinues : 0;
    std::memcpy(p + 5, name.data(), n);
    name.remove_prefix(n);
  } while (!name.empty());
}

void SystemUseEntries::SymbolicLink(std::string_view target) {
  // Component records: flags, length, bytes. A component longer than fits in
  // one entry is split, each part but the last flagged as continuing.
  constexpr std::size_t kComponentArea = kMaxEntryBytes - 5;
  // 246 text bytes leave room for the component's own two header bytes and a two-byte empty
  // marker, so any single component fits in one entry.
  constexpr std::size_t kComponentPart = kComponentArea - 2 - 2;
  std::vector<std::string> components;
  auto component = [&](uint8_t flags, std::string_view text) {
    std::string c(2, '\0');
    c[0] = static_cast<char>(flags);
    c[1] = static_cast<char>(text.size());
    c.append(text);
    components.push_back(std::move(c));
  };
  // A leading '/' becomes a root component (flag 0x08). "." and ".." get flags 0x02 and 0x04 with
  // no text, and the empty parts left by doubled slashes are dropped.
  if (!target.empty() && target.front() == '/') component(0x08, {});
  std::size_t pos = 0;
  while (pos < target.size()) {
    std::size_t end = target.find('/', pos);
    if (end == std::string_view::npos) end = target.size();
    std::string_view part = target.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty()) continue;
    if (part == ".") component(0x02, {});
    else if (part == "..") component(0x04, {});
    else
      while (!part.empty()) {
        const std::size_t n = std::min(part.size(), kComponentPart);
        component(n < part.size() ? kContinues : 0, part.substr(0, n));
        part.remove_prefix(n);
      }
  }
  // A target naming a folder ("dir/") ends with an empty component, as
  // readers put a "/" before every component after the first.
  if (target.size() > 1 && target.back() == '/') component(0, {});
  // Components packed into SL entries of at most 255 bytes. Readers differ on
  // whether a "/" falls between the last component of one entry and the first
  // of the next; an entry that continues therefore ends with a continued
  // component (an empty one when needed), which all of them join alike.
  std::size_t i = 0;
  do {
    std::size_t bytes = 0, j = i;
    // Greedy fill that keeps two bytes spare for a possible marker.
    while (j < components.size() && bytes + components[j].size() + 2 <= kComponentArea)
      bytes += components[j++].size();
    // The very last component may use those two spare bytes, since no marker follows it.
    if (j + 1 == components.size() && bytes + components[j].size() <= kComponentArea) bytes += components[j++].size();
    const bool more = j < components.size();
    // A marker is needed only when the entry continues and its last component is not already
    // continued; split parts of a long component already carry the flag.
    const bool marker = more && !(static_cast<uint8_t>(components[j - 1][0]) & kContinues);
    uint8_t* p = Begin("SL", static_cast<uint32_t>(5 + bytes + (marker ? 2 : 0)));
    p[4] = more ? kContinues : 0;
    p += 5;
    for (; i < j; ++i) {
      std::memcpy(p, components[i].data(), components[i].size());
      p += components[i].size();
    }
    if (marker) p[0] = kContinues;  // an empty continued component
  } while (i < components.size());
}

void SystemUseEntries::ChildLink(uint32_t sector) { Put32Both(Begin("CL", 12) + 4, sector); }
void SystemUseEntries::ParentLink(uint32_t sector) { Put32Both(Begin("PL", 12) + 4, sector); }
void SystemUseEntries::Relocated() { Begin("RE", 4); }

// Splits the entries between the record and continuation pieces. If kContinuationEntryBytes is 28,
// the bytes PutContinuation fills, then room 100 with entry ends 26, 70, 96 and 140 works out as
// follows: the record takes 70 bytes (70 + 28 = 98 fits, 96 + 28 does not) and ends with a CE, and
// the other 70 bytes form one piece.
SystemUseEntries::Split SystemUseEntries::SplitFor(uint32_t room) const {
  Split split;
  const uint32_t total = Bytes();
  if (total <= room) {
    split.inRecord = total;
    return split;
  }
  if (room < kContinuationEntryBytes) return split;
  std::size_t i = 0;
  uint32_t start = 0;
  auto take = [&](uint32_t limit) {
    // The final piece needs no CE, so it may fill the whole limit.
    if (total - start <= limit) {
      const uint32_t n = total - start;
      start = total;
      i = ends_.size();
      return n;
    }
    uint32_t used = 0;
    while (i < ends_.size() && ends_[i] - start + kContinuationEntryBytes <= limit) used = ends_[i++] - start;
    start += used;
    return used;
  };
  split.inRecord = take(room);
  while (start < total) split.pieces.push_back(take(kSectorBytes));
  return split;
}

// firstPiece must point at a place whenever split has pieces.
void SystemUseEntries::WriteRecordPart(uint8_t* record, const Split& split, const Place* firstPiece) const {
  if (split.inRecord > 0) std::memcpy(record, bytes_.data(), split.inRecord);
  if (!split.pieces.empty()) PutContinuation(record + split.inRecord, *firstPiece, split.PieceBytes(0));
}

void SystemUseEntries::WritePiece(uint8_t* at, const Split& split, std::size_t piece, const Place* nextPiece) const {
  uint32_t offset = split.inRecord;
  // A piece's bytes start after the record part and all earlier pieces.
  for (std::size_t k = 0; k < piece; ++k) offset += split.pieces[k];
  std::memcpy(at, bytes_.data() + offset, split.pieces[piece]);
  if (piece + 1 < split.pieces.size())
    PutContinuation(at + split.pieces[piece], *nextPiece, split.PieceBytes(piece + 1));
}

// Children of the relocation directory use the identifiers claimed for them in PlanIsoHierarchy;
// at throws if one is missing.
std::string_view IsoHierarchy::Identifier(const TDirEntry& dir, const TFileEntry& e, bool iso1999) const {
  if (&dir == moved.get()) return movedIdentifiers.at(&e);
  return IsoIdentifier(e, iso1999);
}

namespace {

// The name of "rr_moved", different from every name of the root.
void NameMovedDirectory(const ImageTree& tree, TFileEntry& e) {
  const TDirEntry* root = tree.Root();
  for (unsigned n = 0;; ++n) {
    const std::string suffix = n == 0 ? "" : std::to_string(n);
    std::string iso = "RR_MOVED";
    iso = iso.substr(0, 8 - suffix.size()) + suffix;
    const std::u16string longName = Utf8ToUtf16("rr_moved" + (n == 0 ? std::string() : "." + suffix));
    if (root->names.iso.Contains(iso) || root->names.iso1999.Contains(iso) || tree.FindChild(root, longName))
      continue;
    e.ShortName = iso;
    e.Iso1999Name = iso;
    e.LongName = longName;
    e.Posix.diskName = Utf16ToUtf8(longName);
    return;
  }
}

}  // namespace

// Resets iso, then gives every directory its tree parent and number. Without Rock Ridge the ISO
// tree is the image tree, and planning stops there.
void PlanIsoHierarchy(ImageTree& tree, bool rockRidge, bool iso1999, int64_t rootTime, IsoHierarchy& iso) {
  iso.rockRidge = rockRidge;
  iso.movedEntry.reset();
  iso.moved.reset();
  iso.movedChildren.clear();
  iso.movedIdentifiers.clear();
  iso.serials.clear();
  iso.links.clear();
  iso.rootTime = rootTime;
  for (TDirEntry* d : tree.PathTableOrder()) {
    d->IsoParent = d->Parent;
    d->IsoNumber = d->Number;
    d->Relocated = false;
  }
  if (!rockRidge) {
    iso.order = tree.PathTableOrder();
    return;
  }

  // Relocation: a directory whose ISO 9660 level would pass eight (the root
  // is level one) moves into "rr_moved", where it lies on level three.
  std::unordered_map<const TDirEntry*, uint16_t> depth;
  // The root is depth 0, so depth 7 is level eight. Reading depth[d->Parent] relies on each
  // parent's depth being set before its children are reached.
  depth[tree.Root()] = 0;
  for (TDirEntry* d : tree.PathTableOrder()) {
    if (d == tree.Root()) continue;
    const uint16_t below = static_cast<uint16_t>(depth[d->Parent] + 1);
    if (below <= 7) {
      depth[d] = below;
      continue;
    }
    // The relocation directory is made once, for the first directory that needs it, as a root
    // child with Index -1.
    if (!iso.moved) {
      iso.movedEntry = std::make_unique<TFileEntry>();
      iso.moved = std::make_unique<TDirEntry>();
      TFileEntry& e = *iso.movedEntry;
      NameMovedDirectory(tree, e);
      e.Parent = tree.Root();
      e.Directory = iso.moved.get();
      e.Attributes = kAttrDirectory;
      e.ModifyTime = tree.LocalTime(rootTime);
      e.ModifySeconds = rootTime;
      e.Index = -1;
      TDirEntry& m = *iso.moved;
      m.Parent = m.IsoParent = tree.Root();
      m.Entry = &e;
      m.LongName = e.LongName;
      m.ShortName = e.ShortName;
    }
    d->Relocated = true;
    d->IsoParent = iso.moved.get();
    // Moved directories sit at depth 2, so their subdirectories count on from 3 and move again
    // only when they pass depth 7.
    depth[d] = 2;
    iso.movedChildren.push_back(d->Entry);
  }
  if (iso.moved) {
    // Moved directories come from different parents, so their identifiers are claimed afresh to be
    // unique inside the relocation directory; movedChildren is then kept in identifier order.
    UniqueNames<std::string> used;
    for (const TFileEntry* c : iso.movedChildren)
      iso.movedIdentifiers[c] = iso1999 ? ClaimIso1999Name(used, c->LongName, true)
                                        : ClaimIsoShortName(used, c->LongName, Utf8ToUtf16(c->ShortName), true);
    std::sort(iso.movedChildren.begin(), iso.movedChildren.end(), [&](const TFileEntry* a, const TFileEntry* b) {
      return iso.movedIdentifiers[a] < iso.movedIdentifiers[b];
    });
  }

  // Path-table order of the ISO 9660 tree: breadth first, siblings by long name.
  iso.order.clear();
  iso.order.push_back(tree.Root());
  tree.Root()->IsoNumber = 1;
  std::vector<TDirEntry*> subdirs;
  // Breadth first over a vector that grows while it is read. Each number is the 1-based position,
  // so a parent's number is always lower than its children's.
  for (std::size_t i = 0; i < iso.order.size(); ++i) {
    const TDirEntry* parent = iso.order[i];
    subdirs.clear();
    iso.ForEachChild(*parent, [&](const TFileEntry& c) {
      // Placeholders are skipped; each moved directory is reached under the relocation directory
      // instead.
      if (c.IsDirectory() && !iso.IsPlaceholder(*parent, c)) subdirs.push_back(c.Directory);
    });
    std::sort(subdirs.begin(), subdirs.end(),
              [](const TDirEntry* a, const TDirEntry* b) { return a->LongName < b->LongName; });
    for (TDirEntry* d : subdirs) {
      d->IsoNumber = static_cast<uint16_t>(iso.order.size() + 1);
      iso.order.push_back(d);
    }
  }

  // Serial numbers in tree order (never from the source: the same tree gets
  // the same numbers on every machine); hard links share their original's.
  const std::size_t n = tree.Files().size();
  iso.serials.assign(n, 0);
  iso.links.assign(n, 1);
  // Serial 1 is the root's, and the others count from 2 in tree order. The relocation directory
  // takes the next free number at the end.
  uint32_t next = 2;
  for (const TDirEntry* d : tree.PathTableOrder())
    for (const TFileEntry* c = d->FirstChild; c; c = c->Next) {
      if (c->DuplicateOf) continue;
      iso.serials[static_cast<std::size_t>(c->Index)] = next++;
      if (c->IsDirectory()) {
        // A directory's link count is 2 plus its subdirectories in the image tree.
        uint32_t links = 2;
        for (const TFileEntry* g = c->Directory->FirstChild; g; g = g->Next) links += g->IsDirectory() ? 1 : 0;
        iso.links[static_cast<std::size_t>(c->Index)] = links;
      }
    }
  // Each duplicate adds a link to its original, and duplicates then copy the original's serial and
  // final count, so an original with two duplicates ends with 3 links on all three.
  for (const auto& f : tree.Files())
    if (f->DuplicateOf) ++iso.links[static_cast<std::size_t>(f->DuplicateOf->Index)];
  for (const auto& f : tree.Files())
    if (f->DuplicateOf) {
      const auto original = static_cast<std::size_t>(f->DuplicateOf->Index);
      iso.serials[static_cast<std::size_t>(f->Index)] = iso.serials[original];
      iso.links[static_cast<std::size_t>(f->Index)] = iso.links[original];
    }
  iso.rootSerial = 1;
  // The root links itself twice, plus the relocation directory if any, plus each subdirectory.
  iso.rootLinks = 2 + (iso.moved ? 1 : 0);
  for (const TFileEntry* c = tree.Root()->FirstChild; c; c = c->Next) iso.rootLinks += c->IsDirectory() ? 1 : 0;
  iso.movedSerial = next;
}

namespace {

struct Described {
  uint32_t mode, links, uid, gid, serial;
  int64_t modified, accessed, changed;
};

// Gives the POSIX view of one entry. e null means the root, with mode 0755 directory, owner 0 and
// the planned root time. The relocation directory gets a fixed mode and 2 links.
Described Describe(const ImageTree& tree, const IsoHierarchy& iso, const TFileEntry* e, const TDirEntry* dir) {
  if (!e) {  // the root
    (void)tree;
    return {S_IFDIR | 0755, iso.rootLinks, 0, 0, iso.rootSerial, iso.rootTime, iso.rootTime, iso.rootTime};
  }
  Described d{};
  const PosixAttributes& px = e->Posix;
  if (e == iso.movedEntry.get()) {
    d.mode = S_IFDIR | 0755;
    d.links = 2;
    d.serial = iso.movedSerial;
  } else {
    const auto index = static_cast<std::size_t>(e->Index);
    // Index -1 and any other out-of-range index fall back to serial 0 and one link.
    d.serial = index < iso.serials.size() ? iso.serials[index] : 0;
    d.links = index < iso.links.size() ? iso.links[index] : 1;
    d.mode = px.mode;
    // With no recorded mode, directories get 0755 and files 0644, or 0444 when read-only.
    if (d.mode == 0)
      d.mode = dir ? (S_IFDIR | 0755) : (S_IFREG | ((e->Attributes & kAttrReadOnly) ? 0444 : 0644));
    d.uid = px.uid;
    d.gid = px.gid;
  }
  d.modified = e->ModifySeconds;
  // Access and change times of 0 fall back to the modification time.
  d.accessed = px.accessTime ? px.accessTime : d.modified;
  d.changed = px.changeTime ? px.changeTime : d.modified;
  return d;
}

}  // namespace

// Chooses the entry to describe: the directory itself for a self record, its tree parent for a
// parent record, otherwise the child. The root, its own parent, is described with e null.
void BuildRockRidgeEntries(const ImageTree& tree, const IsoHierarchy& iso, const RockRidgeRecord& record,
                           uint32_t childDirExtent, uint32_t parentLinkExtent, SystemUseEntries& out) {
  out.Clear();
  const TDirEntry& dir = *record.dir;
  const bool rootSelf = record.self && dir.Parent == &dir;
  const TFileEntry* described = record.child;
  const TDirEntry* describedDir = nullptr;
  if (record.self) describedDir = &dir;
  else if (record.parent) describedDir = dir.Parent;
  if (describedDir) described = describedDir->Parent == describedDir ? nullptr : describedDir->Entry;
  else if (record.child->IsDirectory()) describedDir = record.child->Directory;
  const Described d = Describe(tree, iso, described, describedDir);

  const bool placeholder = record.child && iso.IsPlaceholder(dir, *record.child);
  const bool inMoved = record.child && &dir == iso.moved.get();
  const bool parentLink = record.parent && dir.Relocated;
  // An SL entry needs both a symbolic-link mode and a non-empty target.
  const bool link = record.child && S_ISLNK(d.mode) && !record.child->Posix.linkTarget.empty();
  const bool named = record.child != nullptr;

  // The RR flags list the entries that follow; PX and TF are always written.
  uint8_t flags = kHasPX | kHasTF;
  if (named) flags |= kHasNM;
  if (link) flags |= kHasSL;
  if (placeholder) flags |= kHasCL;
  if (parentLink) flags |= kHasPL;
  if (inMoved) flags |= kHasRE;

  // SP comes first and only in the root's self record; ER is written last.
  if (rootSelf) out.SharingProtocol();
  out.Interchange(flags);
  out.PosixAttributes(d.mode, d.links, d.uid, d.gid, d.serial);
  out.Timestamps(d.modified, d.accessed, d.changed);
  if (named) {
    const PosixAttributes& px = record.child->Posix;
    out.AlternateName(px.diskName.empty() ? Utf16ToUtf8(record.child->LongName) : px.diskName);
  }
  if (link) out.SymbolicLink(record.child->Posix.linkTarget);
  if (placeholder) out.ChildLink(childDirExtent);
  if (parentLink) out.ParentLink(parentLinkExtent);
  if (inMoved) out.Relocated();
  if (rootSelf) out.ExtensionReference();
}

}  // namespace qvr::data
