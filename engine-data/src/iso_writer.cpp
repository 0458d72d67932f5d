/*
 * Builds the header part of an ISO 9660 image in memory: the volume descriptors, the ISO 9660 and
 * optional Joliet path tables and directory extents, and the El Torito boot record and catalog
 * when the layout has them. WriteHeader allocates a zeroed buffer of layout.HeaderSectors sectors
 * and hands it to a Writer, which holds references to the tree, options and layout plus a pointer
 * into that buffer. Sector indexes used inside the buffer count from the session start, while
 * every sector number recorded on disc adds layout.SessionStart. Directories are written after the
 * descriptors and path tables. All of them share one ContinuationPlacer, so Rock Ridge
 * continuation pieces land in the order the directory records are written.
 */
#include "qvr/data/iso_writer.h"

#include <algorithm>
#include <cstring>

#include "qvr/data/byte_fields.h"
#include "qvr/data/el_torito.h"
#include "qvr/data/iso_records.h"

namespace qvr::data {

namespace {

// Selects which of the two directory trees a Writer method takes extents, sizes, names and parents
// from.
enum class Tree { Iso, Joliet };

struct Writer {
  const ImageTree& tree;
  const ImageOptions& options;
  const ImageLayout& layout;
  // Start of the zero-filled header buffer; any field a method does not write stays zero.
  uint8_t* image;

  // Sector s counts from the buffer start, which is the session's first sector, so on-disc values
  // from DirExtent have SessionStart subtracted before they are used here.
  uint8_t* Sector(uint32_t s) const { return image + size_t{s} * kSectorBytes; }

  // Absolute on-disc sector: the tree's directory area plus the directory's own offset plus the
  // session start; area 20, extent 3 and session 0 give 23.
  uint32_t DirExtent(const TDirEntry& d, Tree t) const {
    return t == Tree::Iso ? layout.ISODirArea + d.ISOExtent + layout.SessionStart
                          : layout.JolietDirArea + d.JolietExtent + layout.SessionStart;
  }
  uint32_t DirSize(const TDirEntry& d, Tree t) const { return t == Tree::Iso ? d.ISOSize : d.JolietSize; }

  // Fills an ISO 9660 directory record: length at byte 0, extent at 2 and data length at 10 in
  // both byte orders, the seven-byte date at 18, flags at 25, volume sequence number 1 at 28, then
  // the identifier length and bytes from 32. With time null the date bytes are left as they are,
  // which is zero in a fresh buffer.
  void PutRecord(uint8_t* r, uint32_t length, uint32_t extent, uint32_t dataLength, uint8_t flags,
                 const BrokenDownTime* time, const uint8_t* id, uint32_t idLength) const {
    r[0] = static_cast<uint8_t>(length);
    Put32Both(r + 2, extent);
    Put32Both(r + 10, dataLength);
    if (time) {
      // The year byte counts from 1900 and is clamped, so years before 1900 become 0 and years
      // after 2155 become 255.
      r[18] = static_cast<uint8_t>(std::clamp(int{time->year} - 1900, 0, 255));
      r[19] = static_cast<uint8_t>(time->month);
      r[20] = static_cast<uint8_t>(time->day);
      r[21] = static_cast<uint8_t>(time->hour);
      r[22] = static_cast<uint8_t>(time->minute);
      r[23] = static_cast<uint8_t>(time->second);
      // Casting through int8_t stores a negative offset as its two's-complement byte.
      r[24] = static_cast<uint8_t>(static_cast<int8_t>(tree.GMTOffset));
    }
    r[25] = flags;
    Put16Both(r + 28, 1);
    r[32] = static_cast<uint8_t>(idLength);
    std::memcpy(r + 33, id, idLength);
  }

  // The identifier bytes of a child of dir in one tree.
  uint32_t Identifier(const TDirEntry& dir, const TFileEntry& e, Tree t, uint8_t* out) const {
    // Joliet identifiers are the UTF-16 units in big-endian order, two bytes each, so a three-unit
    // name gives 6 bytes; out must hold twice the name length.
    if (t == Tree::Joliet) {
      for (std::size_t i = 0; i < e.JolietName.size(); ++i) Put16BE(out + 2 * i, e.JolietName[i]);
      return static_cast<uint32_t>(2 * e.JolietName.size());
    }
    // ISO identifiers come from the hierarchy, which gives children of the relocation directory
    // their own renamed identifiers.
    const std::string_view id = layout.iso->Identifier(dir, e, options.iso1999);
    std::memcpy(out, id.data(), id.size());
    return static_cast<uint32_t>(id.size());
  }

  // Writes the System Use of a record at r (after the identifier) and its
  // continuation pieces, placed in the order the layout placed them.
  void PutSystemUse(uint8_t* r, const RecordSystemUse& su, ContinuationPlacer& continuation) const {
    const auto& split = su.split;
    // Everything fits in the record, so there is no CE entry and nothing to place.
    if (split.pieces.empty()) {
      su.entries.WriteRecordPart(r, split, nullptr);
      return;
    }
    std::vector<SystemUseEntries::Place> places;
    for (std::size_t i = 0; i < split.pieces.size(); ++i) {
      // Each piece takes room from the shared placer in turn; the places returned are
      // session-relative.
      SystemUseEntries::Place at = continuation.Place(split.PieceBytes(i));
      places.push_back(at);
    }
    // CE entries must name on-disc sectors, so a copy gets SessionStart added, while the bytes
    // themselves go to the session-relative places in the buffer.
    std::vector<SystemUseEntries::Place> onDisc = places;
    for (auto& at : onDisc) at.sector += layout.SessionStart;
    su.entries.WriteRecordPart(r, split, onDisc.empty() ? nullptr : &onDisc[0]);
    // Each piece ends with a CE pointing at the next piece; the last piece gets none.
    for (std::size_t i = 0; i < places.size(); ++i)
      su.entries.WritePiece(Sector(places[i].sector) + places[i].offset, split, i,
                            i + 1 < places.size() ? &onDisc[i + 1] : nullptr);
  }

  // One directory extent. The ISO 9660 tree follows the recorded hierarchy
  // (with Rock Ridge: System Use in every record, moved directories); the
  // Joliet tree is the image tree as it is.
  void WriteDirectory(const TDirEntry& dir, Tree t, ContinuationPlacer& continuation) const {
    const IsoHierarchy& iso = *layout.iso;
    const bool isoTree = t == Tree::Iso;
    // The extent starts with the self record (identifier byte 0) and the parent record (identifier
    // byte 1), followed by one record per child, or several for a multi-extent file.
    uint8_t* extent = Sector(DirExtent(dir, t) - layout.SessionStart);
    const uint8_t self = 0, parent = 1;
    // For a relocated directory the ISO parent is the relocation directory, not the tree parent.
    const TDirEntry& up = isoTree ? *dir.IsoParent : *dir.Parent;
    RecordSystemUse su;
    // Joliet records never carry System Use, so su is reset for them instead of being prepared.
    auto prepare = [&](const RockRidgeRecord& record, uint32_t idLength, uint32_t childExtent, uint32_t parentLink) {
      if (isoTree) PrepareSystemUse(tree, iso, record, idLength, childExtent, parentLink, su);
      else su = {};
    };

    prepare({&dir, nullptr, true, false}, 1, 0, 0);
    const uint32_t selfLength = 34 + su.RecordBytes();
    PutRecord(extent, selfLength, DirExtent(dir, t), DirSize(dir, t), 2, nullptr, &self, 1);
    PutSystemUse(extent + 34, su, continuation);
    // A relocated directory's parent record carries a PL entry naming its tree parent's extent,
    // while the record itself points at the ISO parent.
    prepare({&dir, nullptr, false, true}, 1, 0, dir.Relocated ? DirExtent(*dir.Parent, t) : 0);
    const uint32_t parentLength = 34 + su.RecordBytes();
    PutRecord(extent + selfLength, parentLength, DirExtent(up, t), DirSize(up, t), 2, nullptr, &parent, 1);
    PutSystemUse(extent + selfLength + 34, su, continuation);

    // The placer starts after the bytes already taken by the two dot records.
    RecordPlacer placer(selfLength + parentLength);
    uint8_t id[512];
    auto child = [&](const TFileEntry& entry) {
      const TFileEntry* c = &entry;
      const uint32_t idLength = Identifier(dir, *c, t, id);
      // System Use begins after the identifier plus one pad byte when the identifier length is
      // even: 12 bytes give 46, and 11 bytes give 44.
      const uint32_t idEnd = 33 + idLength + (idLength % 2 == 0 ? 1 : 0);
      const uint8_t hidden = (c->Attributes & kAttrHidden) ? 1 : 0;
      // A placeholder is the record left in a relocated directory's tree parent.
      const bool placeholder = isoTree && iso.IsPlaceholder(dir, *c);
      prepare({&dir, c, false, false}, idLength, placeholder ? DirExtent(*c->Directory, t) : 0, 0);
      const uint32_t length = (t == Tree::Joliet ? JolietRecordLength(*c) : IsoRecordLength(idLength)) + su.RecordBytes();
      if (placeholder) {
        // A file record in the directory's old place; CL leads to it.
        uint8_t* r = extent + placer.Place(length);
        // Data length 0 and no directory flag, so readers without Rock Ridge see an empty file;
        // the extent still names the moved directory.
        PutRecord(r, length, DirExtent(*c->Directory, t), 0, hidden, &c->ModifyTime, id, idLength);
        PutSystemUse(r + idEnd, su, continuation);
        return;
      }
      if (c->IsDirectory()) {
        const TDirEntry& d = *c->Directory;
        uint8_t* r = extent + placer.Place(length);
        // Flag 2 marks a directory, and the hidden bit is 1.
        PutRecord(r, length, DirExtent(d, t), DirSize(d, t), 2 | hidden, &c->ModifyTime, id, idLength);
        PutSystemUse(r + idEnd, su, continuation);
        return;
      }
      // Extents marked absolute are written as given, and an empty file gets extent 0. Any other
      // extent is an offset into the file data area.
      uint32_t start = 0;
      if (c->ExtentIsAbsolute) start = c->Extent;
      else if (c->Size > 0) start = layout.FileDataStart + c->Extent + layout.SessionStart;
      // A file longer than one extent gets several records with the same identifier, each but the
      // last flagged 0x80 and kMaxExtentBytes long. If ExtentCount gives 3 for 2 × kMaxExtentBytes
      // + 100 bytes, the records hold kMaxExtentBytes, kMaxExtentBytes and 100, each starting
      // kMaxExtentBytes / kSectorBytes sectors after the one before.
      const uint32_t parts = ExtentCount(c->Size);
      uint64_t remaining = c->Size;
      // Every extent's record carries the same System Use (one set of continuation pieces).
      std::vector<uint8_t*> records;
      for (uint32_t k = 0; k < parts; ++k) {
        const bool last = k + 1 == parts;
        const auto piece = static_cast<uint32_t>(last ? remaining : kMaxExtentBytes);
        const uint8_t flags = static_cast<uint8_t>(hidden | (last ? 0 : 0x80));
        uint8_t* r = extent + placer.Place(length);
        PutRecord(r, length, start, piece, flags, &c->ModifyTime, id, idLength);
        records.push_back(r);
        start += static_cast<uint32_t>(kMaxExtentBytes / kSectorBytes);
        remaining -= piece;
      }
      // Nothing in the record and no pieces: there is no System Use to write.
      if (su.split.inRecord == 0 && su.split.pieces.empty()) return;
      // The copies include the CE entry, so every extent's record leads to the same continuation
      // pieces, which are placed only once.
      PutSystemUse(records[0] + idEnd, su, continuation);
      for (std::size_t k = 1; k < records.size(); ++k)
        std::memcpy(records[k] + idEnd, records[0] + idEnd, su.RecordBytes());
    };
    // ISO children come from the hierarchy's view; Joliet walks the image tree's own child list.
    if (isoTree) iso.ForEachChild(dir, child);
    else
      for (const TFileEntry* c = dir.FirstChild; c; c = c->Next) child(*c);
  }

  // Writes one path table, little- or big-endian, from the start of sector. Each entry is the
  // identifier length, a zero extended-attribute length, the extent, the parent's directory number
  // and the identifier padded to even length, so a 5-byte identifier takes 8 + 5 + 1 = 14 bytes.
  void WritePathTable(Tree t, uint32_t sector, bool bigEndian) const {
    uint8_t* p = Sector(sector);
    auto put32 = bigEndian ? Put32BE : Put32LE;
    auto put16 = bigEndian ? Put16BE : Put16LE;
    const bool isoTree = t == Tree::Iso;
    // PlanIsoHierarchy numbers ISO directories by their position in iso.order, so walking that
    // same order keeps entries and parent numbers in step.
    for (const TDirEntry* d : isoTree ? layout.iso->order : tree.PathTableOrder()) {
      const bool root = d == tree.Root();
      const TDirEntry& up = isoTree ? *d->IsoParent : *d->Parent;
      uint8_t id[512] = {0};
      // The root's identifier is a single zero byte, and its parent number is 1, itself.
      const uint32_t idLength = root ? 1 : Identifier(up, *d->Entry, t, id);
      p[0] = static_cast<uint8_t>(idLength);
      put32(p + 2, DirExtent(*d, t));
      put16(p + 6, root ? 1 : isoTree ? up.IsoNumber : up.Number);
      std::memcpy(p + 8, id, idLength);
      p += 8 + idLength + (idLength % 2);
    }
  }

  // Writes a primary (type 1) or supplementary (type 2) volume descriptor; escape sets the three
  // escape-sequence bytes at 88.
  void WriteVolumeDescriptor(uint32_t sector, uint8_t type, uint8_t version, Tree t, bool escape) const {
    uint8_t* d = Sector(sector);
    d[0] = type;
    PutText(d + 1, "CD001");
    d[6] = version;
    if (t == Tree::Joliet) {
      const std::u16string& v = options.volumeId16;
      // A Joliet volume identifier keeps at most 16 UTF-16 units, the 32 bytes of the field.
      for (std::size_t i = 0; i < std::min<std::size_t>(v.size(), 16); ++i) Put16BE(d + 40 + 2 * i, v[i]);
    } else {
      const std::string& v = options.volumeId;
      std::size_t n = 0;
      // An ISO volume identifier is ASCII, upper-cased and at most 32 bytes. UTF-8 continuation
      // bytes are skipped and each lead byte becomes '_', so "café" becomes "CAF_".
      for (std::size_t i = 0; i < v.size() && n < 32; ++i) {
        const auto c = static_cast<unsigned char>(v[i]);
        if ((c & 0xC0) == 0x80) continue;  // one "_" per non-ASCII character
        d[40 + n++] = c >= 0x80 ? '_' : static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
      }
    }
    Put32Both(d + 80, layout.TotalSectors + layout.VolumeBase);
    if (escape) {
      d[88] = 0x25;
      d[89] = 0x2F;
      d[90] = 0x40;
    }
    // Volume set size 1, volume sequence number 1, then the logical block size.
    Put16Both(d + 120, 1);
    Put16Both(d + 124, 1);
    Put16Both(d + 128, kSectorBytes);
    const bool j = t == Tree::Joliet;
    Put32Both(d + 132, j ? layout.JolietPathTableSize : layout.ISOPathTableSize);
    // Path table locations are on-disc sectors, so SessionStart is added: the L table is stored
    // little-endian, the M table big-endian.
    Put32LE(d + 140, (j ? layout.JolietLPathTable : layout.ISOLPathTable) + layout.SessionStart);
    Put32BE(d + 148, (j ? layout.JolietMPathTable : layout.ISOMPathTable) + layout.SessionStart);
    const uint8_t rootId = 0;
    // The 34-byte root record has no System Use and no date.
    PutRecord(d + 156, 34, DirExtent(*tree.Root(), t), DirSize(*tree.Root(), t), 2, nullptr, &rootId, 1);
    d[881] = version;
  }
};

}  // namespace

// Descriptors and path tables only fill fixed sectors. Directories come last and in the layout's
// order, because each takes continuation room from the shared placer as it goes.
std::vector<uint8_t> WriteHeader(const ImageTree& tree, const ImageOptions& options, const ImageLayout& layout,
                                 const UdfBridge& udf) {
  std::vector<uint8_t> header(size_t{layout.HeaderSectors} * kSectorBytes, 0);
  const Writer w{tree, options, layout, header.data()};

  // The UCS-2 escape sequence marks the Joliet descriptor only; in the primary
  // descriptor (an unused field there) readers take the primary tree for Joliet.
  w.WriteVolumeDescriptor(layout.PrimarySector, 1, 1, Tree::Iso, false);
  if (layout.BootRecordSector)
    WriteBootRecord(w.Sector(layout.BootRecordSector), layout.BootCatalogSector + layout.SessionStart);
  if (layout.EnhancedSector) w.WriteVolumeDescriptor(layout.EnhancedSector, 2, 2, Tree::Iso, false);
  if (layout.JolietSector) w.WriteVolumeDescriptor(layout.JolietSector, 2, 1, Tree::Joliet, true);
  uint8_t* term = w.Sector(layout.TerminatorSector);
  // The set terminator: type 255, the standard identifier and version 1.
  term[0] = 255;
  PutText(term + 1, "CD001");
  term[6] = 1;
  // UDF descriptors go into the same buffer, after the ISO descriptors are written.
  if (options.udf) udf.WriteDescriptors(header.data());

  w.WritePathTable(Tree::Iso, layout.ISOLPathTable, false);
  w.WritePathTable(Tree::Iso, layout.ISOMPathTable, true);
  if (options.joliet) {
    w.WritePathTable(Tree::Joliet, layout.JolietLPathTable, false);
    w.WritePathTable(Tree::Joliet, layout.JolietMPathTable, true);
  }
  // One placer serves both trees; Joliet records add no pieces, since their su is always empty.
  ContinuationPlacer continuation(layout.ContinuationArea);
  layout.iso->ForEachDirectory(tree, [&](const TDirEntry& dir) { w.WriteDirectory(dir, Tree::Iso, continuation); });
  if (options.joliet)
    for (const auto& dir : tree.Directories()) w.WriteDirectory(*dir, Tree::Joliet, continuation);
  if (layout.BootCatalogSector)
    WriteBootCatalog(w.Sector(layout.BootCatalogSector), options.bootImageSize,
                     layout.BootImageSector + layout.SessionStart);
  return header;
}

}  // namespace qvr::data
