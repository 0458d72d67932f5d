// Digests, the two lists a disc carries, and the catalogue.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvr/archive/catalogue.h"
#include "qvr/archive/manifest.h"
#include "qvr/archive/sha256.h"
#include "test_support.h"

namespace qvr::archive {
namespace {

using data::test::TempDir;

// Each known digest is checked twice: once through Sha256Hex in one call, and once through a
// Sha256 object fed in slices. Both ways must agree, so bytes that Write keeps back between calls
// cannot change the result.
TEST(Sha256, KnownDigestsWholeAndInPieces) {
  const std::string million(1000000, 'a');
  const struct {
    std::string text, digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",  // 56 bytes: the length needs a block of its own
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sha256Hex(c.text), c.digest) << c.text.size() << " bytes";
    // Slices of 63, 64 and 65 bytes sit around SHA-256's 64-byte block. A slice then ends just
    // before, on or just after a block edge, and the next Write must carry on from bytes that were
    // held back.
    for (std::size_t piece : {1u, 63u, 64u, 65u, 4096u}) {
      Sha256 s;
      // The last slice is cut to what remains. For example, the 56-byte text with slices of 63 is
      // a single Write of 56 bytes. For the empty text the loop never runs, so FinishHex on a
      // fresh object must give the empty digest.
      for (std::size_t at = 0; at < c.text.size(); at += piece) s.Write(c.text.data() + at, std::min(piece, c.text.size() - at));
      EXPECT_EQ(s.FinishHex(), c.digest) << c.text.size() << " bytes in pieces of " << piece;
    }
  }
}

// The entries cover an ordinary photo, a path with a backslash and a line break whose size and
// time are zero, and a size of 5000000000, which is above 2^32. Each digest is 64 copies of one
// hex digit.
Manifest Sample() {
  Manifest m;
  m.setName = "Photos 2026";
  m.disc = 2;
  m.discs = 3;
  m.date = 1797170988;
  m.entries = {{"photos/a.jpg", 12345, 1600000000, std::string(64, 'a')},
               {"odd/back\\slash and\nline", 0, 0, std::string(64, 'b')},
               {"big.bin.part001", 5000000000ull, 1700000000, std::string(64, 'c')}};
  return m;
}

TEST(Manifest, ReadsBackWhatItWritesWithTheWidthsKnownBeforeTheDigests) {
  const Manifest m = Sample();
  const std::string text = FormatManifest(m);
  Manifest back;
  std::string error;
  ASSERT_TRUE(ParseManifest(text, back, &error)) << error << "\n" << text;
  EXPECT_EQ(back, m);
  // The lists are laid out with placeholders and filled in later: same bytes, same size.
  Manifest blank = m;
  // Clearing every digest must leave both texts the same length. So a digest always takes the same
  // width, and a disc's lists can be written before its files are hashed.
  for (ManifestEntry& e : blank.entries) e.sha256.clear();
  EXPECT_EQ(FormatManifest(blank).size(), text.size());
  EXPECT_EQ(FormatSums(blank.entries).size(), FormatSums(m.entries).size());
  uint64_t perEntry = 0;
  // EntryListBytes is the cost of one entry in both lists together. The sum for all entries, plus
  // a manifest with no entries, must equal the manifest and the sums file added together.
  for (const ManifestEntry& e : m.entries) perEntry += EntryListBytes(e.path, e.size);
  EXPECT_EQ(perEntry + FormatManifest(Manifest{m.setName, 2, 3, m.date, {}}).size(), text.size() + FormatSums(m.entries).size());
  // ListHeaderBytes only has to be at least the real header, so planning may reserve a little more
  // than is used.
  EXPECT_GE(ListHeaderBytes(m.setName), FormatManifest(Manifest{m.setName, 2, 3, m.date, {}}).size());
  // sha256sum's own escaping for a path holding "\" or a line break.
  EXPECT_NE(FormatSums(m.entries).find("\\" + std::string(64, 'b') + "  odd/back\\\\slash and\\nline\n"), std::string::npos);
}

TEST(Manifest, DamagedTextsAreRefused) {
  const std::string good = FormatManifest(Sample());
  // Each `from` must appear in the formatted sample. If it does not, find returns npos and replace
  // throws std::out_of_range.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  // The damaged texts are: nothing at all, unrelated text, the final line break dropped, disc 4 of
  // a 3-disc set, a non-hex character in a digest, a non-digit in a size, a time without its
  // seconds, and the set-name line removed.
  const std::string cases[] = {
      "",
      "just some text\n",
      good.substr(0, good.size() - 1),                   // the last line does not end
      replaced("Disc: 2 of 3", "Disc: 4 of 3"),          // a disc beyond the set
      replaced(std::string(64, 'a'), std::string(63, 'a') + "G"),
      replaced("  12345  ", "  12x45  "),
      replaced("2020-09-13 12:26:40", "2020-09-13 12:26"),
      replaced("Archive set: Photos 2026\n", ""),
  };
  for (const std::string& text : cases) {
    Manifest m;
    std::string error;
    EXPECT_FALSE(ParseManifest(text, m, &error)) << text;
    // A refusal must always give its reason in `error`.
    EXPECT_FALSE(error.empty());
  }
}

TEST(Manifest, VolumeLabelsAndSetNames) {
  EXPECT_EQ(VolumeLabel("Photos", 2, 14), "Photos 2-14");
  const std::string label = VolumeLabel("A very long name of a photo archive", 12, 14);
  EXPECT_EQ(label, "A very long name of a phot 12-14");
  // "A very long name of a phot" is 26 bytes, and with " 12-14" it fills the 32-byte limit
  // exactly. In the next check the suffix " 1-2" leaves 28 bytes. The 28th would be the first byte
  // of "é", so the cut falls back to 27.
  EXPECT_LE(label.size(), 32u);
  // Cut on a character boundary: "é" is two bytes.
  EXPECT_EQ(VolumeLabel(std::string(27, 'x') + "\xC3\xA9" + "z", 1, 2), std::string(27, 'x') + " 1-2");
  // ValidSetName accepts a null error pointer. It refuses names that are empty, that contain a
  // slash, tab or backslash, or that are longer than 64 bytes, but it allows spaces and
  // parentheses.
  for (const char* bad : {"", "a/b", "tab\there", "back\\slash"}) EXPECT_FALSE(ValidSetName(bad, nullptr)) << bad;
  EXPECT_FALSE(ValidSetName(std::string(65, 'n'), nullptr));
  EXPECT_TRUE(ValidSetName("Photos 2026 (Bilder)", nullptr));
}

// Files are referred to by their index in plan.files. Disc one holds files 0 and 2, so 100 + 10 =
// 110 bytes. Disc two holds files 1 and 3, so 7000000 + 50 = 7000050 bytes. File 3 is part 2 of
// /src/big.bin, starting at offset 4096.
SetPlan TwoDiscPlan() {
  SetPlan plan;
  plan.setName = "Records";
  plan.capacity = 5000;
  plan.folders = {"docs", "docs/2020", "music"};
  plan.files = {{"docs/2020/Tax.pdf", "/src/docs/2020/Tax.pdf", 100, 5, 0, 0},
                {"music/song.flac", "/src/music/song.flac", 7000000, 6, 0, 0},
                {"docs/readme.txt", "/src/docs/readme.txt", 10, 7, 0, 0},
                {"big.bin.part002", "/src/big.bin", 50, 8, 4096, 2}};
  PlannedDisc one;
  one.files = {0, 2};
  one.folders = {0, 1};
  one.bytes = 110;
  one.sectors = 200;
  PlannedDisc two;
  two.files = {1, 3};
  two.folders = {2};
  two.bytes = 7000050;
  two.sectors = 3600;
  plan.discs = {one, two};
  return plan;
}

TEST(Catalogue, KeepsTheWholePlanAndFindsFilesOnTheirDiscs) {
  TempDir dir;
  std::string error;
  auto c = Catalogue::Open(dir / "sets.db", &error);
  ASSERT_TRUE(c) << error;
  const SetPlan plan = TwoDiscPlan();
  ASSERT_TRUE(c->AddSet(plan, "cd-r", 1000, &error)) << error;
  // The second AddSet with the same name must fail, and the first set must stay as it was.
  EXPECT_FALSE(c->AddSet(plan, "cd-r", 1000, &error)) << "a name is used once";
  SetPlan other = plan;
  other.setName = "Other";
  // "Other" loses disc two, so song.flac and big.bin.part002 are on none of its discs. Its file 0
  // is renamed so that a search can tell the two sets apart.
  other.discs.pop_back();
  other.files[0].path = "elsewhere/TAX-2021.pdf";
  ASSERT_TRUE(c->AddSet(other, "bd-r", 1000, &error)) << error;

  // A second connection (another process) sees the same plan, files in their places.
  auto again = Catalogue::Open(dir / "sets.db", &error);
  // The second Open reads the same file that the first connection wrote. It does not rely on
  // anything kept in memory.
  ASSERT_TRUE(again) << error;
  SetPlan back;
  std::string medium;
  ASSERT_TRUE(again->LoadSet("Records", back, &medium, &error)) << error;
  EXPECT_EQ(medium, "cd-r");
  EXPECT_EQ(back.capacity, plan.capacity);
  ASSERT_EQ(back.files.size(), plan.files.size());
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    EXPECT_EQ(back.files[i].path, plan.files[i].path);
    EXPECT_EQ(back.files[i].source, plan.files[i].source);
    EXPECT_EQ(back.files[i].size, plan.files[i].size);
    EXPECT_EQ(back.files[i].offset, plan.files[i].offset);
    EXPECT_EQ(back.files[i].part, plan.files[i].part);
  }
  ASSERT_EQ(back.discs.size(), 2u);
  for (std::size_t d = 0; d < 2; ++d) {
    EXPECT_EQ(back.discs[d].files, plan.discs[d].files);
    EXPECT_EQ(back.discs[d].sectors, plan.discs[d].sectors);
    std::vector<std::string> folders;
    // Folders are compared by name through each plan's own folder list. The indexes read back
    // therefore do not have to match the stored ones.
    for (uint32_t f : back.discs[d].folders) folders.push_back(back.folders[f]);
    std::vector<std::string> expected;
    for (uint32_t f : plan.discs[d].folders) expected.push_back(plan.folders[f]);
    EXPECT_EQ(folders, expected);
  }
  EXPECT_FALSE(again->LoadSet("Missing", back, nullptr, &error));
  // SetNames comes back in alphabetical order, not in the order the sets were added ("Records" was
  // added first).
  EXPECT_EQ(again->SetNames(), (std::vector<std::string>{"Other", "Records"}));

  // The searches show that "tax" ignores case, that "*" also matches across "/"
  // (docs/2020/Tax.pdf), and that a plain name matches inside a path. They also show that only
  // files placed on a disc are found, so "Other" has no song.flac. Results are ordered by set and
  // then by path.
  const struct {
    const char* pattern;
    std::vector<std::string> found;  // "SET DISC PATH"
  } searches[] = {
      {"tax", {"Other 1 elsewhere/TAX-2021.pdf", "Records 1 docs/2020/Tax.pdf"}},
      {"*.flac", {"Records 2 music/song.flac"}},
      {"song.flac", {"Records 2 music/song.flac"}},
      {"docs/*", {"Other 1 docs/readme.txt", "Records 1 docs/2020/Tax.pdf", "Records 1 docs/readme.txt"}},
      {"100%", {}},
      {"zzz", {}},
  };
  for (const auto& s : searches) {
    std::vector<std::string> found;
    for (const FoundFile& f : again->Find(s.pattern)) found.push_back(f.set + " " + std::to_string(f.disc) + " " + f.path);
    EXPECT_EQ(found, s.found) << s.pattern;
  }

  // Written, then verified twice: each outcome is kept and the disc's state follows the last.
  ASSERT_TRUE(c->RecordWritten("Records", 2, "RECORDS 2-2", 2000, {{1, std::string(64, '1')}, {3, std::string(64, '3')}},
                               &error)) << error;
  // Digests written through one connection are read through the other. They come back in the order
  // of the files' indexes, 1 and then 3.
  EXPECT_EQ(again->Digests("Records", 2), (std::vector<std::string>{std::string(64, '1'), std::string(64, '3')}));
  EXPECT_EQ(again->Discs("Records")[1].state, DiscState::Written);
  ASSERT_TRUE(c->RecordVerification("Records", {2, 3000, true, 2, {}}, &error));
  ASSERT_TRUE(c->RecordVerification("Records", {2, 4000, false, 2, {"music/song.flac"}}, &error));
  const std::vector<Verification> v = again->Verifications("Records", 2);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_TRUE(v[0].passed);
  EXPECT_FALSE(v[1].passed);
  EXPECT_EQ(v[1].at, 4000);
  EXPECT_EQ(v[1].failed, std::vector<std::string>{"music/song.flac"});
  // The disc's state follows the later, failed check, even though an earlier check passed. Disc 1
  // (index 0) was never written, so it stays Planned.
  EXPECT_EQ(again->Discs("Records")[1].state, DiscState::Failed);
  EXPECT_EQ(again->Discs("Records")[0].state, DiscState::Planned);
}

TEST(Catalogue, AFileThatIsNotACatalogueIsRefusedAndKept) {
  TempDir dir;
  data::test::WriteFile(dir / "notes.db", "my notes, not a database\n");
  std::string error;
  // The error must name the file, and the file's 25 bytes must still be there afterwards.
  EXPECT_FALSE(Catalogue::Open(dir / "notes.db", &error));
  EXPECT_NE(error.find("notes.db"), std::string::npos) << error;
  EXPECT_EQ(data::test::ReadBytes(dir / "notes.db").size(), 25u);
}

}  // namespace
}  // namespace qvr::archive
