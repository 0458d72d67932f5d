/*
 * Works out where every part of an image goes before any byte is written. PrepareLayout clears the
 * layout but keeps SessionStart and VolumeBase, sorts the tree, clamps times if asked, and plans
 * the ISO hierarchy. It then hands out sectors in this order: volume descriptors from 16, an
 * optional UDF descriptor area, the path tables, the ISO directories and their continuation area,
 * the Joliet directories and the boot catalog. The header is padded to at least 150 sectors, and
 * the boot image, UDF area, file data and a tail follow it. The sizing helpers store extents
 * relative to their own area, counted from 0. The regions list is what ImageProducer::RunTree
 * streams, in the same order.
 */
#include "qvr/data/image_layout.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "qvr/data/byte_fields.h"
#include "qvr/data/iso_records.h"

namespace qvr::data {

namespace {

uint32_t PathIdentifierLength(const TDirEntry& d, bool iso1999) {
  return static_cast<uint32_t>(IsoIdentifier(*d.Entry, iso1999).size());
}

}  // namespace

// Each directory gets extent `total` and a size in whole sectors, so extents count from the start
// of the Joliet or ISO directory area, not from the image. An entry takes RecordCount records, all
// of the same length.
uint32_t SizeDirectories(ImageTree& tree, bool joliet, bool iso1999) {
  uint32_t total = 0;
  for (const auto& dir : tree.Directories()) {
    RecordPlacer placer;
    for (const TFileEntry* c = dir->FirstChild; c; c = c->Next) {
      const uint32_t length = joliet ? JolietRecordLength(*c)
                                     : IsoRecordLength(static_cast<uint32_t>(IsoIdentifier(*c, iso1999).size()));
      for (uint32_t k = RecordCount(*c); k > 0; --k) placer.Place(length);
    }
    const uint32_t sectors = placer.Sectors();
    (joliet ? dir->JolietExtent : dir->ISOExtent) = total;
    (joliet ? dir->JolietSize : dir->ISOSize) = sectors * kSectorBytes;
    total += sectors;
  }
  return total;
}

uint32_t AssignFileExtents(ImageTree& tree) {
  uint64_t total = 0;
  for (const auto& e : tree.Files()) {
    // Entries with an imported, absolute extent keep it, and they take no sectors here.
    if (e->IsDirectory() || e->ExtentIsAbsolute) continue;
    // An empty file gets extent 0 and no sectors.
    if (e->Size == 0) {
      e->Extent = 0;
      continue;
    }
    // A hard link is skipped in this pass and gets its original's extent in the next one.
    if (SharedDataOf(*e)) continue;
    // File extents count from 0, relative to the file data area.
    e->Extent = static_cast<uint32_t>(total);
    total += SectorsFor(e->Size);
  }
  // Hard links share the data of the first link (added before them).
  for (const auto& e : tree.Files())
    if (const TFileEntry* original = SharedDataOf(*e); original && e->Size > 0) e->Extent = original->Extent;
  return static_cast<uint32_t>(total);
}

void PrepareSystemUse(const ImageTree& tree, const IsoHierarchy& iso, const RockRidgeRecord& record, uint32_t idLength,
                      uint32_t childDirExtent, uint32_t parentLinkExtent, RecordSystemUse& out) {
  if (!iso.rockRidge) {
    out.entries.Clear();
    out.split = {};
    return;
  }
  BuildRockRidgeEntries(tree, iso, record, childDirExtent, parentLinkExtent, out.entries);
  // This is the room left for system use in a record of at most 255 bytes, rounded down to an even
  // count. For example, if the record itself takes 40 bytes, room = 215 & ~1 = 214.
  const uint32_t room = (255 - IsoRecordLength(idLength)) & ~1u;
  out.split = out.entries.SplitFor(room);
}

// The continuation pieces are placed from offset 0 in the order records are prepared. The writer
// must call PrepareSystemUse in the same sequence, or the pieces would land at other offsets.
uint32_t SizeIsoDirectories(ImageTree& tree, const IsoHierarchy& iso, bool iso1999, uint32_t& continuationSectors) {
  uint32_t total = 0;
  ContinuationPlacer continuation(0);
  RecordSystemUse su;
  // Continuation pieces are placed in record order; the writer repeats it.
  auto placePieces = [&] {
    for (std::size_t i = 0; i < su.split.pieces.size(); ++i) continuation.Place(su.split.PieceBytes(i));
  };
  iso.ForEachDirectory(tree, [&](TDirEntry& dir) {
    // The first two records of each directory are built with no child. Each takes 34 bytes plus
    // its system-use bytes, and that sum is the placer's starting fill.
    PrepareSystemUse(tree, iso, {&dir, nullptr, true, false}, 1, 0, 0, su);
    placePieces();
    uint32_t dots = 34 + su.RecordBytes();
    PrepareSystemUse(tree, iso, {&dir, nullptr, false, true}, 1, 0, 0, su);
    placePieces();
    dots += 34 + su.RecordBytes();
    RecordPlacer placer(dots);
    iso.ForEachChild(dir, [&](const TFileEntry& c) {
      const auto idLength = static_cast<uint32_t>(iso.Identifier(dir, c, iso1999).size());
      PrepareSystemUse(tree, iso, {&dir, &c, false, false}, idLength, 0, 0, su);
      placePieces();
      const uint32_t length = IsoRecordLength(idLength) + su.RecordBytes();
      // A placeholder always takes exactly one record, whatever RecordCount would give.
      const uint32_t records = iso.IsPlaceholder(dir, c) ? 1 : RecordCount(c);
      for (uint32_t k = records; k > 0; --k) placer.Place(length);
    });
    const uint32_t sectors = placer.Sectors();
    dir.ISOExtent = total;
    dir.ISOSize = sectors * kSectorBytes;
    total += sectors;
  });
  continuationSectors = continuation.Sectors(0);
  return total;
}

uint32_t IsoPathTableSize(const IsoHierarchy& iso, const TDirEntry* root, bool iso1999) {
  // The root's record takes 10 bytes. Each other directory adds a record sized by its identifier,
  // taken from the ISO hierarchy's own order and its IsoParent.
  uint32_t size = 10;
  for (const TDirEntry* d : iso.order)
    if (d != root)
      size += IsoPathRecordLength(static_cast<uint32_t>(iso.Identifier(*d->IsoParent, *d->Entry, iso1999).size()));
  return size;
}

uint32_t IsoPathTableSize(const ImageTree& tree, bool iso1999) {
  // This form uses the tree's path-table order and the entry's own ISO identifier instead of the
  // planned hierarchy.
  uint32_t size = 10;
  for (const TDirEntry* d : tree.PathTableOrder())
    if (d != tree.Root()) size += IsoPathRecordLength(PathIdentifierLength(*d, iso1999));
  return size;
}

uint32_t JolietPathTableSize(const ImageTree& tree) {
  uint32_t size = 10;
  for (const TDirEntry* d : tree.PathTableOrder())
    if (d != tree.Root()) size += 8 + 2 * static_cast<uint32_t>(d->Entry->JolietName.size());
  return size;
}

namespace {

// A reproducible image takes every time from the given one: no entry is dated
// later, and times are recorded in UTC whatever the machine's time zone. Only
// the modification time survives a copy of the files, so the access and
// attribute times (Rock Ridge TF, UDF file entries) are recorded as it too.
void ClampTimes(ImageTree& tree, int64_t fixedTime) {
  // With the offset at 0, LocalTime gives UTC, so the ModifyTime recomputed below is in UTC.
  tree.GMTOffset = 0;
  for (const auto& e : tree.Files()) {
    e->ModifySeconds = std::min(e->ModifySeconds, fixedTime);
    e->Posix.accessTime = 0;  // 0: the modification time
    e->Posix.changeTime = 0;
    // This must follow both the clamp and the offset reset, so the broken-down time matches the
    // clamped seconds.
    e->ModifyTime = tree.LocalTime(e->ModifySeconds);
  }
}

// Eight hexadecimal digits that depend only on what the image holds.
std::string ContentDigest(const ImageTree& tree, const ImageOptions& options, int64_t fixedTime) {
  // Each byte is XORed into h and then multiplied, so the result depends on the order of the
  // bytes. The walk in path-table order therefore needs SortDirectories to have run first.
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* data, std::size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  };
  mix(options.volumeId.data(), options.volumeId.size());
  mix(&fixedTime, sizeof fixedTime);
  for (const TDirEntry* d : tree.PathTableOrder())
    for (const TFileEntry* c = d->FirstChild; c; c = c->Next) {
      mix(c->LongName.data(), c->LongName.size() * sizeof(char16_t));
      mix(&c->Size, sizeof c->Size);
      mix(&c->ModifySeconds, sizeof c->ModifySeconds);
      mix(c->Posix.linkTarget.data(), c->Posix.linkTarget.size());
    }
  char hex[17];
  // The 16 hex digits give the full 64-bit value, and the string keeps the first 8, which are its
  // high 32 bits.
  std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(h));
  return std::string(hex, 8);
}

}  // namespace

uint32_t PrepareLayout(ImageTree& tree, const ImageOptions& options, UdfBridge& udf, ImageLayout& layout) {
  // These two values survive the reset, and every other field starts from its default.
  const uint32_t sessionStart = layout.SessionStart, volumeBase = layout.VolumeBase;
  layout = ImageLayout{};
  layout.SessionStart = sessionStart;
  layout.VolumeBase = volumeBase;
  const bool boot = !options.bootImagePath.empty();
  // Sorting comes first because the ISO plan, the path-table sizes and ContentDigest all walk the
  // sorted order.
  tree.SortDirectories();
  // Clamping happens before PlanIsoHierarchy and ContentDigest, so both see the clamped times.
  if (options.fixedTime) ClampTimes(tree, options.fixedTime);
  layout.iso = std::make_shared<IsoHierarchy>();
  const int64_t rootTime = options.fixedTime ? options.fixedTime : static_cast<int64_t>(std::time(nullptr));
  PlanIsoHierarchy(tree, options.rockRidge, options.iso1999, rootTime, *layout.iso);

  // Volume descriptors in the order they are written.
  uint32_t p = 16;
  layout.PrimarySector = p++;
  if (boot) layout.BootRecordSector = p++;
  if (options.iso1999) layout.EnhancedSector = p++;
  if (options.joliet) layout.JolietSector = p++;
  layout.TerminatorSector = p++;

  if (options.udf) {
    udf.Init(p, options.volumeId16);
    if (options.fixedTime) {
      udf.SetRecordingTime(udf::FromUnixTime(options.fixedTime));
      udf.SetVolumeSetUniquePart(ContentDigest(tree, options, options.fixedTime));
    }
    // The path tables start after the UDF descriptors, not straight after the terminator.
    p = UdfBridge::kFirstFreeSector;
  }

  // The L and M copies of a table take the same number of sectors, back to back. If one sector is
  // needed, l = p, m = p + 1 and p advances by 2.
  auto placeTables = [&p](uint32_t size, uint32_t& l, uint32_t& m) {
    const auto sectors = static_cast<uint32_t>(SectorsFor(size));
    l = p;
    m = p + sectors;
    p += 2 * sectors;
  };
  layout.ISOPathTableSize = IsoPathTableSize(*layout.iso, tree.Root(), options.iso1999);
  placeTables(layout.ISOPathTableSize, layout.ISOLPathTable, layout.ISOMPathTable);
  if (options.joliet) {
    layout.JolietPathTableSize = JolietPathTableSize(tree);
    placeTables(layout.JolietPathTableSize, layout.JolietLPathTable, layout.JolietMPathTable);
  }

  layout.ISODirArea = p;
  layout.ISODirSectors = SizeIsoDirectories(tree, *layout.iso, options.iso1999, layout.ContinuationSectors);
  p += layout.ISODirSectors;
  layout.ContinuationArea = p;
  p += layout.ContinuationSectors;
  if (options.joliet) {
    layout.JolietDirArea = p;
    layout.JolietDirSectors = SizeDirectories(tree, true, options.iso1999);
    p += layout.JolietDirSectors;
  }
  if (boot) layout.BootCatalogSector = p++;

  // PadSectors goes negative when the header runs past 150 sectors. For example, p = 40 gives 110
  // padding sectors and p becomes 150.
  layout.PadSectors = 150 - static_cast<int32_t>(p);
  if (p < 150) p = 150;
  layout.HeaderSectors = p;
  layout.regions.push_back({RegionKind::Header, 0, p});

  // The sectors are only counted here. The data area is placed after the boot image and the UDF
  // area below.
  layout.FileDataSectors = AssignFileExtents(tree);

  // The boot image comes before the UDF area, here and in the stream.
  if (boot) {
    layout.BootImageSector = p;
    const auto sectors = static_cast<uint32_t>(SectorsFor(options.bootImageSize));
    layout.regions.push_back({RegionKind::BootImage, p, sectors});
    p += sectors;
  }
  if (options.udf) {
    layout.UDFAreaStart = p;
    layout.UDFAreaSectors = udf.Layout(tree, p);
    layout.regions.push_back({RegionKind::UdfArea, p, layout.UDFAreaSectors});
    p += layout.UDFAreaSectors;
  }

  layout.FileDataStart = p;
  layout.regions.push_back({RegionKind::FileData, p, layout.FileDataSectors});
  uint32_t total = p + layout.FileDataSectors;
  // When UDF is on, the returned size counts one extra sector for the anchor but not the rounding
  // to 32.
  const uint32_t imageSize = total + (options.udf ? 1 : 0);
  if (options.udf) {
    // AnchorAligned records whether the data already ended on a 32-sector boundary before the
    // anchor sector was added.
    layout.AnchorAligned = total % 32 == 0;
    total += 1;
  }
  // The total is rounded up to a multiple of 32. For example, 1024 data sectors with UDF become
  // 1025, then 1056.
  layout.TotalSectors = (total + 31) / 32 * 32;
  const uint32_t dataEnd = layout.FileDataStart + layout.FileDataSectors;
  // The tail runs from the end of the data to TotalSectors, so it holds the rounding and, with
  // UDF, the anchor in its last sector.
  layout.regions.push_back({RegionKind::Tail, dataEnd, layout.TotalSectors - dataEnd});
  // The anchor goes at TotalSectors - 1, the sector ImageProducer::Tail writes it into.
  if (options.udf) udf.Finish(layout.FileDataStart, layout.TotalSectors - 1);
  return imageSize;
}

}  // namespace qvr::data
