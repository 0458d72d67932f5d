// Images that keep what a POSIX file system knows about their sources: the
// files' own times in every view, Rock Ridge entries, reproducible builds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "build_iso_support.h"
#include "qvr/data/disc_burner.h"
#include "qvr/data/source_tree.h"
#include "qvr/data/text.h"
#include "test_support.h"
#include "../support/scoped_env.h"

namespace qvr::data {
namespace {

namespace fs = std::filesystem;
using test::BuildIso;
using test::HaveTool;
using test::Outcome;
using test::Quote;
using test::RunTool;
using test::TempDir;
using test::WriteFile;

// This expands to a bare if statement. Its skip returns from the test body, so checks after the
// macro only run when the tool is present.
#define REQUIRE_TOOL(name) \
  if (!HaveTool(name)) GTEST_SKIP() << name << " is not installed"

// The times array is access time then modification time, with 0 nanoseconds. AT_SYMLINK_NOFOLLOW
// sets a link's own times rather than its target's. A failed ASSERT leaves only this helper, not
// the calling test.
void SetTimes(const std::string& path, int64_t modified, int64_t accessed) {
  const timespec times[2] = {{static_cast<time_t>(accessed), 0}, {static_cast<time_t>(modified), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

constexpr int64_t k2015 = 1431000000;  // 2015-05-07 UTC
constexpr int64_t k2016 = 1460000000;  // 2016-04-07 UTC
constexpr int64_t k2017 = 1490000000;  // 2017-03-20 UTC

// Prints each UDF path followed by the years of its access, modification and attribute times.
constexpr const char* kUdfTimes = R"(
import pycdlib, sys
iso = pycdlib.PyCdlib()
iso.open(sys.argv[1])
for path in sys.argv[2:]:
    r = iso.get_record(udf_path=path)
    print(path, r.access_time.year, r.mod_time.year, r.attr_time.year)
)";

// The file and the folder carry different modification years, 2015 and 2016, and each must show in
// the ISO 9660 and Joliet listings.
TEST(FileTimes, EveryViewShowsTheFilesOwnDates) {
  REQUIRE_TOOL("isoinfo");
  TempDir dir;
  WriteFile(dir / "src/old/report.txt", "from 2015");
  SetTimes(dir / "src/old/report.txt", k2015, k2017);
  SetTimes(dir / "src/old", k2016, k2016);
  const Outcome built = BuildIso({"-o", dir / "t.iso", "--udf", dir / "src"});
  ASSERT_EQ(built.code, 0) << built.err;

  // An empty view string lists the primary ISO 9660 tree; "-J " lists the Joliet tree.
  for (const char* view : {"", "-J "}) {
    const auto l = RunTool(std::string("isoinfo ") + view + "-l -i " + Quote(dir / "t.iso"));
    EXPECT_NE(l.output.find("2015"), std::string::npos) << view << l.output;
    EXPECT_NE(l.output.find("2016"), std::string::npos) << view << l.output;
  }

  // An empty string means no Python with pycdlib was found, and the UDF check is skipped.
  const std::string python = test::PythonWithPycdlib();
  if (!python.empty()) {
    WriteFile(dir / "times.py", kUdfTimes);
    const auto r = RunTool(python + " " + Quote(dir / "times.py") + " " + Quote(dir / "t.iso") +
                           " /src/old/report.txt /src/old");
    EXPECT_EQ(r.code, 0) << r.output;
    // Access time kept; the attribute time is the source's change time (today).
    const int thisYear = [] {
      const std::time_t now = std::time(nullptr);
      std::tm tm{};
      gmtime_r(&now, &tm);
      return tm.tm_year + 1900;
    }();
    EXPECT_NE(r.output.find("/src/old/report.txt 2017 2015 " + std::to_string(thisYear)), std::string::npos)
        << r.output;
    // The folder's access and modification times are both 2016. Its attribute year is left
    // unchecked.
    EXPECT_NE(r.output.find("/src/old 2016 2016 "), std::string::npos) << r.output;
  }
  if (HaveTool("7z")) {
    const auto r = RunTool("7z l -slt -tudf " + Quote(dir / "t.iso"));
    const std::size_t at = r.output.find("Path = src/old/report.txt\n");
    ASSERT_NE(at, std::string::npos) << r.output;
    // The slice runs from the file's own "Path =" line to the next blank line, so the dates cannot
    // come from another entry.
    const std::string block = r.output.substr(at, r.output.find("\n\n", at) - at);
    EXPECT_NE(block.find("Modified = 2015-05-07"), std::string::npos) << block;
    EXPECT_NE(block.find("Accessed = 2017-03-20"), std::string::npos) << block;
  }
}

// A tree with what only Rock Ridge records: modes, links of both kinds, a
// 200-byte name, a link target too long for one record, 12 levels.
class RockRidgeTree : public ::testing::Test {
 protected:
  // The tree and image are built once for every test of the suite. The TempDir lives until
  // TearDownTestSuite deletes it.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    const fs::path src = dir_->path() / "src";
    WriteFile((src / "private.txt").string(), "private");
    WriteFile((src / "tool").string(), "#!/bin/sh\n");
    WriteFile((src / "setuid").string(), "suid");
    WriteFile((src / "folder/inside.txt").string(), "inside");
    // The name is 196 + 4 = 200 bytes.
    WriteFile((src / LongName()).string(), "long name");
    chmod((src / "private.txt").c_str(), 0600);
    chmod((src / "tool").c_str(), 0755);
    // 04755 adds the set-user-ID bit to 0755.
    chmod((src / "setuid").c_str(), 04755);
    SetTimes((src / "private.txt").string(), k2015, k2015);
    fs::create_symlink("private.txt", src / "to-file");
    fs::create_symlink("folder", src / "to-folder");
    // The target is "/" + thirty "componentN/" parts + "end", 354 bytes in all.
    fs::create_symlink(LongTarget(), src / "far");
    // tool and tool-link share one inode, so both must report a link count of 2.
    fs::create_hard_link(src / "tool", src / "tool-link");
    WriteFile((src / DeepPath() / "deep.txt").string(), "twelve levels");
    const Outcome built = BuildIso({"-o", Image(), "--rock", "--udf", src.string()});
    ASSERT_EQ(built.code, 0) << built.err;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Image() { return *dir_ / "rock.iso"; }
  static std::string LongName() { return std::string(196, 'r') + ".txt"; }
  static std::string LongTarget() {
    std::string t = "/";
    for (int i = 0; i < 30; ++i) t += "component" + std::to_string(i) + "/";
    return t + "end";
  }
  static std::string DeepPath() { return "l1/l2/l3/l4/l5/l6/l7/l8/l9/l10/l11/l12"; }
  static TempDir* dir_;
};
TempDir* RockRidgeTree::dir_ = nullptr;

TEST_F(RockRidgeTree, XorrisoShowsModesLinksTimesAndFullDepth) {
  REQUIRE_TOOL("xorriso");
  // lsdl prints a long listing of every node found; stderr is dropped so that only the listing is
  // searched.
  const auto r = RunTool("xorriso -indev " + Quote(Image()) + " -find / -exec lsdl 2>/dev/null");
  ASSERT_EQ(r.code, 0) << r.output;
  // Each entry is searched anywhere in the output, so their order is not checked.
  const std::string expected[] = {
      "-rw-------", "'/src/private.txt'", "-rwxr-xr-x", "'/src/tool'", "-rwsr-xr-x", "'/src/setuid'",
      "'/src/to-file' -> 'private.txt'", "'/src/to-folder' -> 'folder'", "'/src/far' -> '" + LongTarget() + "'",
      "'/src/" + LongName() + "'", "'/src/" + DeepPath() + "/deep.txt'", "2015",
  };
  for (const std::string& text : expected) EXPECT_NE(r.output.find(text), std::string::npos) << text << "\n" << r.output;
}

TEST_F(RockRidgeTree, BsdtarAndIsoinfoReadTheSameTree) {
  REQUIRE_TOOL("bsdtar");
  const auto list = RunTool("bsdtar -tvf " + Quote(Image()));
  ASSERT_EQ(list.code, 0) << list.output;
  // bsdtar reports the second name of a hard link as a link to the first.
  EXPECT_NE(list.output.find(" link to src/tool"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("src/to-folder -> folder"), std::string::npos) << list.output;
  const std::string out = *dir_ / "x";
  fs::create_directories(out);
  const auto x = RunTool("bsdtar -x -C " + Quote(out) + " -f " + Quote(Image()));
  ASSERT_EQ(x.code, 0) << x.output;
  const fs::path src = fs::path(out) / "src";
  // 13 bytes is the length of "twelve levels".
  EXPECT_EQ(test::ReadBytes((src / DeepPath() / "deep.txt").string()).size(), 13u);
  EXPECT_EQ(fs::status(src / "setuid").permissions(), static_cast<fs::perms>(04755));
  EXPECT_EQ(fs::read_symlink(src / "far").string(), LongTarget());
  // Extraction must recreate the hard link, not a second copy of the file.
  EXPECT_TRUE(fs::equivalent(src / "tool", src / "tool-link"));
  EXPECT_TRUE(fs::exists(src / LongName()));
  EXPECT_FALSE(fs::exists(fs::path(out) / "rr_moved")) << "moved directories are back in place";

  // A skip at this point keeps the bsdtar results already recorded above.
  REQUIRE_TOOL("isoinfo");
  const auto l = RunTool("isoinfo -R -l -i " + Quote(Image()));
  EXPECT_NE(l.output.find("to-file -> private.txt"), std::string::npos) << l.output;
  EXPECT_NE(l.output.find(LongName()), std::string::npos);
  EXPECT_NE(l.output.find("-rw-------"), std::string::npos);
}

// For each Rock Ridge entry the script prints the mode in octal, the link count, the path and any
// link target. It then prints the deepest ISO 9660 directory, the deep file's content, and whether
// four UDF records are links.
constexpr const char* kRockWalker = R"(
import pycdlib, sys
iso = pycdlib.PyCdlib()
iso.open(sys.argv[1])
for path, dirs, files in iso.walk(rr_path='/'):
    for name in dirs + files:
        full = path.rstrip('/') + '/' + name
        rr = iso.get_record(rr_path=full).rock_ridge
        px = rr.dr_entries.px_record or rr.ce_entries.px_record
        link = rr.symlink_path().decode() if rr.is_symlink() else ''
        print('RR %o %d %s %s' % (rr.get_file_mode(), px.posix_file_links, full, link))
deepest = 0
for path, dirs, files in iso.walk(iso_path='/'):
    deepest = max(deepest, path.count('/') if path != '/' else 0)
print('ISO-DEPTH', deepest)
import io
data = io.BytesIO()
iso.get_file_from_iso_fp(data, rr_path=sys.argv[2])
print('DEEP', data.getvalue().decode())
for name in ('to-file', 'to-folder', 'far', 'private.txt'):
    print('UDF-LINK', name, iso.get_record(udf_path='/src/' + name).is_symlink())
)";

TEST_F(RockRidgeTree, PycdlibSeesPosixEntriesAndTheIsoTreeKeepsEightLevels) {
  const std::string python = test::PythonWithPycdlib();
  if (python.empty()) GTEST_SKIP() << "python3-pycdlib is not installed";
  WriteFile(*dir_ / "rock.py", kRockWalker);
  const auto r = RunTool(python + " " + Quote(*dir_ / "rock.py") + " " + Quote(Image()) + " " +
                         Quote("/src/" + DeepPath() + "/deep.txt"));
  ASSERT_EQ(r.code, 0) << r.output;
  // 100, 120 and 40 are the file-type bits for a regular file, a link and a directory. A
  // directory's link count is 2 plus its subdirectories, so l7, which holds l8, counts 3.
  const std::string expected[] = {
      "RR 100600 1 /src/private.txt \n", "RR 104755 1 /src/setuid \n", "RR 100755 2 /src/tool \n",
      "RR 100755 2 /src/tool-link \n",   "RR 120777 1 /src/to-folder folder\n",
      "RR 40755 2 /src/folder \n",        "RR 40755 3 /src/l1/l2/l3/l4/l5/l6/l7 \n",
      "RR 120777 1 /src/far " + LongTarget() + "\n", "DEEP twelve levels\n",
      // The UDF view keeps the links as links too.
      "UDF-LINK to-file True\n", "UDF-LINK to-folder True\n", "UDF-LINK far True\n", "UDF-LINK private.txt False\n",
  };
  // Every line must appear somewhere in the output, in any order.
  for (const std::string& text : expected) EXPECT_NE(r.output.find(text), std::string::npos) << text << "\n" << r.output;
  // Directories on levels 2..8 below the root: paths of at most 7 components.
  EXPECT_NE(r.output.find("ISO-DEPTH 7\n"), std::string::npos) << r.output;
}

// The same files, created in another order under another umask.
void MakeReproducibleTree(const fs::path& root, bool reversed, mode_t mask) {
  // The umask applies only while the files are created and is restored at the end, so the two
  // trees differ in their modes.
  const mode_t old = umask(mask);
  std::vector<std::pair<std::string, std::string>> files = {
      {"b.txt", "b"}, {"a.txt", "a"}, {"docs/readme.txt", "hello"}, {"docs/data.bin", test::Content(5000, 3)},
      {"Docs2/A.TXT", "collides with a.txt in 8.3"}, {"z/y/x/w/v/u/t/s/r/deep.txt", "deep"}};
  // Reversing the list changes the creation order of the files, and so the order in which
  // directories list them.
  if (reversed) std::reverse(files.begin(), files.end());
  for (const auto& [rel, content] : files) WriteFile((root / rel).string(), content);
  fs::create_symlink("a.txt", root / "link");
  umask(old);
}

// Returns an empty string when the two files match byte for byte. Otherwise it names the differing
// sizes or the first byte offset that differs.
std::string FirstDifference(const std::string& a, const std::string& b) {
  const auto x = test::ReadBytes(a), y = test::ReadBytes(b);
  if (x.size() != y.size()) return "sizes " + std::to_string(x.size()) + " and " + std::to_string(y.size());
  for (std::size_t i = 0; i < x.size(); ++i)
    if (x[i] != y[i]) return "first difference at byte " + std::to_string(i);
  return {};
}

TEST(ReproducibleImages, SameFilesGiveTheSameBytesWhateverFolderOrderZoneAndLocale) {
  TempDir one, two;
  MakeReproducibleTree(one.path() / "src", false, 022);
  MakeReproducibleTree(two.path() / "elsewhere" / "src", true, 077);
  // The second tree is "made later": every file dated a day on.
  for (const auto& e : fs::recursive_directory_iterator(two.path() / "elsewhere"))
    SetTimes(e.path().string(), std::time(nullptr) + 86400, std::time(nullptr) + 86400);

  const struct {
    std::vector<std::string> options;
    // Without Rock Ridge the modes are not recorded, so the different umasks may stay.
    bool fixModes;  // modes are recorded with Rock Ridge: the trees must agree on them
  } cases[] = {{{"--no-rock", "--udf"}, false},
                 {{"--udf", "--rock"}, true},
                 {{"--no-rock", "--iso9660-1999", "--no-joliet"}, false}};
  for (const auto& c : cases) {
    if (c.fixModes)
      for (const fs::path& root : {one.path() / "src", two.path() / "elsewhere" / "src"}) {
        // The modes are reset to 0755 and 0644 in both trees, removing the 022 versus 077
        // difference. Links are skipped because their mode is not their own.
        fs::permissions(root, static_cast<fs::perms>(0755));
        for (const auto& e : fs::recursive_directory_iterator(root))
          if (!e.is_symlink()) fs::permissions(e.path(), static_cast<fs::perms>(e.is_directory() ? 0755 : 0644));
      }
    auto build = [&](const TempDir& dir, const fs::path& src) {
      std::vector<std::string> args = c.options;
      // The output path and the source tree come after the case's options.
      args.insert(args.end(), {"-o", dir / "image.iso", src.string()});
      const Outcome built = BuildIso(args);
      EXPECT_EQ(built.code, 0) << built.err;
    };
    {
      // Both builds share one fixed epoch. Only the second runs under another time zone and
      // locale, and the locale is put back to "C" only if it was set.
      const ScopedEnv epoch("SOURCE_DATE_EPOCH", "1600000000");
      build(one, one.path() / "src");
      const ScopedEnv zone("TZ", "Asia/Kolkata");
      const char* locale = std::setlocale(LC_ALL, "C.UTF-8");
      build(two, two.path() / "elsewhere" / "src");
      if (locale) std::setlocale(LC_ALL, "C");
    }
    // The last option labels the case in a failure message.
    EXPECT_EQ(FirstDifference(one / "image.iso", two / "image.iso"), "") << c.options.back();
  }

  // --reproducible alone: the newest file time is the volume's time.
  for (const fs::path& root : {one.path() / "src", two.path() / "elsewhere" / "src"}) {
    for (const auto& e : fs::recursive_directory_iterator(root)) SetTimes(e.path().string(), k2015, k2015);
    SetTimes(root.string(), k2015, k2015);
  }
  // These builds have no SOURCE_DATE_EPOCH in scope, so --reproducible alone must pin the times.
  ASSERT_EQ(BuildIso({"--udf", "--reproducible", "-o", one / "r.iso", (one.path() / "src").string()}).code, 0);
  ASSERT_EQ(BuildIso({"--udf", "--reproducible", "-o", two / "r.iso", (two.path() / "elsewhere" / "src").string()}).code,
            0);
  EXPECT_EQ(FirstDifference(one / "r.iso", two / "r.iso"), "");

  // An epoch that is not a number is refused with exit code 2, an error naming the variable, and
  // no image file left behind.
  const ScopedEnv bad("SOURCE_DATE_EPOCH", "yesterday");
  const Outcome refused = BuildIso({"-o", one / "bad.iso", (one.path() / "src").string()});
  EXPECT_EQ(refused.code, 2);
  EXPECT_NE(refused.err.find("SOURCE_DATE_EPOCH"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(one / "bad.iso"));
}

// A copy keeps the modification times (cp -a) but not the change times, and
// access times differ between any two trees; with an epoch after all of them
// neither may reach the image (UDF and Rock Ridge record both).
TEST(ReproducibleImages, CopiesOfOneTreeGiveTheSameBytes) {
  TempDir dir;
  const fs::path one = dir.path() / "one/src", two = dir.path() / "two/src";
  MakeReproducibleTree(one, false, 022);
  // The original tree gets modification 2015 and access 2016; the copy below gets access 2017.
  // Only the modification times then agree.
  for (const auto& e : fs::recursive_directory_iterator(one))
    if (!e.is_symlink()) SetTimes(e.path().string(), k2015, k2016);
  SetTimes(one.string(), k2015, k2016);
  // The copy's change times fall in a later second than the tree's own.
  for (const std::time_t start = std::time(nullptr); std::time(nullptr) == start;) ::usleep(10000);
  // cp -a preserves the modification times, but each copy's change time is the moment of the copy.
  fs::create_directories(two.parent_path());
  const auto copied = RunTool("cp -a " + Quote(one.string()) + " " + Quote(two.string()));
  ASSERT_EQ(copied.code, 0) << copied.output;
  for (const auto& e : fs::recursive_directory_iterator(two))
    if (!e.is_symlink()) SetTimes(e.path().string(), k2015, k2017);
  SetTimes(two.string(), k2015, k2017);

  // An epoch ten days ahead is later than every file time, so neither the access times nor the
  // change times may show in the image.
  const ScopedEnv epoch("SOURCE_DATE_EPOCH", std::to_string(std::time(nullptr) + 10 * 86400));
  for (const fs::path& src : {one, two}) {
    const Outcome built = BuildIso({"--udf", "--rock", "-o", (src.parent_path() / "image.iso").string(), src.string()});
    ASSERT_EQ(built.code, 0) << built.err;
  }
  // Both images are built from their own copy with the same options, so any byte difference comes
  // from the sources' times.
  EXPECT_EQ(FirstDifference(dir / "one/image.iso", dir / "two/image.iso"), "");
}

// The desktop program hands a file or folder over under the compilation's shortened
// name. The Rock Ridge view keeps the name as on disk; only the ISO 9660 and
// Joliet trees carry the short form. A name the user chose is kept as chosen.
TEST(LongNames, RockRidgeKeepsTheNameAsOnDiskAndJolietTheShortForm) {
  REQUIRE_TOOL("xorriso");
  REQUIRE_TOOL("isoinfo");
  TempDir dir;
  // 200 + 4 = 204 bytes, too long for the Joliet tree.
  const std::string name = std::string(200, 'n') + ".txt";  // 204 bytes
  WriteFile(dir / ("src/" + name), "long\n");
  WriteFile(dir / "src/original.txt", "renamed\n");
  TDiscBurner burner;
  burner.RockRidge = true;
  burner.ClearAll();
  // The second argument is false for a file and true for a folder, as used below.
  const std::u16string shortened = CompilationItemName(Utf8ToUtf16(name), false);
  ASSERT_LT(shortened.size(), name.size());
  // The empty first name and the shortened second name must still leave the Rock Ridge name as it
  // is on disk.
  ASSERT_TRUE(burner.AddFileTo(burner.Tree().Root(), dir / ("src/" + name), u"", shortened));
  ASSERT_TRUE(burner.AddFileTo(burner.Tree().Root(), dir / "src/original.txt", u"", u"Renamed.txt"));
  // A folder with a long name, handed over as the compilation shortens it.
  const std::string folder = std::string(200, 'f');
  WriteFile(dir / ("src/" + folder + "/inside.txt"), "in\n");
  const std::u16string shortFolder = CompilationItemName(Utf8ToUtf16(folder), true);
  ASSERT_LT(shortFolder.size(), folder.size());
  TDirEntry* sub = burner.AddDirectoryTo(burner.Tree().Root(), shortFolder, dir / ("src/" + folder));
  ASSERT_NE(sub, nullptr);
  ASSERT_TRUE(burner.AddFileTo(sub, dir / ("src/" + folder + "/inside.txt"), u"", u"inside.txt"));
  burner.PrepareImage();
  // Atomics are enough here because WaitIdle is called before either flag is read.
  std::atomic<bool> done{false}, failed{true};
  burner.OnWriteDone = [&](const void*, uint8_t, bool f) {
    failed = f;
    done = true;
  };
  ASSERT_TRUE(burner.SaveImageFile(dir / "t.iso"));
  burner.WaitIdle();
  // done must be set by the time WaitIdle returns, and failed must be false. On failure, the
  // burner's error text is printed.
  ASSERT_TRUE(done && !failed) << burner.GetErrorText();

  const auto rock = RunTool("xorriso -indev " + Quote(dir / "t.iso") + " -find / 2>/dev/null");
  EXPECT_NE(rock.output.find("'/" + name + "'"), std::string::npos) << rock.output;
  EXPECT_NE(rock.output.find("'/Renamed.txt'"), std::string::npos) << rock.output;
  EXPECT_NE(rock.output.find("'/" + folder + "/inside.txt'"), std::string::npos) << rock.output;
  const auto joliet = RunTool("isoinfo -J -f -i " + Quote(dir / "t.iso"));
  EXPECT_EQ(joliet.output.find(name), std::string::npos) << "Joliet carries the short form\n" << joliet.output;
  // The Joliet tree must hold a run of 90 'n' from the shortened name, but never the full 200.
  EXPECT_NE(joliet.output.find("/" + std::string(90, 'n')), std::string::npos) << joliet.output;
  EXPECT_NE(joliet.output.find("/Renamed.txt"), std::string::npos) << joliet.output;
  EXPECT_EQ(joliet.output.find(folder), std::string::npos) << "Joliet carries the folder's short form\n" << joliet.output;
}

}  // namespace
}  // namespace qvr::data
