// The qvr drive commands as a user runs them: a qvr process on the virtual
// recorder (no optical drive here, so discovery falls back to the ASPI
// library), its outcome line and exit code.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "config/config_file.h"
#include "config/config_keys.h"
#include "crafted_disc.h"
#include "test_support.h"

namespace qvr::data::test {
namespace {

class QvrDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("QVR_BIN_DIR");
    qvr_ = std::string(bin ? bin : ".") + "/qvr";
    fs::create_directories(home_.path() / "vdrive");
    std::ofstream(home_ / "vdrive/drives.ini") << "[settings]\ntime_scale=0\n[drive0]\nvendor=QVR\n";
  }
  // Runs qvr WORDS (already quoted) in the test's program folder; long
  // drive operations take timeScale times their nominal duration.
  ToolResult Qvr(const std::string& words, double timeScale = 0) {
    return RunTool(Env(timeScale) + Quote(qvr_) + " " + words);
  }
  std::string Env(double timeScale = 0) {
    // With time passing on the recorder, the engine waits for it as for a real drive.
    return "QUORVELLA_HOME=" + Quote(home_.path().string()) + " QVR_VDRIVE_TIME_SCALE=" + std::to_string(timeScale) +
           (timeScale > 0 ? " " : " QVR_WAIT_SCALE=0 ");
  }
  static std::string LastLine(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    const std::size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
  }
  TempDir home_, src_;
  std::string qvr_;
};

TEST_F(QvrDrive, DevicesAndInfoDescribeTheRecorderAndItsDisc) {
  ToolResult devices = Qvr("devices");
  ASSERT_EQ(devices.code, 0) << devices.output;
  EXPECT_NE(devices.output.find("D: 0:0:0,D: QVR      Virtual Recorder"), std::string::npos) << devices.output;
  EXPECT_NE(devices.output.find("[recorder]"), std::string::npos);
  ASSERT_EQ(Qvr("vdrive insert 0 dvd+r").code, 0);
  ToolResult info = Qvr("info -d D:");
  ASSERT_EQ(info.code, 0) << info.output;
  for (const char* line : {"medium: DVD+R (code 11)", "state: blank", "sessions: 0", "free sectors: 2295104",
                           "WriteDVDPLUSR=YES", "UnderrunProtection=YES", "buffer: 4096 KB"})
    EXPECT_NE(info.output.find(line), std::string::npos) << line << "\n" << info.output;
  EXPECT_EQ(Qvr("info -d Z").code, 1);
}

// A one-letter name is a drive letter: "E" is also a part of every
// recorder's description ("RECORDER"), which must not pick drive D.
TEST_F(QvrDrive, ALetterSelectsItsOwnDrive) {
  std::ofstream(home_ / "vdrive/drives.ini") << "[settings]\ntime_scale=0\n[drive0]\nvendor=QVR\n[drive1]\nvendor=QVR\n";
  ASSERT_EQ(Qvr("vdrive insert 0 cd-r").code, 0);
  ASSERT_EQ(Qvr("vdrive insert 1 dvd+r").code, 0);
  for (const char* name : {"E", "e:"}) {
    const ToolResult info = Qvr(std::string("info -d ") + name);
    ASSERT_EQ(info.code, 0) << info.output;
    EXPECT_NE(info.output.find("medium: DVD+R"), std::string::npos) << name << "\n" << info.output;
  }
  EXPECT_NE(Qvr("info -d D").output.find("medium: CD-R"), std::string::npos);
  EXPECT_NE(Qvr("info -d recorder").output.find("medium: CD-R"), std::string::npos) << "a longer name is a part of the name";
}

TEST_F(QvrDrive, BurnVerifyAndAppend) {
  ASSERT_EQ(Qvr("vdrive insert 0 cd-r").code, 0);
  WriteFile(src_ / "tree/a.txt", "one\n");
  WriteFile(src_ / "tree/sub/b.txt", std::string(5000, 'b'));
  ToolResult burn = Qvr("burn --volume-id FIRST --verify " + Quote(src_ / "tree"));
  ASSERT_EQ(burn.code, 0) << burn.output;
  EXPECT_NE(burn.output.find("Burn complete: "), std::string::npos) << burn.output;
  EXPECT_EQ(LastLine(burn.output), "Verification passed");
  WriteFile(src_ / "second/tree/c.txt", "three\n");
  ToolResult append = Qvr("burn --import-session last " + Quote(src_ / "second/tree"));
  ASSERT_EQ(append.code, 0) << append.output;
  EXPECT_NE(Qvr("vdrive status 0").output.find("track 2 session 2"), std::string::npos);
  EXPECT_EQ(Qvr("burn --import-session 7 " + Quote(src_ / "tree")).code, 1);
}

TEST_F(QvrDrive, DigestListFromTheImageChecksTheDiscLater) {
  ASSERT_EQ(Qvr("vdrive insert 0 dvd+r").code, 0);
  WriteFile(src_ / "tree/a.txt", "one\n");
  WriteFile(src_ / "tree/sub/b.bin", std::string(70000, 'b'));
  WriteFile(src_ / "tree/sub/empty", "");
  const std::string list = src_ / "list.md5";
  ToolResult built = Qvr("build-iso -q --md5-list " + Quote(list) + " -o " + Quote(src_ / "t.iso") + " " +
                         Quote(src_ / "tree"));
  ASSERT_EQ(built.code, 0) << built.output;
  ToolResult md5sum = RunTool("cd " + Quote(src_.path().string()) + " && md5sum -c " + Quote(list));
  EXPECT_EQ(md5sum.code, 0) << "the list is in md5sum's format\n" << md5sum.output;
  ASSERT_EQ(Qvr("burn-image " + Quote(src_ / "t.iso")).code, 0);
  fs::remove_all(src_ / "tree");

  ToolResult good = Qvr("verify --md5-list " + Quote(list));
  EXPECT_EQ(good.code, 0) << good.output;
  EXPECT_NE(good.output.find("tree/sub/b.bin: OK"), std::string::npos) << good.output;
  EXPECT_EQ(LastLine(good.output), "Verification passed: 3 file(s)");

  // A digest that does not match and a file the disc lacks are named.
  std::string text;
  const auto bytes = test::ReadBytes(list);
  text.assign(bytes.begin(), bytes.end());
  text[0] = text[0] == '0' ? '1' : '0';
  text += "d41d8cd98f00b204e9800998ecf8427e  tree/not there\n";
  WriteFile(src_ / "bad.md5", text);
  ToolResult bad = Qvr("verify --md5-list " + Quote(src_ / "bad.md5"));
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.output.find(": FAILED"), std::string::npos) << bad.output;
  EXPECT_NE(bad.output.find("tree/not there: MISSING"), std::string::npos) << bad.output;
  EXPECT_EQ(LastLine(bad.output), "Verification failed: 2 of 4 file(s)");

  WriteFile(src_ / "garbage.md5", "not a digest list\n");
  EXPECT_EQ(Qvr("verify --md5-list " + Quote(src_ / "garbage.md5")).code, 1);
  EXPECT_EQ(Qvr("verify").code, 2);
}

// The disc's name comes from the desktop program's label template; a burn
// that wrote a disc uses up the counter's number, a test write does not.
TEST_F(QvrDrive, BurnNamesTheDiscFromTheConfiguredTemplateAndAdvancesItsCounter) {
  const std::string config = home_ / config::kConfigFileName;
  config::TConfigTable table;
  table.WriteConfigValue(config::kKeyDataVolumeTemplate, "Backup <#increment>");
  table.WriteConfigValue(config::kKeyDataVolumeIncrement, "7");
  table.WriteConfigValue(config::kKeyLanguageName, "Deutsch");
  ASSERT_TRUE(config::SaveConfigFile(config, table));
  auto value = [&](const char* key) {
    config::TConfigTable read;
    std::string text;
    EXPECT_EQ(config::LoadConfigFile(config, read), config::TConfigLoadResult::Loaded);
    read.ReadConfigValue(key, text);
    return text;
  };
  auto counter = [&] { return value(config::kKeyDataVolumeIncrement); };
  WriteFile(src_ / "tree/a.txt", "one\n");
  ASSERT_EQ(Qvr("vdrive insert 0 cd-r").code, 0);
  const ToolResult burn = Qvr("burn " + Quote(src_ / "tree"));
  ASSERT_EQ(burn.code, 0) << burn.output;
  ASSERT_EQ(Qvr("vdrive export-iso 0 " + Quote(src_ / "disc.iso")).code, 0);
  const std::vector<uint8_t> pvd = ReadSector(src_ / "disc.iso", 16);
  EXPECT_EQ(std::string(pvd.begin() + 40, pvd.begin() + 48), "BACKUP 7");
  EXPECT_EQ(counter(), "8");
  EXPECT_EQ(value(config::kKeyLanguageName), "Deutsch") << "the other settings stay";

  ASSERT_EQ(Qvr("vdrive insert 0 cd-rw").code, 0);
  ASSERT_EQ(Qvr("burn --test-write " + Quote(src_ / "tree")).code, 0);
  EXPECT_EQ(counter(), "8") << "a test write leaves no disc to number";
}

// burn takes SOURCE_DATE_EPOCH as build-iso does: the same tree burned twice
// gives the same disc, dated at that time.
TEST_F(QvrDrive, BurnsUnderSourceDateEpochGiveIdenticalDiscs) {
  WriteFile(src_ / "tree/b.txt", "b");
  WriteFile(src_ / "tree/a.txt", "a");
  WriteFile(src_ / "tree/sub/c.bin", std::string(70000, 'c'));
  std::vector<std::vector<uint8_t>> discs;
  for (const char* name : {"one.iso", "two.iso"}) {
    ASSERT_EQ(Qvr("vdrive insert 0 cd-r").code, 0);
    const ToolResult burn = RunTool("SOURCE_DATE_EPOCH=1600000000 " + Env() + Quote(qvr_) + " burn " +
                                    Quote(src_ / "tree"));
    ASSERT_EQ(burn.code, 0) << burn.output;
    ASSERT_EQ(Qvr("vdrive export-iso 0 " + Quote(src_ / name)).code, 0);
    discs.push_back(ReadBytes(src_ / name));
    WriteFile(src_ / "tree/a.txt", "a");  // rewritten now: its time is clamped to the epoch
  }
  EXPECT_TRUE(discs[0] == discs[1]) << "the two discs differ";
  // A record dated 2020-09-13 12:26:40 UTC: the files written now are clamped to the epoch.
  const uint8_t epochDate[] = {120, 9, 13, 12, 26, 40, 0};
  EXPECT_NE(std::search(discs[0].begin(), discs[0].end(), std::begin(epochDate), std::end(epochDate)), discs[0].end());
  const std::vector<uint8_t> pvd = ReadSector(src_ / "one.iso", 16);
  EXPECT_EQ(std::string(pvd.begin() + 40, pvd.begin() + 53), "DISC 1 130920") << "the built-in template";
  EXPECT_FALSE(fs::exists(home_ / config::kConfigFileName)) << "a burn must not create a configuration file";
  EXPECT_EQ(RunTool("SOURCE_DATE_EPOCH=soon " + Env() + Quote(qvr_) + " burn " + Quote(src_ / "tree")).code, 2);
}

TEST_F(QvrDrive, AppendingToADiscWithADamagedFileSystemWritesNothing) {
  ASSERT_EQ(Qvr("vdrive insert 0 cd-r").code, 0);
  CraftedDisc disc(64);
  disc.Folder(20, {DirRecord("LOOP", true, 20, 2048)});  // a folder holding itself
  disc.Descriptor(16, 1, 1, "", 20, 2048);
  disc.Terminator(17);
  const Bytes image = disc.Image();
  WriteFile(src_ / "damaged.iso", std::string(image.begin(), image.end()));
  ASSERT_EQ(Qvr("burn-image " + Quote(src_ / "damaged.iso")).code, 0);
  WriteFile(src_ / "tree/new.txt", "new\n");
  ToolResult append = Qvr("burn --import-session last " + Quote(src_ / "tree"));
  EXPECT_EQ(append.code, 1);
  EXPECT_NE(append.output.find("file system of session 1 is damaged"), std::string::npos) << append.output;
  EXPECT_EQ(Qvr("vdrive status 0").output.find("session 2"), std::string::npos) << "nothing may be written";
}

// A build onto a full file system, over an existing image of the same name.
// The small file system is a tmpfs in a private mount namespace.
TEST_F(QvrDrive, ABuildThatRunsOutOfSpaceKeepsTheExistingImage) {
  if (RunTool("unshare -rm true").code != 0) GTEST_SKIP() << "no user namespaces here";
  std::string data(3 << 20, '\0');
  uint32_t x = 7;
  for (char& c : data) x = x * 1103515245u + 12345u, c = static_cast<char>(x >> 24);
  WriteFile(src_ / "src/data.bin", data);
  fs::create_directories(src_.path() / "small");
  const std::string small = src_ / "small";
  const std::string script = "mount -t tmpfs -o size=1m none " + Quote(small) + " && printf previous > " +
                             Quote(small + "/out.iso") + " && " + Quote(qvr_) + " build-iso --quiet -o " +
                             Quote(small + "/out.iso") + " " + Quote(src_ / "src") +
                             "; echo \"exit=$?\"; cat " + Quote(small + "/out.iso") + "; echo; ls -A " + Quote(small);
  const ToolResult r = RunTool("unshare -rm sh -c " + Quote(script) + " 2>&1");
  EXPECT_NE(r.output.find("cannot write " + small + "/out.iso: No space left on device"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("exit=1\nprevious\nout.iso\n"), std::string::npos) << r.output;
}

TEST_F(QvrDrive, BurnImageRefusesFilesThatAreNotImagesUnlessRaw) {
  ASSERT_EQ(Qvr("vdrive insert 0 cd-r").code, 0);
  WriteFile(src_ / "song.wav", "RIFF" + std::string(4, '\x10') + "WAVEfmt " + std::string(60000, '\x01'));
  WriteFile(src_ / "empty.iso", "");
  const ToolResult wav = Qvr("burn-image " + Quote(src_ / "song.wav"));
  EXPECT_EQ(wav.code, 1);
  EXPECT_NE(wav.output.find(src_ / "song.wav" + " is not an ISO 9660 or UDF image"), std::string::npos) << wav.output;
  const ToolResult empty = Qvr("burn-image " + Quote(src_ / "empty.iso"));
  EXPECT_EQ(empty.code, 1);
  EXPECT_NE(empty.output.find("cannot read " + (src_ / "empty.iso") + ": the file is empty"), std::string::npos)
      << empty.output;
  EXPECT_NE(Qvr("vdrive status 0").output.find("state: blank"), std::string::npos) << "nothing may be written";
  const ToolResult raw = Qvr("burn-image --raw " + Quote(src_ / "song.wav"));
  EXPECT_EQ(raw.code, 0) << raw.output;
  EXPECT_EQ(LastLine(raw.output), "Burn complete: 30 sectors (0.1 MB) written to CD-R");
}

TEST_F(QvrDrive, ATestWriteSaysTheDiscWasNotChanged) {
  WriteFile(src_ / "tree/a.txt", std::string(100000, 'a'));
  ASSERT_EQ(Qvr("build-iso --quiet -o " + Quote(src_ / "tree.iso") + " " + Quote(src_ / "tree")).code, 0);
  for (const std::string& command : {"burn --test-write --verify " + Quote(src_ / "tree"),
                                     "burn-image --test-write " + Quote(src_ / "tree.iso")}) {
    SCOPED_TRACE(command);
    ASSERT_EQ(Qvr("vdrive insert 0 cd-rw").code, 0);
    const ToolResult r = Qvr(command);
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(LastLine(r.output).rfind("Test write complete: the disc was not changed", 0), 0u) << r.output;
    EXPECT_NE(Qvr("vdrive status 0").output.find("state: blank"), std::string::npos);
  }
}

TEST_F(QvrDrive, ProgressNamesEachPhaseOfABurn) {
  WriteFile(src_ / "tree/a.bin", std::string(300000, 'p'));
  const struct {
    const char* medium;
    const char* options;
    const char* phases;
  } cases[] = {
      {"cd-r", "", "writing\nclosing the session\n"},
      {"cd-r", "--finalize --verify", "writing\nfinalizing\nfinalizing: waiting for the drive\nverifying\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    ASSERT_EQ(Qvr(std::string("vdrive insert 0 ") + c.medium).code, 0);
    // Closing a CD-R session takes about 100 s at full scale: 2.5 s here.
    const ToolResult r = RunTool("{ " + Env(0.025) + Quote(qvr_) + " burn " + c.options + " " +
                                 Quote(src_ / "tree") + " 2>&1 >/dev/null; }");
    EXPECT_NE(r.output.find(c.phases), std::string::npos) << r.output;
  }
}

TEST_F(QvrDrive, CtrlCDuringABurnSaysWhatTheDiscHoldsAndExitsNonZero) {
  ASSERT_EQ(Qvr("vdrive insert 0 cd-rw").code, 0);
  std::string data(20000000, '\0');
  uint32_t x = 11;
  for (char& c : data) x = x * 1103515245u + 12345u, c = static_cast<char>(x >> 24);
  WriteFile(src_ / "tree/big.bin", data);
  // At 4X the 20 MB take a few seconds to write at a tenth of the recorder's
  // time; Ctrl+C comes once writing began.
  const std::string err = src_ / "err.txt";
  const std::string script = Env(0.1) + Quote(qvr_) + " burn --speed 4 " + Quote(src_ / "tree") + " 2>" + Quote(err) +
                             " & pid=$!; while ! grep -q writing " + Quote(err) +
                             "; do sleep 0.05; done; kill -INT $pid; wait $pid; echo \"exit=$?\"";
  const ToolResult r = RunTool("sh -c " + Quote(script));
  EXPECT_NE(r.output.find("Aborted: the CD-RW holds a partial track; erase it before reuse\nexit=130"),
            std::string::npos)
      << r.output;
}

TEST_F(QvrDrive, FailuresExitNonZeroWithTheEngineText) {
  ASSERT_EQ(Qvr("vdrive insert 0 cd-r").code, 0);
  WriteFile(src_ / "tree/big.bin", std::string(400000, 'x'));
  ASSERT_EQ(Qvr("vdrive fault 0 write-error 100").code, 0);
  ToolResult burn = Qvr("burn " + Quote(src_ / "tree"));
  EXPECT_EQ(burn.code, 1);
  EXPECT_EQ(LastLine(burn.output),
            "Burn failed: The drive could not write to the disc; this CD-R is probably unusable. Try a lower write "
            "speed or discs of another brand. (Hardware Error 3072, sense 0C/00 WRITE ERROR)");
  ToolResult image = Qvr("burn-image " + Quote(src_ / "missing.iso"));
  EXPECT_EQ(image.code, 1);
  EXPECT_EQ(LastLine(image.output), "Burn failed: cannot read " + (src_ / "missing.iso") + ": No such file or directory");
  ToolResult erase = Qvr("erase");
  EXPECT_EQ(erase.code, 1);
  EXPECT_NE(erase.output.find("cannot be erased"), std::string::npos) << erase.output;
}

// A disc pulled out of the drive halfway: what happened and what it means
// for the disc, with the engine's code and the raw sense beside it.
TEST_F(QvrDrive, ADiscRemovedWhileWritingIsToldInWords) {
  ASSERT_EQ(Qvr("vdrive insert 0 cd-r").code, 0);
  WriteFile(src_ / "tree/big.bin", std::string(4 << 20, 'x'));
  ASSERT_EQ(Qvr("vdrive fault 0 remove after=60").code, 0);
  ToolResult burn = Qvr("burn " + Quote(src_ / "tree"));
  EXPECT_EQ(burn.code, 1) << burn.output;
  EXPECT_EQ(LastLine(burn.output),
            "Burn failed: The disc was removed while it was being written; this CD-R is probably unusable. "
            "(Hardware Error 14849, sense 3A/01 MEDIUM NOT PRESENT - TRAY CLOSED)");
}

// Runs a command as an ordinary user: for root, file permissions do not hold.
std::string AsOrdinaryUser() { return ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : ""; }

// Files that cannot be read are left out before anything is written, named
// with the system's reason, and the command ends with status 3, never 0.
TEST_F(QvrDrive, FilesThatCannotBeReadAreNamedAndTheStatusIsThree) {
  ASSERT_EQ(Qvr("vdrive insert 0 cd-r").code, 0);
  WriteFile(src_ / "tree/a.txt", "kept\n");
  fs::create_symlink(src_ / "tree/was-here.txt", src_ / "tree/gone.txt");
  // Without Rock Ridge a link is followed, so the dangling one is a file that is gone.
  ToolResult burn = Qvr("burn --no-rock " + Quote(src_ / "tree"));
  EXPECT_EQ(burn.code, 3) << burn.output;
  EXPECT_NE(burn.output.find("1 file left out (cannot be read):\n  " + (src_ / "tree/gone.txt") +
                             ": No such file or directory\n"),
            std::string::npos)
      << burn.output;
  EXPECT_EQ(LastLine(burn.output).rfind("Burn complete without the files above: ", 0), 0u) << burn.output;

  // As an ordinary user a file of mode 000 is a permission problem, named so
  // even with --quiet; the image holds the rest.
  WriteFile(src_ / "mine/readable.txt", "fine\n");
  WriteFile(src_ / "mine/locked.txt", "private\n");
  fs::permissions(src_ / "mine/locked.txt", fs::perms::none);
  fs::create_directory(src_ / "out");
  fs::permissions(src_ / "out", fs::perms::all);
  for (const fs::path& p : {src_.path(), home_.path()})
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  ToolResult build = RunTool(Env() + AsOrdinaryUser() + Quote(qvr_) + " build-iso -q -o " + Quote(src_ / "out/t.iso") +
                             " " + Quote(src_ / "mine"));
  EXPECT_EQ(build.code, 3) << build.output;
  EXPECT_EQ(build.output, "qvr build-iso: 1 file left out of the image (cannot be read):\n  " +
                              (src_ / "mine/locked.txt") + ": Permission denied\n");
  EXPECT_GT(fs::file_size(src_ / "out/t.iso"), 0u);
}

TEST_F(QvrDrive, EraseBurnImageEjectAndLoad) {
  ASSERT_EQ(Qvr("vdrive insert 0 cd-rw").code, 0);
  WriteFile(src_ / "image.iso", std::string(100 * 2048, 'i'));
  ToolResult image = Qvr("burn-image --raw " + Quote(src_ / "image.iso"));
  ASSERT_EQ(image.code, 0) << image.output;
  EXPECT_EQ(LastLine(image.output), "Burn complete: 100 sectors (0.2 MB) written to CD-RW");
  ToolResult erase = Qvr("erase --full");
  ASSERT_EQ(erase.code, 0) << erase.output;
  EXPECT_EQ(LastLine(erase.output), "Erase complete: CD-RW fully erased");
  EXPECT_EQ(LastLine(Qvr("eject").output), "Ejected");
  EXPECT_NE(Qvr("vdrive status 0").output.find("tray open"), std::string::npos);
  EXPECT_EQ(LastLine(Qvr("load").output), "Loaded");
  // A restricted-overwrite DVD-RW takes whole ECC blocks: the short end of an image is padded.
  ASSERT_EQ(Qvr("vdrive insert 0 dvd-rw").code, 0);
  WriteFile(src_ / "tree/a.txt", "a\n");
  ASSERT_EQ(Qvr("burn " + Quote(src_ / "tree")).code, 0);
  WriteFile(src_ / "odd.iso", std::string(100000, 'o'));
  ToolResult odd = Qvr("burn-image --raw " + Quote(src_ / "odd.iso"));
  EXPECT_EQ(odd.code, 0) << odd.output;

  ASSERT_EQ(Qvr("vdrive insert 0 cd-rw").code, 0);
  ASSERT_EQ(Qvr("vdrive fault 0 fail A1 sense=5/24/00").code, 0);
  ToolResult refused = Qvr("erase");
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(LastLine(refused.output),
            "Erase failed: The drive refused to erase this CD-RW this way (INVALID FIELD IN CDB). Try the other kind "
            "of erase (quick or full). (Hardware Error 9216, sense 24/00 INVALID FIELD IN CDB)");
}

}  // namespace
}  // namespace qvr::data::test
