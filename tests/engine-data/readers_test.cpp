// Images built by qvr build-iso, read back by independent tools.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <set>
#include <sstream>

#include "build_iso_support.h"
#include "test_support.h"

namespace qvr::data {
namespace {

namespace fs = std::filesystem;
using test::HaveTool;
using test::Quote;
using test::RunTool;
using test::TempDir;
using test::WriteFile;

// GTEST_SKIP returns from the test body. A second REQUIRE_TOOL partway through a test therefore
// skips only the checks after it, and the expectations already made still count.
#define REQUIRE_TOOL(name) \
  if (!HaveTool(name)) GTEST_SKIP() << name << " is not installed"

using test::BuildIso;
using test::Content;
using test::Outcome;

// Awkward names: spaces, non-ASCII, a shared 12-character prefix, 60
// siblings with 40-byte ISO records, 0/1/2048-byte files, 8 levels deep.
void MakeAwkwardTree(const fs::path& root) {
  // The seed goes up by one for each file, so no two files in the tree are generated from the same
  // seed, even when their sizes match.
  unsigned seed = 1;
  auto put = [&](const std::string& rel, std::size_t size) { WriteFile((root / rel).string(), Content(size, seed++)); };
  put("with spaces/file with spaces.txt", 100);
  // Both the folder name and the file name here are non-ASCII, written as UTF-8 escapes.
  put("\u00dcn\u00efc\u00f6d\u00e9 \u6587\u4ef6/\u65e5\u672c\u8a9e\u306e\u30d5\u30a1\u30a4\u30eb.txt", 3000);
  put("\u00e9moji \U0001F600.bin", 77);
  // The twenty photo names differ only in the two digits from %02d, which run from 01 to 20.
  for (int i = 1; i <= 20; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "photos/Photo 2020-01-%02d.jpg", i);
    put(name, 500 + i);
  }
  // F00.TXT to F59.TXT are already valid 8.3 names, and file i is i bytes long, so F00.TXT is
  // empty like sizes/zero.
  for (int i = 0; i < 60; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "sixty/F%02d.TXT", i);
    put(name, static_cast<std::size_t>(i));
  }
  put("sizes/zero", 0);
  put("sizes/one", 1);
  // The 2048-byte and 2049-byte files land exactly on and just past a 2048-byte sector boundary.
  put("sizes/sector", 2048);
  put("sizes/sector plus one", 2049);
  put("l1/l2/l3/l4/l5/l6/l7/l8/deep.txt", 123);
  // Dot files go into the source, but Snapshot skips them, so no comparison below depends on how a
  // reader treats them.
  put(".hidden", 5);
  put("with spaces/.also hidden", 5);
  // An empty folder has no file to carry it, so it shows up in snapshots only through its "<dir>"
  // entry.
  fs::create_directories(root / "empty folder");
}

// Relative path -> content of every regular file below root (dot entries skipped),
// plus directories mapped to "<dir>".
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    // front() is safe here because a directory iterator never yields an empty file name. A name
    // starting with '.' drops the entry, and for a folder it drops the whole subtree too.
    if (it->path().filename().string().front() == '.') {
      // disable_recursion_pending stops the iterator from descending into the hidden folder it is
      // standing on.
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    // Keys are paths relative to root with '/' separators on POSIX, the same form the pycdlib
    // walker prints.
    const std::string rel = fs::relative(it->path(), root).string();
    // Folders map to "<dir>", so an empty folder, or a folder missing on one side, makes two
    // snapshots differ.
    if (it->is_directory()) files[rel] = "<dir>";
    else {
      const auto bytes = test::ReadBytes(it->path().string());
      files[rel] = std::string(bytes.begin(), bytes.end());
    }
  }
  return files;
}

// Collects file contents without their names, for views whose names are rewritten. A multiset
// keeps duplicates, such as the two empty files sixty/F00.TXT and sizes/zero.
std::multiset<std::string> Contents(const std::map<std::string, std::string>& snapshot) {
  std::multiset<std::string> out;
  for (const auto& [path, content] : snapshot)
    if (content != "<dir>") out.insert(content);
  return out;
}

// Opens the image with pycdlib and walks each namespace given after the image path. It prints
// "kind path" lines, with a trailing '/' on folders. For iso_path it also prints BAD for names
// that are not uppercase 8.3 and DUPLICATE when two names in one folder collapse to the same key
// once the ";version" and trailing dot are removed.
constexpr const char* kWalker = R"(
import pycdlib, re, sys
iso = pycdlib.PyCdlib()
iso.open(sys.argv[1])
file_re = re.compile(r'^[A-Z0-9_]{1,8}\.[A-Z0-9_]{0,3}$')
dir_re = re.compile(r'^[A-Z0-9_]{1,8}$')
for kind in sys.argv[2:]:
    for path, dirs, files in iso.walk(**{kind: '/'}):
        base = '' if path == '/' else path[1:] + '/'
        if kind == 'iso_path':
            keys = set()
            for d in dirs:
                if not dir_re.match(d): print('BAD', path, d)
                keys.add(d)
            for f in files:
                name = f.split(';')[0]
                if not file_re.match(name) and not file_re.match(name + '.'): print('BAD', path, f)
                keys.add(name.rstrip('.'))
            if len(keys) != len(dirs) + len(files): print('DUPLICATE', path)
        for d in dirs: print(kind, base + d + '/')
        for f in files: print(kind, base + f)
)";

// Builds one image per test suite, which every TEST_F shares. dir_ owns the temporary folder from
// SetUpTestSuite until TearDownTestSuite. The source is src/Awkward, so snapshot keys start with
// "Awkward/", as paths read from the image do.
class AwkwardTree : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    MakeAwkwardTree(dir_->path() / "src" / "Awkward");
    // The image has UDF but no Rock Ridge, and the volume id is mixed case so later checks can see
    // how each descriptor stores it.
    const Outcome built = BuildIso({"-o", *dir_ / "awkward.iso", "--udf", "--no-rock", "--volume-id", "Awkward Names",
                                    (dir_->path() / "src" / "Awkward").string()});
    ASSERT_EQ(built.code, 0) << built.err;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Image() { return *dir_ / "awkward.iso"; }
  static std::map<std::string, std::string> Source() { return Snapshot(dir_->path() / "src"); }
  static TempDir* dir_;
};
TempDir* AwkwardTree::dir_ = nullptr;

// Without Rock Ridge in this image, bsdtar's default extraction goes by the Joliet names.
TEST_F(AwkwardTree, JolietViewExtractsIdenticalWithBsdtar) {
  REQUIRE_TOOL("bsdtar");
  const std::string out = *dir_ / "joliet";
  fs::create_directories(out);
  const auto r = RunTool("bsdtar -x -C " + Quote(out) + " -f " + Quote(Image()));
  ASSERT_EQ(r.code, 0) << r.output;
  // This is exact equality on every name and byte, including the non-ASCII names, the 2049-byte
  // file and the empty folder.
  EXPECT_EQ(Snapshot(out), Source());
}

// This test builds its own image with Rock Ridge, because the shared image was built with
// --no-rock.
TEST_F(AwkwardTree, RockRidgeViewExtractsIdenticalWithBsdtarAndXorriso) {
  REQUIRE_TOOL("bsdtar");
  const std::string image = *dir_ / "awkward-rock.iso";
  const Outcome built = BuildIso({"-o", image, "--rock", "--udf", (dir_->path() / "src" / "Awkward").string()});
  ASSERT_EQ(built.code, 0) << built.err;
  const std::string out = *dir_ / "rock";
  fs::create_directories(out);
  // The iso9660:!joliet option turns Joliet off, so bsdtar takes names from the Rock Ridge entries
  // instead.
  const auto r = RunTool("bsdtar --options 'iso9660:!joliet' -x -C " + Quote(out) + " -f " + Quote(image));
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(Snapshot(out) == Source()) << "bsdtar's Rock Ridge view differs from the source";

  // If xorriso is missing, only this second half is skipped, after the bsdtar check has already
  // passed.
  REQUIRE_TOOL("xorriso");
  const std::string copy = *dir_ / "rock-xorriso";
  // -osirrox on lets xorriso copy files from the image out to disk.
  const auto x = RunTool("xorriso -osirrox on -indev " + Quote(image) + " -extract / " + Quote(copy));
  ASSERT_EQ(x.code, 0) << x.output;
  // xorriso lists the (now empty) relocation folder, as for every such image.
  EXPECT_TRUE(fs::is_empty(fs::path(copy) / "rr_moved"));
  // rr_moved is removed so that the snapshot can be compared with a source that has no such
  // folder.
  fs::remove(fs::path(copy) / "rr_moved");
  EXPECT_TRUE(Snapshot(copy) == Source()) << "xorriso's Rock Ridge view differs from the source";
}

// 7z is expected to read the UDF area of this hybrid image, which is the view under test here.
TEST_F(AwkwardTree, UdfViewExtractsIdenticalWith7z) {
  REQUIRE_TOOL("7z");
  const std::string out = *dir_ / "udf";
  // 7z wants the output folder glued to -o with no space between them.
  const auto r = RunTool("7z x -y -o" + Quote(out) + " " + Quote(Image()));
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(Snapshot(out), Source());
}

// Names in the ISO 9660 view are rewritten, so the first check compares only the multiset of file
// contents.
TEST_F(AwkwardTree, IsoViewHoldsEveryFileUnderValidUniqueNames) {
  REQUIRE_TOOL("bsdtar");
  const std::string out = *dir_ / "iso";
  fs::create_directories(out);
  const auto r = RunTool("bsdtar --options 'iso9660:!joliet' -x -C " + Quote(out) + " -f " + Quote(Image()));
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(Contents(Snapshot(out)), Contents(Source()));

  // An empty string means no Python with pycdlib was found. The bsdtar content check above has
  // already run by then.
  const std::string python = test::PythonWithPycdlib();
  if (python.empty()) GTEST_SKIP() << "python3-pycdlib is not installed";
  WriteFile(*dir_ / "walk.py", kWalker);
  // One walker run lists all three namespaces of the same image.
  const auto walk = RunTool(python + " " + Quote(*dir_ / "walk.py") + " " + Quote(Image()) + " iso_path joliet_path udf_path");
  ASSERT_EQ(walk.code, 0) << walk.output;
  EXPECT_EQ(walk.output.find("BAD"), std::string::npos) << walk.output;
  EXPECT_EQ(walk.output.find("DUPLICATE"), std::string::npos) << walk.output;
  std::set<std::string> expected;
  // Folder paths get a trailing '/' here to match the walker's output format.
  for (const auto& [path, content] : Source()) expected.insert(path + (content == "<dir>" ? "/" : ""));
  std::map<std::string, std::set<std::string>> seen;
  std::istringstream lines(walk.output);
  // '>>' reads the kind token, std::ws drops the separator, and getline takes the rest of the
  // line, so paths with spaces stay whole.
  for (std::string kind, path; lines >> kind && std::getline(lines >> std::ws, path);) seen[kind].insert(path);
  EXPECT_EQ(seen["joliet_path"], expected);
  EXPECT_EQ(seen["udf_path"], expected);
  // ISO 9660 names are rewritten, so only the count of entries is compared against the source.
  EXPECT_EQ(seen["iso_path"].size(), expected.size());
}

TEST_F(AwkwardTree, IsoinfoXorrisoAndUdfinfoAgree) {
  REQUIRE_TOOL("isoinfo");
  const auto d = RunTool("isoinfo -d -i " + Quote(Image()));
  // The primary volume id is expected in uppercase, unlike the mixed-case UDF label checked at the
  // end.
  EXPECT_NE(d.output.find("Volume id: AWKWARD NAMES"), std::string::npos) << d.output;
  EXPECT_NE(d.output.find("Joliet with UCS level 1 found"), std::string::npos) << d.output;
  const auto l = RunTool("isoinfo -l -i " + Quote(Image()));
  EXPECT_EQ(l.code, 0);
  // F59.TXT is already a valid 8.3 name, so it must appear unchanged in the plain ISO listing.
  EXPECT_NE(l.output.find("F59.TXT"), std::string::npos);
  const auto j = RunTool("isoinfo -J -l -i " + Quote(Image()));
  EXPECT_NE(j.output.find("file with spaces.txt"), std::string::npos) << j.output;

  REQUIRE_TOOL("xorriso");
  // stderr is discarded, so the output holds only the quoted paths that -find prints.
  const auto find = RunTool("xorriso -indev " + Quote(Image()) + " -find / 2>/dev/null");
  EXPECT_EQ(find.code, 0) << find.output;
  // Every source path, folders included, must appear in xorriso's output in the form '/path'.
  for (const auto& [path, content] : Source()) EXPECT_NE(find.output.find("'/" + path + "'"), std::string::npos) << path;

  REQUIRE_TOOL("udfinfo");
  const auto info = RunTool("udfinfo " + Quote(Image()));
  EXPECT_EQ(info.code, 0) << info.output;
  // dirs starts at 1 for the image root, which is not a key in Source. Source's own "Awkward"
  // folder is counted by the loop.
  std::size_t files = 0, dirs = 1;
  for (const auto& [path, content] : Source()) (content == "<dir>" ? dirs : files)++;
  // The trailing "\n" keeps a wrong count from matching by prefix, for example numfiles=100
  // matching numfiles=10.
  EXPECT_NE(info.output.find("numfiles=" + std::to_string(files) + "\n"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("numdirs=" + std::to_string(dirs) + "\n"), std::string::npos) << info.output;
  // The UDF label keeps the case it was given, "Awkward Names".
  EXPECT_NE(info.output.find("label=Awkward Names"), std::string::npos);
}

// Reads a file from stdin and checks it is zero but for "MARK!" at the given
// offsets, and of the given length; the sparse source is never read again.
constexpr const char* kMarkChecker = R"(
import sys
size = int(sys.argv[1]); marks = [int(x) for x in sys.argv[2:]]
CH = 1 << 24; zero = bytes(CH); pos = 0; inp = sys.stdin.buffer
while True:
    chunk = inp.read(CH)
    if not chunk: break
    near = [m for m in marks if pos - 5 < m < pos + len(chunk)]
    exp = zero if len(chunk) == CH and not near else bytearray(len(chunk))
    for m in near:
        for i, c in enumerate(b'MARK!'):
            if pos <= m + i < pos + len(chunk): exp[m + i - pos] = c
    if chunk != exp: print('differs near', pos); sys.exit(1)
    pos += len(chunk)
if pos != size: print('length', pos); sys.exit(1)
)";

TEST(LargeFile, MoreThanFourGibibytesReadsBackWholeFromIsoAndJoliet) {
  REQUIRE_TOOL("bsdtar");
  TempDir dir;
  const std::string source = dir / "src/huge.bin";
  // The size is 4 GiB + 3000 bytes, one byte count that a 32-bit ISO 9660 extent length cannot
  // hold.
  const uint64_t size = (4ull << 30) + 3000;
  // The marks sit at the start, in the 5 bytes ending at 4 GiB − 2048, at 4 GiB − 2048, at exactly
  // 4 GiB, and in the last 5 bytes. Together they cover both sides of the last sector boundary
  // below 4 GiB and of 4 GiB itself.
  const uint64_t marks[] = {0, (4ull << 30) - 2053, (4ull << 30) - 2048, 4ull << 30, size - 5};
  fs::create_directories(dir / "src");
  {
    FILE* f = std::fopen(source.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (uint64_t at : marks) {
      // Only the marks are written. Everything between them is a seek.
      ASSERT_EQ(fseeko(f, static_cast<off_t>(at), SEEK_SET), 0);
      std::fwrite("MARK!", 1, 5, f);
    }
    // ftruncate extends the file to its full size without writing zeros, so the 4 GiB file takes
    // little disk space where the file system supports holes.
    ASSERT_EQ(ftruncate(fileno(f), static_cast<off_t>(size)), 0);
    std::fclose(f);
  }
  // after.txt sorts after huge.bin, so its data is checked where it lands behind the large file.
  WriteFile(dir / "src/after.txt", "after");
  WriteFile(dir / "check.py", kMarkChecker);
  // The checker gets the expected size and every mark offset as arguments.
  std::string checker = "/usr/bin/env python3 " + Quote(dir / "check.py") + " " + std::to_string(size);
  for (uint64_t at : marks) checker += " " + std::to_string(at);

  const Outcome built = BuildIso({"-o", dir / "big.iso", "--no-rock", dir / "src"});
  ASSERT_EQ(built.code, 0) << built.err;
  // The lowercase path reads through Joliet. The uppercase path reads the primary tree with Joliet
  // turned off.
  for (const char* view : {"src/huge.bin", "SRC/HUGE.BIN"}) {
    const std::string options = view[0] == 'S' ? "--options 'iso9660:!joliet' " : "";
    // With pipefail, a bsdtar failure fails the whole pipe even when the checker exits with 0. -O
    // streams the file to stdout, so 4 GiB is never written to disk.
    const auto r = RunTool("bash -c " + Quote("set -o pipefail; bsdtar " + options + "-xOf " + Quote(dir / "big.iso") +
                                              " " + view + " | " + checker));
    EXPECT_EQ(r.code, 0) << view << ": " << r.output;
  }
  const auto after = RunTool("bsdtar -xOf " + Quote(dir / "big.iso") + " src/after.txt");
  EXPECT_EQ(after.output, "after") << "the file behind the large one is in place";
}

TEST(BuildIsoOptions, BootImageWithUdfAndIso9660v1999) {
  REQUIRE_TOOL("isoinfo");
  TempDir dir;
  WriteFile(dir / "boot.img", Content(2048, 9));
  WriteFile(dir / "src/Long Name Folder/a long file name.txt", "text");
  // The name is 116 'n' characters plus ".mp3", 120 characters in all.
  const std::string longName(120 - 4, 'n');
  WriteFile(dir / ("src/" + longName + ".mp3"), "mp3");
  const Outcome built =
      BuildIso({"-o", dir / "boot.iso", "--udf", "--boot", dir / "boot.img", "--volume-id", "Boot", dir / "src"});
  ASSERT_EQ(built.code, 0) << built.err;
  const auto d = RunTool("isoinfo -d -i " + Quote(dir / "boot.iso"));
  EXPECT_NE(d.output.find("El Torito"), std::string::npos) << d.output;
  const auto j = RunTool("isoinfo -J -l -i " + Quote(dir / "boot.iso"));
  // The Joliet name is expected as 102 'n' characters plus ".mp3", 106 characters, with the
  // extension kept.
  EXPECT_NE(j.output.find(std::string(102, 'n') + ".mp3"), std::string::npos) << "106-character rule keeps the extension";
  // 7z is optional here. When it is missing, this check is silently left out instead of skipping
  // the test.
  if (HaveTool("7z")) {
    const auto u = RunTool("7z x -y -o" + Quote(dir / "udf") + " " + Quote(dir / "boot.iso"));
    EXPECT_EQ(u.code, 0) << u.output;
    EXPECT_TRUE(fs::exists(dir / "udf/src/Long Name Folder/a long file name.txt")) << "UDF area after the boot image";
  }

  // The second image has no Joliet and an ISO 9660:1999 tree. isoinfo's plain listing must still
  // show the long mixed-case name.
  const Outcome plain = BuildIso({"-o", dir / "v2.iso", "--no-joliet", "--iso9660-1999", dir / "src"});
  ASSERT_EQ(plain.code, 0) << plain.err;
  const auto l = RunTool("isoinfo -l -i " + Quote(dir / "v2.iso"));
  EXPECT_NE(l.output.find("a long file name.txt"), std::string::npos) << l.output;
  EXPECT_NE(RunTool("isoinfo -d -i " + Quote(dir / "v2.iso")).output.find("NO Joliet present"), std::string::npos);
}

TEST(BuildIsoOptions, FailuresExitNonZeroAndLeaveNoImage) {
  TempDir dir;
  WriteFile(dir / "src/a.txt", "a");
  WriteFile(dir / "bad.img", "short");
  // A FIFO gives an input that is neither a regular file nor a folder.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // Each case lists the arguments, a substring expected in stderr and the exit code: 1 for input
  // and output failures, 2 for usage errors.
  const struct {
    std::vector<std::string> args;
    std::string message;
    int code;
  } cases[] = {
      {{"-o", dir / "x.iso", dir / "missing"}, "cannot add " + (dir / "missing") + ": No such file or directory", 1},
      {{"-o", dir / "x.iso", dir / "fifo"}, "cannot add " + (dir / "fifo") + ": not a regular file or folder", 1},
      {{"-o", dir / "x.iso", "--boot", dir / "bad.img", dir / "src"}, "boot image", 1},
      {{"-o", dir / "no/folder/x.iso", dir / "src"},
       "cannot write " + (dir / "no/folder/x.iso") + ": No such file or directory", 1},
      {{"-o", dir / "src", dir / "src"}, "cannot write " + (dir / "src") + ": Is a directory", 1},
      {{"-o", dir / "x.iso", "--cache-mb", "lots", dir / "src"}, "--cache-mb", 2},
      {{"-o", dir / "x.iso"}, "Usage", 2},
      {{dir / "src"}, "Usage", 2},
  };
  for (const auto& c : cases) {
    const Outcome r = BuildIso(c.args);
    EXPECT_EQ(r.code, c.code) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // x.iso is checked after every case, so a partial image left by any failure is caught.
    EXPECT_FALSE(fs::exists(dir / "x.iso"));
  }
}

// The first image lies inside the folder being imaged. If the second build took it in, the new
// image would be larger than the first.
TEST(BuildIsoOptions, ASecondBuildIntoTheSourceFolderLeavesTheFirstImageOut) {
  TempDir dir;
  WriteFile(dir / "src/a.txt", Content(100000, 3));
  ASSERT_EQ(BuildIso({"-o", dir / "src/out.iso", dir / "src"}).code, 0);
  const auto first = fs::file_size(dir / "src/out.iso");
  const Outcome again = BuildIso({"-o", dir / "src/out.iso", dir / "src"});
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(fs::file_size(dir / "src/out.iso"), first) << "the first image must not be inside the second";
}

TEST(BuildIsoOptions, AReplacedImageKeepsItsModeAndANewOneFollowsTheUmask) {
  TempDir dir;
  WriteFile(dir / "src/a.txt", "a");
  // With umask 022, a newly created image gets 0666 & ~022 = 0644.
  const mode_t old_umask = ::umask(022);
  const struct {
    const char* name;
    int existing;  // -1: no file yet
    // Replaced files must keep their mode of 0600 or 0640, not the mode the umask would give.
    int expected;
  } cases[] = {{"private.iso", 0600, 0600}, {"group.iso", 0640, 0640}, {"new.iso", -1, 0644}};
  for (const auto& c : cases) {
    if (c.existing >= 0) {
      WriteFile(dir / c.name, "old image");
      ASSERT_EQ(::chmod((dir / c.name).c_str(), static_cast<mode_t>(c.existing)), 0);
    }
    const Outcome built = BuildIso({"-o", dir / c.name, dir / "src"});
    EXPECT_EQ(built.code, 0) << built.err;
    struct stat st {};
    ASSERT_EQ(::stat((dir / c.name).c_str(), &st), 0);
    // Masking with 07777 drops the file-type bits from st_mode before comparing.
    EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(c.expected)) << c.name;
  }
  ::umask(old_umask);
}

}  // namespace
}  // namespace qvr::data
