// Archive sets as a user runs them: qvr processes on the virtual recorder with
// one and three drives. Every disc is exported, read back whole by pycdlib and
// checked with sha256sum -c against the list it carries.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "qvr/archive/catalogue.h"
#include "test_support.h"

namespace qvr::archive {
namespace {

using namespace data::test;

// Writes every file of an image into folder by its Rock Ridge names.
const char kExtract[] = R"(
import os, sys, pycdlib
iso = pycdlib.PyCdlib()
iso.open(sys.argv[1])
for root, dirs, files in iso.walk(rr_path='/'):
    for d in dirs:
        os.makedirs(sys.argv[2] + os.path.join(root, d), exist_ok=True)
    for f in files:
        p = os.path.join(root, f)
        os.makedirs(os.path.dirname(sys.argv[2] + p), exist_ok=True)
        iso.get_file_from_iso(sys.argv[2] + p, rr_path=p)
iso.close()
)";

// The first sector of a file of an image, by its Rock Ridge path.
const char kExtent[] = R"(
import sys, pycdlib
iso = pycdlib.PyCdlib()
iso.open(sys.argv[1])
print(iso.get_record(rr_path=sys.argv[2]).extent_location())
)";

// Deterministic filler from an xorshift generator with shifts 13, 17 and 5. Each seed gives its
// own reproducible bytes, one byte from each step.
std::string Random(std::size_t size, uint32_t seed) {
  std::string data(size, '\0');
  uint32_t x = 2463534242u + seed;
  for (char& c : data) x ^= x << 13, x ^= x >> 17, x ^= x << 5, c = static_cast<char>(x);
  return data;
}

// Whole file as a byte string, so binary content can be compared with ==.
std::string Text(const std::string& file) {
  const std::vector<uint8_t> b = ReadBytes(file);
  return std::string(b.begin(), b.end());
}

class ArchiveSets : public ::testing::Test {
 protected:
  // Skips the test when no Python with pycdlib is found. The qvr binary comes from QVR_BIN_DIR, or
  // from the current folder. Both helper scripts are written into src_ before any test uses them.
  void SetUp() override {
    python_ = PythonWithPycdlib();
    if (python_.empty()) GTEST_SKIP() << "pycdlib is missing";
    const char* bin = std::getenv("QVR_BIN_DIR");
    qvr_ = std::string(bin ? bin : ".") + "/qvr";
    WriteFile(src_ / "extract.py", kExtract);
    WriteFile(src_ / "extent.py", kExtent);
  }
  // A time_scale of 0 under [settings], then one [driveN] section for each drive, starting at
  // drive0.
  void Drives(int count) {
    std::string ini = "[settings]\ntime_scale=0\n";
    for (int i = 0; i < count; ++i) ini += "[drive" + std::to_string(i) + "]\nvendor=QVR\n";
    WriteFile(home_ / "vdrive/drives.ini", ini);
  }
  // Each run points QUORVELLA_HOME at the temporary home and sets both time scales to 0, so no
  // simulated drive or wait delays happen.
  ToolResult Qvr(const std::string& words) {
    return RunTool("QUORVELLA_HOME=" + Quote(home_.path().string()) + " QVR_VDRIVE_TIME_SCALE=0 QVR_WAIT_SCALE=0 " +
                   Quote(qvr_) + " " + words);
  }
  void Insert(int drive) { ASSERT_EQ(Qvr("vdrive insert " + std::to_string(drive) + " cd-r").code, 0); }
  // The tray counts as open when the status text contains "tray open".
  bool TrayOpen(int drive) {
    return Qvr("vdrive status " + std::to_string(drive)).output.find("tray open") != std::string::npos;
  }
  // Exports the disc in drive and extracts it into a folder; checks its own list there.
  std::string ExportAndCheck(int drive, const std::string& name) {
    // Uses EXPECT, not ASSERT, so a failed export or checksum still returns the folder and the
    // caller goes on to report more.
    const std::string iso = src_ / (name + ".iso"), folder = src_ / name;
    EXPECT_EQ(Qvr("vdrive export-iso " + std::to_string(drive) + " " + Quote(iso)).code, 0);
    const ToolResult extracted = RunTool(python_ + " " + Quote(src_ / "extract.py") + " " + Quote(iso) + " " + Quote(folder));
    EXPECT_EQ(extracted.code, 0) << extracted.output;
    const ToolResult sums = RunTool("cd " + Quote(folder) + " && sha256sum -c --strict SHA256SUMS");
    EXPECT_EQ(sums.code, 0) << name << ": sha256sum -c\n" << sums.output;
    return folder;
  }
  // "Disc: N of M" of an extracted disc.
  static std::pair<int, int> DiscNumber(const std::string& folder) {
    const std::string m = Text(folder + "/ARCHIVE-SET.TXT");
    int n = 0, of = 0;
    const std::size_t at = m.find("Disc: ");
    // Stays {0, 0} when ARCHIVE-SET.TXT has no "Disc: " line.
    if (at != std::string::npos) std::sscanf(m.c_str() + at, "Disc: %d of %d", &n, &of);
    return {n, of};
  }
  // Every file of the extracted discs except the lists: path below the disc -> bytes.
  static std::map<std::string, std::string> Files(const std::vector<std::string>& folders, int& duplicates) {
    std::map<std::string, std::string> out;
    duplicates = 0;
    for (const std::string& folder : folders)
      for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        const std::string rel = fs::relative(e.path(), folder).string();
        if (rel == "ARCHIVE-SET.TXT" || rel == "SHA256SUMS") continue;
        // Counts paths met on more than one disc. The later disc's bytes replace the earlier ones
        // in the map.
        duplicates += out.count(rel) ? 1 : 0;
        out[rel] = Text(e.path().string());
      }
    return out;
  }
  // Runs qvr in the background; meanwhile, each time the drive opens its tray
  // with a finished disc, exports it and hands in a blank while blanks last.
  ToolResult BurnHandingInBlanks(const std::string& words, int blanks, std::vector<std::string>& exported) {
    Insert(0);
    auto run = std::async(std::launch::async, [&] { return Qvr(words); });
    // Polls every 150 ms while qvr runs. Each open tray is exported first. A blank goes in while
    // the count lasts; after that the written disc is reloaded. For example, with blanks = 1, disc
    // 1 gets a blank after it, and disc 2 gets its own disc back.
    while (run.wait_for(std::chrono::milliseconds(150)) != std::future_status::ready) {
      if (!TrayOpen(0)) continue;
      exported.push_back(ExportAndCheck(0, "disc-" + std::to_string(exported.size() + 1)));
      if (blanks-- > 0) Insert(0);
      else Qvr("load -d D");  // no blank comes: the written disc goes back in
    }
    // The last disc may have come out as qvr ended.
    if (TrayOpen(0)) exported.push_back(ExportAndCheck(0, "disc-" + std::to_string(exported.size() + 1)));
    return run.get();
  }

  // home_ is the drive home for qvr. src_ holds the sources, the scripts, and the exported images
  // and folders.
  TempDir home_, src_;
  std::string qvr_, python_;
};

TEST_F(ArchiveSets, ThreeDrivesBurnASetAtOnceAndEveryDiscReadsAlone) {
  Drives(3);
  std::map<std::string, std::string> sources;
  // The sources add up to 10,010,000 + 7,500,000 + 200,190 + 2,500,000 = 20,210,190 bytes, more
  // than two 8M discs hold, so a plan of exactly three discs is expected.
  for (int i = 0; i < 5; ++i) sources["album/" + std::to_string(i) + ".flac"] = Random(2'000'000 + i * 1000, i);
  for (int i = 0; i < 5; ++i) sources["photos/2026/IMG_" + std::to_string(i) + ".jpg"] = Random(1'500'000, 10 + i);
  for (int i = 0; i < 20; ++i) sources["docs/letters/letter " + std::to_string(i) + ".txt"] = Random(10'000 + i, 30 + i);
  sources["video.mkv"] = Random(2'500'000, 99);
  for (const auto& [path, bytes] : sources) WriteFile(src_ / ("family/" + path), bytes);

  const ToolResult plan = Qvr("plan-set --medium 8M --check " + Quote(src_ / "family"));
  ASSERT_EQ(plan.code, 0) << plan.output;
  EXPECT_NE(plan.output.find("disc 3: "), std::string::npos) << plan.output;
  EXPECT_EQ(plan.output.find("disc 4: "), std::string::npos) << plan.output;
  EXPECT_EQ(plan.output.find("DOES NOT FIT"), std::string::npos) << plan.output;

  for (int d = 0; d < 3; ++d) Insert(d);
  const ToolResult burn = Qvr("burn-set --name Family --medium 8M -d D -d E -d F " + Quote(src_ / "family"));
  ASSERT_EQ(burn.code, 0) << burn.output;
  EXPECT_NE(burn.output.find("Set Family: 3 of 3 disc(s) written and verified"), std::string::npos) << burn.output;

  // Each drive wrote one disc of the set; together they hold every file once.
  std::vector<std::string> folders;
  std::set<int> numbers;
  std::map<std::string, int> discOf;
  for (int d = 0; d < 3; ++d) {
    folders.push_back(ExportAndCheck(d, "drive" + std::to_string(d)));
    const auto [n, of] = DiscNumber(folders.back());
    EXPECT_EQ(of, 3);
    numbers.insert(n);
    int ignored = 0;
    // Records the disc number of every file, for the find-in-sets output checked below.
    for (const auto& [path, bytes] : Files({folders.back()}, ignored)) discOf[path] = n;
  }
  EXPECT_EQ(numbers, (std::set<int>{1, 2, 3}));
  int duplicates = 0;
  const std::map<std::string, std::string> read = Files(folders, duplicates);
  EXPECT_EQ(duplicates, 0);
  // Each source path must exist once, with identical bytes, under family/ on one of the discs.
  ASSERT_EQ(read.size(), sources.size());
  for (const auto& [path, bytes] : sources) {
    const auto it = read.find("family/" + path);
    ASSERT_NE(it, read.end()) << path;
    EXPECT_TRUE(it->second == bytes) << path << " differs";
  }

  const std::string wanted = "family/photos/2026/IMG_3.jpg";
  const ToolResult found = Qvr("find-in-sets IMG_3");
  EXPECT_EQ(found.code, 0);
  // Output is the set name, the disc number and the path, separated by tabs. A search with no
  // match exits with 1.
  EXPECT_EQ(found.output, "Family\t" + std::to_string(discOf[wanted]) + "\t" + wanted + "\n");
  EXPECT_EQ(Qvr("find-in-sets nothing-like-this").code, 1);
}

TEST_F(ArchiveSets, OneDriveSplitsResumesReburnsAndNamesADamagedFileLater) {
  Drives(1);
  const std::string big = Random(5'000'000, 1);
  WriteFile(src_ / "box/big.bin", big);
  for (int i = 0; i < 6; ++i) WriteFile(src_ / ("box/small/" + std::to_string(i) + ".dat"), Random(400'000, 2 + i));
  const std::string tree = Quote(src_ / "box");

  // big.bin is 5,000,000 bytes, more than one 3M disc holds. Without --split, plan-set and
  // burn-set both exit with 2.
  const ToolResult refused = Qvr("plan-set --medium 3M " + tree);
  EXPECT_EQ(refused.code, 2);
  EXPECT_NE(refused.output.find("big.bin is 5000000 bytes"), std::string::npos) << refused.output;
  EXPECT_NE(refused.output.find("--split"), std::string::npos) << refused.output;
  EXPECT_EQ(Qvr("burn-set --name Box --medium 3M " + tree).code, 2);

  // Two discs, then no blank comes: the set stops after disc 2.
  std::vector<std::string> discs;
  // One spare blank: disc 1 gets a blank, then disc 2 is reloaded. With --wait 1, qvr gives up on
  // disc 3 and exits with 1.
  const ToolResult first = BurnHandingInBlanks("burn-set --name Box --medium 3M --split --wait 1 " + tree, 1, discs);
  EXPECT_EQ(first.code, 1) << first.output;
  EXPECT_NE(first.output.find("disc 3: not written: no blank disc arrived"), std::string::npos) << first.output;
  ASSERT_EQ(discs.size(), 2u);
  const int total = DiscNumber(discs[0]).second;
  ASSERT_GE(total, 3) << first.output;

  // Insert gives disc 3 a blank, and total − 3 more blanks cover discs 4 to total, so only the
  // unwritten discs are burned.
  const ToolResult resumed = BurnHandingInBlanks("burn-set --name Box --resume --wait 5", total - 3, discs);
  EXPECT_EQ(resumed.code, 0) << resumed.output;
  EXPECT_NE(resumed.output.find("resuming at disc 3"), std::string::npos) << resumed.output;
  EXPECT_EQ(resumed.output.find("disc 1:"), std::string::npos) << "written discs are not burned again\n" << resumed.output;
  ASSERT_EQ(discs.size(), static_cast<std::size_t>(total));
  for (int i = 0; i < total; ++i) EXPECT_EQ(DiscNumber(discs[static_cast<std::size_t>(i)]).first, i + 1);

  // The parts, taken from the discs in order, join with cat to the original.
  std::map<std::string, std::string> partsByName;
  for (const std::string& d : discs)
    for (const auto& e : fs::directory_iterator(d + "/box"))
      if (e.path().filename().string().rfind("big.bin.part", 0) == 0)
        partsByName[e.path().filename().string()] = e.path().string();
  ASSERT_GE(partsByName.size(), 2u);
  std::string parts;
  // std::map orders the part files by name, and cat joins them in that order.
  for (const auto& [name, path] : partsByName) parts += " " + Quote(path);
  const ToolResult joined = RunTool("cat" + parts + " > " + Quote(src_ / "joined.bin"));
  ASSERT_EQ(joined.code, 0) << joined.output;
  EXPECT_TRUE(Text(src_ / "joined.bin") == big) << "the parts do not join to the original";

  // Disc 1 again, alone.
  Insert(0);
  // --no-eject keeps the disc in the drive for verify-set.
  const ToolResult again = Qvr("burn-set --name Box --disc 1 --no-eject");
  ASSERT_EQ(again.code, 0) << again.output;
  EXPECT_NE(again.output.find("Set Box: 1 of 1 disc(s) written and verified"), std::string::npos) << again.output;
  EXPECT_EQ(DiscNumber(ExportAndCheck(0, "again")).first, 1);

  // Later: the disc checks out, then a sector of one of its files goes bad.
  const ToolResult good = Qvr("verify-set -d D");
  EXPECT_EQ(good.code, 0) << good.output;
  EXPECT_NE(good.output.find("Verification passed: set Box, disc 1 of " + std::to_string(total)), std::string::npos)
      << good.output;
  std::string victim;
  for (const auto& e : fs::recursive_directory_iterator(src_ / "again"))
    if (e.is_regular_file() && e.file_size() > 100000) victim = fs::relative(e.path(), src_ / "again").string();
  ASSERT_FALSE(victim.empty());
  const ToolResult extent = RunTool(python_ + " " + Quote(src_ / "extent.py") + " " + Quote(src_ / "again.iso") + " " +
                                    Quote("/" + victim));
  ASSERT_EQ(extent.code, 0) << extent.output;
  // 20 sectors into the file, at 2048 bytes per sector, is 40,960 bytes, plus 100 more bytes,
  // which still lies inside a file of over 100,000 bytes.
  const long lba = std::stol(extent.output) + 20;
  {
    // CD sectors are kept whole (2352 bytes from LBA -150); user data starts 16 bytes in.
    std::fstream disc(home_ / "vdrive/drive0.disc", std::ios::in | std::ios::out | std::ios::binary);
    // For example, LBA 300 gives (300 + 150) × 2352 + 116 = 1,058,516 bytes into the disc file.
    disc.seekp((lba + 150) * 2352 + 16 + 100);
    disc.write("DAMAGED", 7);
    ASSERT_TRUE(disc.good());
  }
  const ToolResult bad = Qvr("verify-set -d D");
  EXPECT_EQ(bad.code, 1) << bad.output;
  EXPECT_NE(bad.output.find(victim + ": FAILED"), std::string::npos) << bad.output;
  EXPECT_NE(bad.output.find("Verification failed: set Box, disc 1"), std::string::npos) << bad.output;

  std::string error;
  auto catalogue = Catalogue::Open(home_ / "archive-sets.db", &error);
  ASSERT_TRUE(catalogue) << error;
  const std::vector<Verification> v = catalogue->Verifications("Box", 1);
  // The last two checks must be the passing one and then the failing one. The failing check names
  // only the damaged file, and disc 1 is marked Failed.
  ASSERT_GE(v.size(), 3u) << "after burning, burning again, checking twice";
  EXPECT_TRUE(v[v.size() - 2].passed);
  EXPECT_FALSE(v.back().passed);
  EXPECT_EQ(v.back().failed, std::vector<std::string>{victim});
  EXPECT_EQ(catalogue->Discs("Box")[0].state, DiscState::Failed);
}

TEST_F(ArchiveSets, ADiscOfNoSetIsNotRecognised) {
  Drives(1);
  Insert(0);
  WriteFile(src_ / "plain/a.txt", "a\n");
  // A plain burn, not part of any set, so verify-set exits with 1 and says the disc belongs to no
  // archive set.
  ASSERT_EQ(Qvr("burn " + Quote(src_ / "plain")).code, 0);
  const ToolResult r = Qvr("verify-set");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.output.find("not a disc of an archive set"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace qvr::archive
