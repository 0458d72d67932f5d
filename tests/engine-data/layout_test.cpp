/*
 * Checks where TDiscBurner puts each structure of an image and what it writes there: volume
 * descriptors, path tables, directory records, the El Torito boot catalog and boot image, the UDF
 * area and file data. Most tests set the burner's option flags, call ClearAll, add content, call
 * PrepareImage to fix the ImageLayout sector map, and then write the file through SaveImageFile.
 * That write reports its end through the OnWriteDone callback, so SaveAndWait blocks on it before
 * any sector is read back. The last tests call PrepareLayout and WriteHeader directly without
 * writing a file, and check udf::PathComponents on its own.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "qvr/data/byte_fields.h"
#include "qvr/data/disc_burner.h"
#include "qvr/data/iso_writer.h"
#include "qvr/data/source_tree.h"
#include "qvr/data/udf_primitives.h"
#include "test_support.h"

namespace qvr::data {
namespace {

using test::ReadBytes;
using test::ReadSector;
using test::TempDir;
using test::WriteFile;

// Saves the prepared image and waits for the end; true when it was written.
bool SaveAndWait(TDiscBurner& burner, const std::string& path) {
  // The mutex and condition variable hand the callback's result to this thread.
  std::mutex m;
  std::condition_variable cv;
  // done gates the wait below. failed is overwritten by the callback before it is read, so its
  // starting value only matters if the function returns early.
  bool done = false, failed = true;
  burner.OnWriteDone = [&](const void*, uint8_t, bool f) {
    std::lock_guard lock(m);
    done = true;
    failed = f;
    cv.notify_all();
  };
  // If SaveImageFile refuses the path, the function returns before waiting, since no completion
  // would wake it.
  if (!burner.SaveImageFile(path)) return false;
  std::unique_lock lock(m);
  // The predicate covers a callback that fires before the wait begins, and also spurious wakeups.
  cv.wait(lock, [&] { return done; });
  // The lock is released before WaitIdle, so the mutex is not held while the burner finishes its
  // work.
  lock.unlock();
  burner.WaitIdle();
  return !failed;
}

// A 0 in a sector field means the structure is absent in that case. prepared is what PrepareImage
// returns, and total is the expected TotalSectors.
struct LayoutCase {
  const char* name;
  bool joliet, iso1999, udf, boot;
  uint32_t bootRecord, enhanced, jolietVd, terminator;
  uint32_t isoL, isoM, jolietL, isoDir, jolietDir, catalog;
  uint32_t bootImage, udfStart, udfSectors, fileDataStart, total, prepared;
};

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, PlacesEveryStructure) {
  const LayoutCase& c = GetParam();
  TempDir dir;
  TDiscBurner burner;
  burner.JolietFileSystem = c.joliet;
  burner.ISO9660v1999FS = c.iso1999;
  burner.UDFBridge = c.udf;
  // ClearAll comes after the option flags are set. The tree then holds only the root, unless a
  // test adds to it.
  burner.ClearAll();
  if (c.boot) {
    // The boot file is exactly one 2048-byte sector of 0x90, so a single ReadSector can compare it
    // whole.
    WriteFile(dir / "boot.img", std::string(2048, '\x90'));
    burner.SetBootImage(dir / "boot.img");
  }
  // prepared and total differ. In the Joliet case PrepareImage returns 150, while the image holds
  // 160 sectors.
  EXPECT_EQ(burner.PrepareImage(), c.prepared);
  const ImageLayout& l = burner.Layout();
  // The primary descriptor sits at sector 16 in every case; sectors 0 to 15 are the system area.
  EXPECT_EQ(l.PrimarySector, 16u);
  EXPECT_EQ(l.BootRecordSector, c.bootRecord);
  EXPECT_EQ(l.EnhancedSector, c.enhanced);
  EXPECT_EQ(l.JolietSector, c.jolietVd);
  EXPECT_EQ(l.TerminatorSector, c.terminator);
  EXPECT_EQ(l.ISOLPathTable, c.isoL);
  EXPECT_EQ(l.ISOMPathTable, c.isoM);
  EXPECT_EQ(l.JolietLPathTable, c.jolietL);
  EXPECT_EQ(l.ISODirArea, c.isoDir);
  EXPECT_EQ(l.JolietDirArea, c.jolietDir);
  EXPECT_EQ(l.BootCatalogSector, c.catalog);
  EXPECT_EQ(l.BootImageSector, c.bootImage);
  EXPECT_EQ(l.UDFAreaStart, c.udfStart);
  EXPECT_EQ(l.UDFAreaSectors, c.udfSectors);
  EXPECT_EQ(l.FileDataStart, c.fileDataStart);
  EXPECT_EQ(l.TotalSectors, c.total);
  EXPECT_EQ(burner.GetImageSectors(), c.total);

  ASSERT_TRUE(SaveAndWait(burner, dir / "out.iso"));
  // The file is total × 2048 bytes, for example 160 × 2048 = 327680 in the root-only Joliet case.
  EXPECT_EQ(std::filesystem::file_size(dir / "out.iso"), uint64_t{c.total} * 2048);
  // Type code 255 marks the volume descriptor set terminator.
  EXPECT_EQ(ReadSector(dir / "out.iso", c.terminator)[0], 255);
  if (c.boot) {
    const auto image = ReadSector(dir / "out.iso", c.bootImage);
    EXPECT_EQ(image, std::vector<uint8_t>(2048, 0x90)) << "boot image streamed where the catalog points";
    const auto catalog = ReadSector(dir / "out.iso", c.catalog);
    // Byte 40 of the catalog is the load sector of the initial entry. It must name the sector
    // where the boot file's bytes were actually streamed.
    EXPECT_EQ(Get32LE(&catalog[40]), c.bootImage);
    // Byte 71 of the El Torito boot record holds the sector of the boot catalog.
    EXPECT_EQ(Get32LE(&ReadSector(dir / "out.iso", c.bootRecord)[71]), c.catalog);
  }
  if (c.udf) {
    // The UDF anchor is the last sector, for example 287 when total is 288. Its tag location at
    // byte 12 must repeat that number.
    const auto anchor = ReadSector(dir / "out.iso", c.total - 1);
    EXPECT_EQ(Get16LE(&anchor[0]), udf::kAnchor);
    EXPECT_EQ(Get32LE(&anchor[12]), c.total - 1);
    EXPECT_EQ(Get16LE(&ReadSector(dir / "out.iso", c.udfStart)[0]), udf::kFileEntry) << "root File Entry";
  }
}

// Traced for Joliet: PVD 16, SVD 17, terminator 18, path tables 19, 20 and 21, ISO root 23, Joliet
// root 24, data at 150. A boot record pushes each of these up by one, and the catalog goes after
// the directories. With the UDF bridge the path tables move to 259 and a 2-sector UDF area follows
// the directories. With both, the catalog and boot image come before the UDF area (265, 266, then
// 267), so file data starts at 269.
INSTANTIATE_TEST_SUITE_P(
    RootOnly, Layout,
    ::testing::Values(
        LayoutCase{"Joliet", true, false, false, false, 0, 0, 17, 18, 19, 20, 21, 23, 24, 0, 0, 0, 0, 150, 160, 150},
        LayoutCase{"IsoOnly", false, false, false, false, 0, 0, 0, 17, 18, 19, 0, 20, 0, 0, 0, 0, 0, 150, 160, 150},
        LayoutCase{"BootAndJoliet", true, false, false, true, 17, 0, 18, 19, 20, 21, 22, 24, 25, 26, 150, 0, 0, 151,
                   160, 151},
        LayoutCase{"Iso1999AndJoliet", true, true, false, false, 0, 17, 18, 19, 20, 21, 22, 24, 25, 0, 0, 0, 0, 150,
                   160, 150},
        LayoutCase{"UdfBridge", true, false, true, false, 0, 0, 17, 18, 259, 260, 261, 263, 264, 0, 0, 265, 2, 267,
                   288, 268},
        // One order for a boot image with the UDF bridge: the boot image first, then the UDF area.
        LayoutCase{"UdfBridgeAndBoot", true, false, true, true, 17, 0, 18, 19, 259, 260, 261, 263, 264, 265, 266, 267,
                   2, 269, 288, 270}),
    [](const auto& info) { return std::string(info.param.name); });

// A root-only image with default options, which include Joliet. The volume ID is upper-cased in
// the primary descriptor, and the Joliet descriptor keeps its case in big-endian UCS-2: byte 40 is
// 0 and byte 41 is 'm'.
TEST(IsoHeader, RootOnlyDescriptorsPathTablesAndDirectories) {
  TempDir dir;
  TDiscBurner burner;
  burner.SetVolumeID("my disc");
  burner.ClearAll();
  burner.PrepareImage();
  ASSERT_TRUE(SaveAndWait(burner, dir / "root.iso"));
  const std::string image = dir / "root.iso";

  // The system area is left all zero when there is no boot image.
  for (uint32_t s = 0; s < 16; ++s) EXPECT_EQ(ReadSector(image, s), std::vector<uint8_t>(2048, 0));
  const auto pvd = ReadSector(image, 16), svd = ReadSector(image, 17);
  EXPECT_EQ(std::string(pvd.begin() + 1, pvd.begin() + 6), "CD001");
  EXPECT_EQ(pvd[0], 1);
  EXPECT_EQ(std::string(pvd.begin() + 40, pvd.begin() + 47), "MY DISC");
  // The volume space size is recorded both-endian: little at byte 80, big at byte 84.
  EXPECT_EQ(Get32LE(&pvd[80]), 160u);
  EXPECT_EQ(Get32BE(&pvd[84]), 160u);
  EXPECT_EQ(pvd[88], 0) << "the escape sequence belongs to the Joliet descriptor only";
  // The path table size is 10 bytes: the root record has 8 bytes of header, a 1-byte identifier
  // and 1 pad byte.
  EXPECT_EQ(Get32LE(&pvd[132]), 10u);
  EXPECT_EQ(Get32LE(&pvd[140]), 19u);
  EXPECT_EQ(Get32BE(&pvd[148]), 20u);
  // The root directory record is embedded at byte 156; its extent field lies 2 bytes in.
  EXPECT_EQ(Get32LE(&pvd[156 + 2]), 23u);
  EXPECT_EQ(pvd[881], 1);
  EXPECT_EQ(svd[0], 2);
  // These are the Joliet escape sequence bytes, which only the supplementary descriptor carries.
  EXPECT_EQ(std::vector<uint8_t>(svd.begin() + 88, svd.begin() + 91), (std::vector<uint8_t>{0x25, 0x2F, 0x40}));
  EXPECT_EQ(svd[40], 0);
  EXPECT_EQ(svd[41], 'm');
  EXPECT_EQ(Get32LE(&svd[140]), 21u);
  EXPECT_EQ(Get32LE(&svd[156 + 2]), 24u);

  // The L and M tables differ only in byte order. Each holds identifier length 1, extent 23 and
  // parent 1, followed by the identifier 0 and a pad byte.
  const std::vector<uint8_t> rootL = {1, 0, 23, 0, 0, 0, 1, 0, 0, 0};
  const std::vector<uint8_t> rootM = {1, 0, 0, 0, 0, 23, 0, 1, 0, 0};
  EXPECT_EQ(ReadBytes(image, 19 * 2048, 10), rootL);
  EXPECT_EQ(ReadBytes(image, 20 * 2048, 10), rootM);
  // A root with no children holds a 34-byte "." record with directory flag 2 and identifier 0,
  // then ".." with identifier 1. Offset 68 is the zero byte after both.
  const auto isoRoot = ReadSector(image, 23), jolietRoot = ReadSector(image, 24);
  for (const auto* root : {&isoRoot, &jolietRoot}) {
    EXPECT_EQ((*root)[0], 34);
    EXPECT_EQ((*root)[25], 2);
    EXPECT_EQ((*root)[33], 0);
    EXPECT_EQ((*root)[34 + 33], 1) << "the parent record";
    EXPECT_EQ((*root)[68], 0) << "nothing after . and ..";
  }
  // The Joliet root's self record points at its own sector, 24, not at the ISO root's 23.
  EXPECT_EQ(Get32LE(&jolietRoot[2]), 24u);
}

// Walks the records of a directory extent: each starts inside one sector and
// ends inside it.
std::vector<std::vector<uint8_t>> Records(const std::string& image, uint32_t extent, uint32_t size) {
  // Only whole sectors of size are walked; any remainder below 2048 bytes is ignored.
  std::vector<std::vector<uint8_t>> records;
  const auto bytes = ReadBytes(image, uint64_t{extent} * 2048, size);
  for (uint32_t sector = 0; sector < size / 2048; ++sector) {
    uint32_t at = sector * 2048;
    // A zero length byte ends the sector's records: the rest of that sector is padding, and the
    // walk goes on at the next sector.
    while (at < (sector + 1) * 2048 && bytes[at] != 0) {
      EXPECT_LE(at % 2048 + bytes[at], 2048u) << "a record straddles a sector";
      records.emplace_back(bytes.begin() + at, bytes.begin() + at + bytes[at]);
      at += bytes[at];
    }
  }
  return records;
}

TEST(IsoDirectories, RecordsFillSectorsFlagsExtentsAndPadding) {
  TempDir dir;
  WriteFile(dir / "one", "1");
  WriteFile(dir / "empty", "");
  TDiscBurner burner;
  burner.ClearAll();
  ImageTree& tree = burner.Tree();
  // Each name is 7 characters, so each record is 33 + 7 = 40 bytes with no pad byte.
  for (int i = 0; i < 60; ++i) {  // ISO records of 40 bytes
    char name[8];
    std::snprintf(name, sizeof name, "F%02d.TXT", i);
    const std::u16string n(name, name + 7);
    ASSERT_TRUE(burner.AddFile(u"\\", dir / "one", n, n));
  }
  // The first name is empty here. EMPTY.TX has 8 characters, so its record is 33 + 8 = 41 bytes,
  // padded to 42.
  ASSERT_TRUE(burner.AddFile(u"\\", dir / "empty", u"", u"EMPTY.TX"));  // 8 characters: padded record
  TDirEntry* odd = burner.AddDirectory(u"\\", u"ABC");                   // 3 characters: padded path record
  ASSERT_NE(odd, nullptr);
  FindRecord hidden;
  hidden.fileName = u"hidden.bin";
  hidden.attributes = kAttrHidden | kAttrArchive;
  hidden.size = 1;
  const std::string source = dir / "one";
  // Entries are added straight to the tree under ABC, with flag true, extent 0 and the one-byte
  // source file.
  tree.AddEntry(odd, hidden, true, 0, &source);
  FindRecord plain = hidden;
  plain.fileName = u"plain.bin";
  plain.attributes = 0;  // no attribute bits: not hidden
  tree.AddEntry(odd, plain, true, 0, &source);
  FindRecord imported = plain;
  imported.fileName = u"imported.bin";
  imported.attributes = kAttrImported;
  // The imported entry has no source path. Its extent, 5000, is given directly and must come out
  // unchanged.
  tree.AddEntry(odd, imported, true, 5000, nullptr);
  burner.PrepareImage();
  ASSERT_TRUE(SaveAndWait(burner, dir / "dirs.iso"));
  const std::string image = dir / "dirs.iso";
  const ImageLayout& l = burner.Layout();

  TDirEntry* root = tree.Root();
  // 68 + 60 × 40 + 42 + 36 (the ABC record, 33 + 3) = 2546 bytes, which is more than one 2048-byte
  // sector.
  EXPECT_EQ(root->ISOSize, 4096u) << "68 + 61 records do not fit one sector";
  const auto records = Records(image, l.ISODirArea + root->ISOExtent, root->ISOSize);
  // The 64 records are ".", "..", the 60 F files, EMPTY.TX and ABC.
  ASSERT_EQ(records.size(), 2 + 60 + 2u);
  uint32_t expectedExtent = l.FileDataStart;
  for (const auto& r : records) {
    const std::string id(r.begin() + 33, r.begin() + 33 + r[32]);
    if (id.size() == 7) {
      EXPECT_EQ(r[0], 40);
      // Each 1-byte file takes one sector, and the files are laid out in record order, so their
      // extents count up by one from FileDataStart.
      EXPECT_EQ(Get32LE(&r[2]), expectedExtent++) << "a 1-byte file takes one sector";
      EXPECT_EQ(Get32LE(&r[10]), 1u);
    } else if (id == "EMPTY.TX") {
      EXPECT_EQ(r[0], 42) << "even identifier length: pad byte";
      EXPECT_EQ(Get32LE(&r[2]), 0u);
      EXPECT_EQ(Get32LE(&r[10]), 0u);
    }
  }
  // The root path record takes the first 10 bytes. The second record starts at byte 10, with its
  // extent at 12, parent at 16, identifier at 18–20 and pad at 21, so 22 bytes are read.
  const auto path = ReadBytes(image, uint64_t{l.ISOLPathTable} * 2048, 22);
  EXPECT_EQ(path[10], 3) << "second path record: ABC";
  EXPECT_EQ(std::string(path.begin() + 18, path.begin() + 21), "ABC");
  EXPECT_EQ(path[21], 0) << "odd identifier length: pad byte";
  // The path table stores the absolute sector, which is the area start plus the directory's
  // relative extent.
  EXPECT_EQ(Get32LE(&path[12]), l.ISODirArea + odd->ISOExtent);

  // The same three children are checked in the ISO tree and in the Joliet tree, each at its own
  // area and size.
  for (const bool joliet : {false, true}) {
    const auto sub = Records(image, (joliet ? l.JolietDirArea + odd->JolietExtent : l.ISODirArea + odd->ISOExtent),
                             joliet ? odd->JolietSize : odd->ISOSize);
    // Five records: ".", "..", then the three files, where indexes 2, 3 and 4 follow the order
    // given below.
    ASSERT_EQ(sub.size(), 5u);
    // Child order: HIDDEN.BIN, IMPORTED.BIN (as 8.3: IMPORTED.BIN), PLAIN.BIN.
    EXPECT_EQ(sub[2][25], 1) << "hidden attribute sets the hidden flag";
    EXPECT_EQ(Get32LE(&sub[3][2]), 5000u) << "an imported file keeps its absolute extent";
    EXPECT_EQ(sub[4][25], 0) << "attributes 0 are not hidden";
  }
}

// The source path does not exist; only the layout and the header bytes are built, so nothing is
// read from it.
TEST(IsoDirectories, FilesOfFourGibibytesAndMoreTakeSeveralExtents) {
  ImageTree tree;
  FindRecord big;
  big.fileName = u"big.bin";
  // This is 5 GiB, which takes 5 << 19 = 2621440 sectors; the 4 GiB file takes 1 << 21.
  big.size = 5ull << 30;
  big.attributes = kAttrArchive;
  const std::string source = "/nonexistent";
  TFileEntry* e = tree.AddEntry(tree.Root(), big, true, 0, &source).entry;
  FindRecord exact = big;
  exact.fileName = u"exact.bin";
  exact.size = 1ull << 32;
  tree.AddEntry(tree.Root(), exact, true, 0, &source);
  ImageOptions options;
  UdfBridge udf;
  ImageLayout layout;
  PrepareLayout(tree, options, udf, layout);
  const auto header = WriteHeader(tree, options, layout, udf);

  for (const uint32_t area : {layout.ISODirArea, layout.JolietDirArea}) {
    // The header buffer covers the sectors from 0 on, so a directory area is found at sector ×
    // 2048. The 68 bytes skipped are the "." and ".." records.
    const uint8_t* r = header.data() + size_t{area} * 2048 + 68;
    // big.bin: 0xFFFFF800 + the rest; exact.bin (4 GiB exactly): 0xFFFFF800 + 2048.
    const struct {
      // Each record but the last has 0xFFFFF800 bytes, which is 0x1FFFFF sectors, and flag 0x80
      // (more extents follow). The last record has flag 0 and holds the remainder: 5 GiB −
      // 0xFFFFF800 = 1073743872 bytes, or 2048 for exactly 4 GiB.
      uint32_t extent, length;
      uint8_t flags;
    } expected[] = {
        {layout.FileDataStart + e->Extent, 0xFFFFF800u, 0x80},
        {layout.FileDataStart + e->Extent + 0x1FFFFF, static_cast<uint32_t>((5ull << 30) - 0xFFFFF800u), 0},
        {layout.FileDataStart + (5u << 19), 0xFFFFF800u, 0x80},
        {layout.FileDataStart + (5u << 19) + 0x1FFFFF, 2048, 0},
    };
    for (const auto& x : expected) {
      // Each extent location is both-endian: little at byte 2, big at byte 6.
      EXPECT_EQ(Get32LE(r + 2), x.extent);
      EXPECT_EQ(Get32BE(r + 6), x.extent);
      EXPECT_EQ(Get32LE(r + 10), x.length);
      EXPECT_EQ(r[25], x.flags);
      // The next record starts right after this one, at the length given in its first byte.
      r += r[0];
    }
  }
  // The total is 2621440 + 2097152 sectors: both files laid end to end.
  EXPECT_EQ(layout.FileDataSectors, (5u << 19) + (1u << 21));
}

// The identifier area of a directory, checked descriptor by descriptor.
TEST(UdfBridge, IdentifiersCrossSectorsAndCarryTheirStartBlock) {
  // The 61 long names make the root's identifier area span more than one sector, so at least one
  // identifier crosses a sector boundary.
  TempDir dir;
  WriteFile(dir / "f", "x");
  WriteFile(dir / "empty", "");
  TDiscBurner burner;
  burner.UDFBridge = true;
  burner.SetVolumeID("Twenty characters ok");
  burner.ClearAll();
  for (int i = 0; i < 60; ++i)
    ASSERT_TRUE(burner.AddFile(u"\\", dir / "f", u"", u"a rather long file name number " + std::u16string(1, u'A' + i % 26) +
                                                       std::u16string(1, u'a' + i / 26)));
  ASSERT_TRUE(burner.AddFile(u"\\", dir / "empty", u"", u"zero"));
  burner.PrepareImage();
  ASSERT_TRUE(SaveAndWait(burner, dir / "udf.iso"));
  const std::string image = dir / "udf.iso";
  const ImageLayout& l = burner.Layout();
  const TDirEntry* root = burner.Tree().Root();

  // Sector 32 holds the UDF primary volume descriptor. Its 32-byte volume identifier field starts
  // at byte 24, and its last byte holds the used length.
  const auto pvd = ReadSector(image, 32);
  EXPECT_EQ(pvd[24 + 31], 31) << "volume identifier cut to 15 characters";
  // Sector 48 must open with a copy of the primary volume descriptor.
  EXPECT_EQ(Get16LE(&ReadSector(image, 48)[0]), udf::kPrimaryVolume) << "reserve sequence";

  const auto fe = ReadSector(image, root->UDFEntrySector);
  EXPECT_EQ(Get16LE(&fe[0]), udf::kFileEntry);
  const uint64_t areaBytes = root->UDFIdentifierBytes;
  // The root File Entry's information length (byte 56) equals the byte size of its identifier
  // area.
  EXPECT_EQ(Get32LE(&fe[56]), areaBytes);
  const auto area = ReadBytes(image, uint64_t{root->UDFIdentifierSector} * 2048, SectorsFor(areaBytes) * 2048);
  uint32_t at = 0, count = 0, straddling = 0;
  while (at < areaBytes) {
    const uint8_t* f = &area[at];
    ASSERT_EQ(Get16LE(f), udf::kFileIdentifier) << "at " << at;
    // A File Identifier Descriptor is 38 bytes plus the identifier length in byte 19, rounded up
    // to a multiple of 4. For example, 38 + 35 = 73 rounds to 76.
    const uint32_t length = (38 + f[19] + 3) & ~3u;
    // The tag checksum is the byte sum, modulo 256, of tag bytes 0 to 15 without byte 4 itself.
    uint8_t sum = 0;
    for (int i = 0; i < 16; ++i)
      if (i != 4) sum = static_cast<uint8_t>(sum + f[i]);
    EXPECT_EQ(f[4], sum);
    // The CRC covers the descriptor after its 16-byte tag.
    EXPECT_EQ(Get16LE(f + 8), udf::Crc(f + 16, length - 16));
    // The tag location is the block where the descriptor begins: the sector minus 257. A
    // descriptor that crosses a sector carries the earlier block.
    EXPECT_EQ(Get32LE(f + 12), root->UDFIdentifierSector + at / 2048 - 257) << "block where it starts";
    // A descriptor straddles when its first and last bytes fall in different 2048-byte blocks.
    if (at / 2048 != (at + length - 1) / 2048) ++straddling;
    at += length;
    ++count;
  }
  EXPECT_EQ(count, 62u) << "parent entry and 61 children";
  EXPECT_GT(straddling, 0u);

  const TFileEntry* zero = burner.Tree().FindChild(root, u"zero");
  const auto zeroFe = ReadSector(image, zero->UDFEntryLocation);
  // An empty file's entry records length 0, and its allocation descriptor at 176–183 has length 0
  // and position 0.
  EXPECT_EQ(Get32LE(&zeroFe[56]), 0u);
  EXPECT_EQ(Get32LE(&zeroFe[176]), 0u);
  EXPECT_EQ(Get32LE(&zeroFe[180]), 0u);
  // The whole image is padded to a multiple of 32 sectors.
  EXPECT_EQ(l.TotalSectors % 32, 0u);
}

// One path component: type, identifier length, version 0, identifier.
std::vector<uint8_t> Component(uint8_t type, std::vector<uint8_t> identifier = {}) {
  // Bytes 2 and 3 are the component's version, always 0 here. Type 2 is the root, 3 the parent, 4
  // the current directory and 5 a named component.
  std::vector<uint8_t> c = {type, static_cast<uint8_t>(identifier.size()), 0, 0};
  c.insert(c.end(), identifier.begin(), identifier.end());
  return c;
}
std::vector<uint8_t> Name8(std::string_view text) {
  // The leading 8 is the identifier's compression ID: 8 bits per character.
  std::vector<uint8_t> id = {8};
  id.insert(id.end(), text.begin(), text.end());
  return id;
}
std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// In "../a//./b/" the empty parts from "//" and the trailing "/" add nothing, and "." becomes type
// 4. U+00E9 fits in 8 bits; U+0436 needs 16 bits, stored big-endian.
TEST(UdfBridge, LinkTargetsBecomePathComponents) {
  const struct {
    const char* target;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"sub/file.txt", Joined({Component(5, Name8("sub")), Component(5, Name8("file.txt"))})},
      {"/etc/x", Joined({Component(2), Component(5, Name8("etc")), Component(5, Name8("x"))})},
      {"../a//./b/", Joined({Component(3), Component(5, Name8("a")), Component(4), Component(5, Name8("b"))})},
      // Latin-1 names take 8 bits a character, any other 16.
      {"\xC3\xA9/\xD0\xB6", Joined({Component(5, {8, 0xE9}), Component(5, {16, 0x04, 0x36})})},
      {"/", Component(2)},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(udf::PathComponents(c.target, out)) << c.target;
    EXPECT_EQ(out, c.expected) << c.target;
  }
  std::vector<uint8_t> out;
  // The identifier is 1 compression byte + 254 bytes = 255, which is the most a one-byte length
  // can hold.
  EXPECT_TRUE(udf::PathComponents(std::string(254, 'n'), out)) << "254 characters fit with 8 bits each";
  // 255 characters plus the compression byte make 256, one too many.
  EXPECT_FALSE(udf::PathComponents("a/" + std::string(255, 'n'), out)) << "a name longer than a component";
  // The wide character forces 16 bits for all 129 characters: 1 + 258 bytes.
  EXPECT_FALSE(udf::PathComponents(std::string(128, 'n') + "\xD0\xB6", out)) << "129 wide characters";
}

// With links kept (the Rock Ridge option) the UDF tree records them as links
// too: a File Entry of type 12 with the path components embedded in it.
TEST(UdfBridge, KeptSymbolicLinksAreFileEntriesOfTypeTwelve) {
  TempDir dir;
  WriteFile(dir / "src/sub/file.txt", "data");
  std::filesystem::create_symlink("sub/file.txt", dir / "src/link");
  std::string far;
  for (int i = 0; i < 100; ++i) far += "/twenty-characters-x";  // 2500 bytes of components: no room in the entry
  std::filesystem::create_symlink(far, dir / "src/far");
  // The same tree is walked twice. With Rock Ridge the links stay links; without it they are
  // followed.
  for (const bool rock : {true, false}) {
    SCOPED_TRACE(rock ? "links kept" : "links followed");
    TDiscBurner burner;
    burner.UDFBridge = true;
    burner.RockRidge = rock;
    burner.ClearAll();
    // The walker's message callback is ignored here.
    SourceTreeWalker walker(burner, [](const std::string&) {});
    std::string error;
    ASSERT_TRUE(walker.AddPath(dir / "src", &error)) << error;
    burner.PrepareImage();
    const std::string image = dir / "udf.iso";
    ASSERT_TRUE(SaveAndWait(burner, image));
    const TDirEntry* src = burner.Tree().FindChild(burner.Tree().Root(), u"src")->Directory;

    const auto fe = ReadSector(image, burner.Tree().FindChild(src, u"link")->UDFEntryLocation);
    ASSERT_EQ(Get16LE(&fe[0]), udf::kFileEntry);
    if (!rock) {
      // File type 5 means a regular file. Its length is 4 bytes, the text "data" behind the link.
      EXPECT_EQ(fe[27], 5) << "a followed link is the file it leads to";
      EXPECT_EQ(Get32LE(&fe[56]), 4u);
      EXPECT_EQ(burner.Tree().FindChild(src, u"far"), nullptr) << "its target does not exist";
      continue;
    }
    const std::vector<uint8_t> components = Joined({Component(5, Name8("sub")), Component(5, Name8("file.txt"))});
    const uint32_t n = static_cast<uint32_t>(components.size());
    EXPECT_EQ(fe[27], 12) << "file type: symbolic link";
    // The low three bits of the ICB tag flags give the allocation type; 3 means the data is
    // embedded in the entry.
    EXPECT_EQ(Get16LE(&fe[34]) & 7, 3) << "data embedded in the entry";
    EXPECT_EQ(Get32LE(&fe[56]), n) << "information length";
    EXPECT_EQ(Get32LE(&fe[64]), 0u) << "no blocks recorded";
    EXPECT_EQ(Get32LE(&fe[172]), n) << "length of the embedded data";
    EXPECT_EQ(std::vector<uint8_t>(fe.begin() + 176, fe.begin() + 176 + n), components);
    // The fixed part of the File Entry is 176 bytes; without its 16-byte tag that leaves 160, plus
    // the n embedded bytes.
    EXPECT_EQ(Get16LE(&fe[10]), 160 + n) << "the tag's CRC covers the entry and its data";
    EXPECT_EQ(Get16LE(&fe[8]), udf::Crc(&fe[16], 160 + n));

    const auto farFe = ReadSector(image, burner.Tree().FindChild(src, u"far")->UDFEntryLocation);
    EXPECT_EQ(farFe[27], 5) << "a target too long for the entry leaves an empty file";
    EXPECT_EQ(Get32LE(&farFe[56]), 0u);
  }
}

}  // namespace
}  // namespace qvr::data
