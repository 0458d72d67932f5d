// Importing an earlier session from crafted discs: the sound tree with the
// awkward parts a real disc has, the choice of volume descriptor, and damaged
// trees that must be refused whole after a bounded number of reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "crafted_disc.h"
#include "qvr/data/image_tree.h"
#include "qvr/data/rock_ridge.h"
#include "qvr/data/text.h"

namespace qvr::data::test {
namespace {

// The sector where most of the crafted discs put the root folder of the primary tree.
constexpr uint32_t kRoot = 20;

// Maps each entry's UTF-8 long name to the entry. A repeated name keeps only the last entry, and
// the pointers are valid only while the tree lives.
std::map<std::string, const TFileEntry*> Entries(const ImageTree& tree) {
  std::map<std::string, const TFileEntry*> out;
  for (const auto& e : tree.Files()) out[Utf16ToUtf8(e->LongName)] = e.get();
  return out;
}

TEST(SessionImport, ReadsTheJolietTreeWithLargeFoldersAndMultiExtentFiles) {
  CraftedDisc disc;
  // A type 1 (primary) descriptor at sector 16 whose tree holds only README.TXT. The expected
  // entries show this tree is not the one imported.
  disc.Descriptor(16, 1, 1, "", kRoot, disc.Folder(kRoot, {DirRecord("README.TXT;1", false, 100, 10)}));
  std::vector<Bytes> many;
  for (int i = 0; i < 40; ++i) many.push_back(DirRecord(Ucs2("file " + std::to_string(100 + i) + ".txt"), false, 101, 5));
  // Folder returns the folder's size in bytes, and 40 UCS-2 records need two sectors, so 31 and
  // 32.
  const uint32_t docs = disc.Folder(31, many, 30);
  ASSERT_EQ(docs, 2 * kSectorBytes) << "the folder must span two sectors";
  const uint32_t root = disc.Folder(30, {DirRecord(Ucs2("Read me first.txt;1"), false, 100, 10),
                                         DirRecord(Ucs2("Documents"), true, 31, docs),
                                         DirRecord(std::string(1, '\1'), false, 100, 10),  // not an entry
                                         DirRecord(Ucs2("big.bin"), false, 110, 4096, 0x80),
                                         DirRecord(Ucs2("big.bin"), false, 112, 100)});
  // A type 2 (supplementary) descriptor with the "%/E" escape sequence is the Joliet level 3 tree.
  disc.Descriptor(17, 2, 1, "%/E", 30, root);
  disc.Terminator(18);

  ImageTree tree;
  ASSERT_EQ(ImportFileSystem(disc.Reader(), 0, disc.size(), tree, nullptr, false), ImportOutcome::Imported);
  const auto entries = Entries(tree);
  // The 3 are "Read me first.txt" (";1" stripped), "Documents" and the merged big.bin.
  EXPECT_EQ(entries.size(), 3u + 40u);
  ASSERT_TRUE(entries.count("Read me first.txt"));
  ASSERT_TRUE(entries.count("file 139.txt")) << "the folder's second sector";
  ASSERT_TRUE(entries.count("big.bin"));
  const TFileEntry* big = entries.at("big.bin");
  EXPECT_EQ(big->Size, 4196u);
  EXPECT_EQ(big->Extent, 110u);
  EXPECT_TRUE(big->ExtentIsAbsolute);
  EXPECT_TRUE(big->Attributes & kAttrImported);
}

TEST(SessionImport, PrefersJolietThenIso1999ThenThePrimaryTree) {
  struct Case {
    const char* what;
    std::function<void(CraftedDisc&)> descriptors;
    const char* expected;
  };
  // Each tree at its own folder holds one file whose name tells the trees apart.
  auto primary = [](CraftedDisc& d, uint32_t lba) { d.Descriptor(lba, 1, 1, "", 40, d.Folder(40, {DirRecord("PRIMARY.TXT;1", false, 100, 1)})); };
  // "%/@" is the Joliet level 1 escape sequence.
  auto joliet = [](CraftedDisc& d, uint32_t lba) { d.Descriptor(lba, 2, 1, "%/@", 50, d.Folder(50, {DirRecord(Ucs2("joliet name.txt"), false, 100, 1)})); };
  // A supplementary descriptor of version 2 with no escape is the ISO 9660:1999 tree. Its names
  // are raw bytes, here UTF-8.
  auto enhanced = [](CraftedDisc& d, uint32_t lba) { d.Descriptor(lba, 2, 2, "", 60, d.Folder(60, {DirRecord("Enhanced \xc3\xa9 name.txt", false, 100, 1)})); };
  // Version 1 without an escape is neither Joliet nor 9660:1999, so the primary tree must still be
  // chosen.
  auto other = [](CraftedDisc& d, uint32_t lba) { d.Descriptor(lba, 2, 1, "", 70, d.Folder(70, {DirRecord("OTHER.TXT", false, 100, 1)})); };
  const Case cases[] = {
      {"primary alone", [&](CraftedDisc& d) { primary(d, 16); }, "PRIMARY.TXT"},
      {"Joliet after primary", [&](CraftedDisc& d) { primary(d, 16), joliet(d, 17); }, "joliet name.txt"},
      {"9660:1999 is not Joliet", [&](CraftedDisc& d) { primary(d, 16), enhanced(d, 17); }, "Enhanced \xc3\xa9 name.txt"},
      {"Joliet wins over 9660:1999", [&](CraftedDisc& d) { primary(d, 16), enhanced(d, 17), joliet(d, 18); }, "joliet name.txt"},
      {"a supplementary descriptor without the escape", [&](CraftedDisc& d) { primary(d, 16), other(d, 17); }, "PRIMARY.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CraftedDisc disc;
    c.descriptors(disc);
    // Descriptors take at most sectors 16 to 18, so the terminator at 19 follows each set.
    disc.Terminator(19);
    ImageTree tree;
    ASSERT_EQ(ImportFileSystem(disc.Reader(), 0, disc.size(), tree, nullptr, false), ImportOutcome::Imported);
    const auto entries = Entries(tree);
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries.count(c.expected));
  }
  CraftedDisc blank;
  ImageTree tree;
  // A disc with no descriptors yields NoFileSystem, not Damaged.
  EXPECT_EQ(ImportFileSystem(blank.Reader(), 0, blank.size(), tree, nullptr, false), ImportOutcome::NoFileSystem);
}

// Fills a folder's first sector with valid records up to offset end.
void FillSectorTo(CraftedDisc& disc, uint32_t lba, uint32_t end) {
  std::vector<Bytes> fill;
  // Long names fill most of the sector with records that are themselves valid.
  for (int i = 0; i < 7; ++i) fill.push_back(DirRecord(std::string(221, 'A' + i), false, 100, 0));
  fill.push_back(DirRecord(std::string(129, 'Z'), false, 100, 0));
  disc.Folder(lba, fill);
  uint32_t offset = 0;
  const Bytes& s = disc.Sector(lba);
  while (s[offset] != 0) offset += s[offset];
  ASSERT_EQ(offset, end);
}

TEST(SessionImport, DamagedTreesAreRefusedWholeAfterFewReads) {
  struct Case {
    const char* what;
    std::function<void(CraftedDisc&)> build;  // the root folder at kRoot
  };
  // Writes a record header into the space left at offset 2008, 40 bytes before the sector's end.
  // Byte 0 is the record length and byte 32 is the name length, as in an ISO 9660 directory
  // record.
  auto badRecordAtSectorEnd = [](uint8_t recordLength, uint8_t nameLength) {
    return [=](CraftedDisc& d) {
      FillSectorTo(d, kRoot, 2008);
      uint8_t* r = &d.Sector(kRoot)[2008];
      r[0] = recordLength;
      r[32] = nameLength;
      // The root is declared one sector long, so the bad record is the last thing the reader
      // meets.
      d.Descriptor(16, 1, 1, "", kRoot, kSectorBytes);
    };
  };
  // Builds a root from the given records and then runs any extra setup.
  auto withRoot = [](std::vector<Bytes> records, std::function<void(CraftedDisc&)> more = {}) {
    return [=](CraftedDisc& d) {
      d.Descriptor(16, 1, 1, "", kRoot, d.Folder(kRoot, records));
      if (more) more(d);
    };
  };
  const Case cases[] = {
      {"name longer than its record at the sector end", badRecordAtSectorEnd(40, 255)},
      {"record running past the sector", badRecordAtSectorEnd(60, 20)},
      {"record without a name", badRecordAtSectorEnd(34, 0)},
      {"root folder of 4 GiB", [](CraftedDisc& d) { d.Folder(kRoot, {}), d.Descriptor(16, 1, 1, "", kRoot, 0xFFFFFFFF); }},
      {"folder past the disc", withRoot({DirRecord("FAR", true, 5000, 2048)})},
      {"folder reaching past the disc", withRoot({DirRecord("LONG", true, 190, 40 * 2048)})},
      {"file past the disc", withRoot({DirRecord("FILE.BIN;1", false, 199, 4096)})},
      {"folder pointing at itself", withRoot({DirRecord("SELF", true, 30, 2048)},
                                             [](CraftedDisc& d) { d.Folder(30, {DirRecord("SELF", true, 30, 2048)}); })},
      {"folder pointing at the root", withRoot({DirRecord("UP", true, kRoot, 2048)})},
      {"unreadable folder", withRoot({DirRecord("GONE", true, 30, 40 * 2048)},
                                     [](CraftedDisc& d) {
                                       // Every sector the 40-sector folder at 30 would cover fails
                                       // to read.
                                       for (uint32_t s = 30; s < 70; ++s) d.Unreadable(s);
                                     })},
      {"multi-extent file left open at the folder's end",
       withRoot({DirRecord("A", true, 30, 2048), DirRecord("B", true, 31, 2048)},
                [](CraftedDisc& d) {
                  // The 0x80 flag is on the last record of folder A, and its continuation sits in
                  // another folder.
                  d.Folder(30, {DirRecord("PART.BIN;1", false, 100, 2048, 0x80)});
                  d.Folder(31, {DirRecord("PART.BIN;1", false, 101, 10)});
                })},
      {"folders nested past the depth limit", [](CraftedDisc& d) {
         // Folder kRoot+i points to kRoot+i+1 for 80 levels. The last target is never written.
         for (uint32_t i = 0; i < 80; ++i) d.Folder(kRoot + i, {DirRecord("D", true, kRoot + i + 1, 2048)});
         d.Descriptor(16, 1, 1, "", kRoot, 2048);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CraftedDisc disc;
    c.build(disc);
    ImageTree tree;
    EXPECT_EQ(ImportFileSystem(disc.Reader(), 0, disc.size(), tree, nullptr, false), ImportOutcome::Damaged);
    EXPECT_TRUE(tree.Files().empty()) << "nothing may be imported";
    // Every case is refused without reading more than 100 sectors.
    EXPECT_LT(disc.reads(), 100);
  }
}

// Names on a disc are file names: one that would climb out of its folder, or
// name a path or a shortened file, is imported with "_" in place and noted.
// A relocation folder made by another writer is no entry of its own, so the
// next session does not grow a second one beside it.
TEST(SessionImport, RockRidgeNamesBecomeFileNamesAndTheRelocationFolderStaysHidden) {
  CraftedDisc disc;
  auto named = [](const std::string& iso, bool directory, uint32_t extent, const std::string& nm,
                  std::vector<Bytes> more = {}) {
    // Each named record carries an NM entry, placed before any other system-use entries.
    more.insert(more.begin(), SuName(nm));
    return WithSystemUse(DirRecord(iso, directory, extent, directory ? 2048 : 10), more);
  };
  Bytes px(32, 0);
  // 0120777 is the POSIX mode of a symbolic link with 0777 permissions.
  Put32Both(&px[0], 0120777);
  // After the SL flags byte come the components (0, 3, "dir"), (0, 3, "sub") and an empty (0, 0).
  // Joined, they give the target "dir/sub/".
  const Bytes link = SuEntry("SL", {0, 0, 3, 'd', 'i', 'r', 0, 3, 's', 'u', 'b', 0, 0});
  disc.Folder(21, {});
  // Folder 22 is the relocation folder. Its DEEP record is marked relocated, so it may only be
  // reached through a child link.
  disc.Folder(22, {WithSystemUse(DirRecord("DEEP", true, 23, 2048), {SuName("deep"), SuRelocated()})}, kRoot);
  disc.Folder(23, {DirRecord("INSIDE", false, 100, 10)}, 22);
  const uint32_t root = disc.Folder(
      kRoot,
      {named("ETC", true, 21, "../../etc"), named("DOTS", false, 100, ".."), named("SLASH", false, 100, "a/b"),
       named("NUL", false, 100, std::string("x\0y", 3)), named("LINK", false, 0, "link", {SuEntry("PX", px), link}),
       named("DEEP", false, 0, "deep", {SuChildLink(23)}), named("RR_MOVED", true, 22, "rr_moved"),
       DirRecord("C/D", false, 100, 10)},
      kRoot, {SuSharing()});
  disc.Descriptor(16, 1, 1, "", kRoot, root);
  disc.Terminator(17);

  ImageTree tree;
  std::vector<std::string> notes;
  ASSERT_EQ(ImportFileSystem(disc.Reader(), 0, disc.size(), tree, nullptr, false, &notes), ImportOutcome::Imported);
  std::map<std::string, std::string> names;  // long name -> name as on disk
  for (const auto& [name, e] : Entries(tree)) names[name] = e->Posix.diskName;
  const std::map<std::string, std::string> expected = {
      {".._.._etc", ".._.._etc"}, {"__", "__"}, {"a_b", "a_b"},   {"x_y", "x_y"},
      {"link", "link"},           {"deep", "deep"}, {"INSIDE", ""}, {"C_D", ""}};
  EXPECT_EQ(names, expected);
  // The five notes are for "../../etc", "..", "a/b", "x\0y" and "C/D".
  EXPECT_EQ(notes.size(), 5u);
  EXPECT_NE(std::find(notes.begin(), notes.end(),
                      "the name \"x\\x00y\" on the disc is not a file name; imported as \"x_y\""),
            notes.end());
  EXPECT_EQ(Entries(tree).at("link")->Posix.linkTarget, "dir/sub/");

  // Nine levels below the root: the next session moves the deepest folder
  // into a relocation folder of its own, under the usual name.
  TDirEntry* d = tree.Root();
  // Nine nested "level" folders take the tree below the root to the depth where ISO 9660 needs a
  // relocation.
  for (int level = 0; level < 9; ++level) {
    FindRecord fd;
    fd.fileName = u"level";
    fd.attributes = kAttrDirectory;
    d = tree.AddDirectoryEntry(d, fd);
  }
  tree.SortDirectories();
  IsoHierarchy iso;
  PlanIsoHierarchy(tree, true, false, 1600000000, iso);
  ASSERT_TRUE(iso.movedEntry);
  EXPECT_EQ(Utf16ToUtf8(iso.movedEntry->LongName), "rr_moved");
}

}  // namespace
}  // namespace qvr::data::test
