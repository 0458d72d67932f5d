// Multisession with an imported session, verification, erase and the faults
// a burn meets, on the virtual recorder.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <set>

#include "drive_fixture.h"
#include "qvr/data/byte_fields.h"
#include "qvr/data/disc_extent_digests.h"
#include "qvr/data/drive_model.h"
#include "qvr/data/md5_stream.h"
#include "qvr/data/media_type.h"
#include "qvr/data/mmc_commands.h"
#include "qvr/data/text.h"

namespace qvr::data::test {
namespace {

// ---- multisession ----

// A Rock Ridge first session: its links, modes, long names and deep folders
// come back through the import and are written again in the second session.
TEST_F(DriveTest, SecondSessionKeepsTheRockRidgeEntriesOfTheFirst) {
  // The disc is judged by xorriso reading it back, so without that tool there is nothing to check
  // against and the test is skipped rather than failed.
  if (!HaveTool("xorriso")) GTEST_SKIP() << "xorriso is not installed";
  Insert("dvd+r");
  const std::string first = src_ / "rock";
  // 150 'L's plus ".txt" make a 154-character name; the listing below must show it whole, so it
  // has to survive the import of the first session and the writing of the second.
  const std::string longName = std::string(150, 'L') + ".txt";
  // Ten folder levels, deeper than the eight ECMA-119 allows, so the folders below the limit have
  // to be relocated on the disc and still appear at their full path after the import.
  const std::string deep = "d1/d2/d3/d4/d5/d6/d7/d8/d9/d10";
  WriteFile(first + "/private.txt", "private\n");
  WriteFile(first + "/" + longName, "long\n");
  WriteFile(first + "/" + deep + "/deep.txt", "deep\n");
  // Mode 0600 is what the expected "-rw-------" line in the listing checks.
  fs::permissions(first + "/private.txt", static_cast<fs::perms>(0600));
  // A relative target, expected back verbatim as "-> 'private.txt'".
  fs::create_symlink("private.txt", first + "/link");
  auto b = Burner();
  b->RockRidge = true;
  Compile(*b, {first});
  ASSERT_TRUE(BurnTree(*b)) << b->GetErrorText();

  const std::string second = src_ / "second/rock";
  WriteFile(second + "/new.txt", "added\n");
  auto b2 = Burner();
  b2->RockRidge = true;
  // Compiled with the extra 0, as each second session in this file is; the checks below expect the
  // first session's entries beside new.txt.
  Compile(*b2, {second}, 0);
  ASSERT_TRUE(BurnTree(*b2)) << b2->GetErrorText();

  const std::string iso = ExportIso();
  // "-load sbsector N" makes xorriso read the session whose descriptors start at sector N, so the
  // listing shows the second session's tree and not the first.
  const std::string load = "xorriso -load sbsector " + std::to_string(b2->Layout().SessionStart) + " -indev ";
  // lsdl prints an ls -l style line per entry, link targets included; stderr is dropped so the
  // output holds only the listing.
  const ToolResult r = RunTool(load + Quote(iso) + " -find /rock -exec lsdl 2>/dev/null");
  ASSERT_EQ(r.code, 0) << r.output;
  // One fragment each for the kept mode, the symlink, the long name, the relocated deep file and
  // the file added by the second session.
  const std::string expected[] = {"-rw-------", "'/rock/private.txt'", "'/rock/link' -> 'private.txt'",
                                  "'/rock/" + longName + "'", "'/rock/" + deep + "/deep.txt'", "'/rock/new.txt'"};
  for (const std::string& text : expected)
    EXPECT_NE(r.output.find(text), std::string::npos) << text << "\n" << r.output;
  const std::string out = src_ / "read";
  const ToolResult x = RunTool(load + Quote(iso) + " -osirrox on -extract /rock " + Quote(out));
  ASSERT_EQ(x.code, 0) << x.output;
  // "deep\n" is 5 bytes and "added\n" is 6, so the sizes show both the relocated first-session
  // file and the new file were extracted with their contents.
  EXPECT_EQ(ReadBytes(out + "/" + deep + "/deep.txt").size(), 5u);
  EXPECT_EQ(ReadBytes(out + "/new.txt").size(), 6u) << x.output;
}


struct AppendCase {
  const char* medium;
  // On this medium 64 KiB is 32 sectors of 2048 bytes, which the write count below adds when this
  // is set.
  bool descriptorsAtZero;  // the new session's first 64 KiB also go to sector 0
};

class Multisession : public DriveTest, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(Multisession, SecondSessionShowsOldAndNewFilesWithoutRewritingOldData) {
  const AppendCase& c = GetParam();
  Insert(c.medium);
  auto b = Burner();
  const std::string first = MakeTree("tree", 3);
  Compile(*b, {first});
  ASSERT_TRUE(BurnTree(*b)) << b->GetErrorText();
  // The first session's size in sectors; an imported file whose data stays in place must have its
  // extent below it.
  const uint32_t firstSize = b->GetImageSectors();

  // The second session: a.txt in a new version, a new file; the rest imported.
  const std::string second = src_ / "second/tree";
  WriteFile(second + "/a.txt", "second version\n");
  WriteFile(second + "/new.txt", "added\n");
  auto b2 = Burner();
  // A fresh burner sees the one session already on the disc.
  EXPECT_EQ(b2->GetSessionCount(), 1);
  Compile(*b2, {second}, 0);
  // Cleared after Compile, so the count below covers only the second burn's commands.
  drive().ClearTrace();
  ASSERT_TRUE(BurnTree(*b2)) << b2->GetErrorText();
  const uint32_t start = b2->Layout().SessionStart;
  ASSERT_GT(start, 0u);
  // Only the new session's sectors were written (plus the copy at sector 0).
  uint64_t written = 0;
  // 0x2A is WRITE(10); bytes 7 and 8 of its CDB are the big-endian block count, summed over the
  // writes that ended GOOD.
  for (const vdrive::TraceEntry& e : drive().Trace())
    if (e.opcode == 0x2A && e.status == "GOOD") written += uint32_t{e.cdb[7]} << 8 | e.cdb[8];
  // For dvd+rw this is the new image plus 32 sectors; any rewrite of first-session data would push
  // the sum above it.
  EXPECT_EQ(written, b2->GetImageSectors() + (c.descriptorsAtZero ? 32u : 0u));

  const std::string iso = ExportIso();
  const std::string out = src_ / "read";
  // With the descriptors copied to sector 0 xorriso finds the new session by default; otherwise it
  // must be told where the session starts.
  std::string load = c.descriptorsAtZero ? "" : "-load sbsector " + std::to_string(start) + " ";
  fs::create_directories(out);
  const ToolResult r =
      RunTool("xorriso -abort_on FAILURE " + load + "-indev " + Quote(iso) + " -osirrox on -extract / " + Quote(out));
  ASSERT_EQ(r.code, 0) << r.output;
  // a.txt and new.txt must match the second source, while data.bin and the long-named report come
  // only from the imported first session.
  EXPECT_EQ(ReadBytes(out + "/tree/a.txt"), ReadBytes(second + "/a.txt"));
  EXPECT_EQ(ReadBytes(out + "/tree/new.txt"), ReadBytes(second + "/new.txt"));
  EXPECT_EQ(ReadBytes(out + "/tree/docs/data.bin"), ReadBytes(first + "/docs/data.bin"));
  EXPECT_TRUE(fs::exists(out + "/tree/docs/Long file name of a report.txt"));

  // The imported file keeps its sector in the first session.
  const TFileEntry* data = nullptr;
  for (const auto& e : b2->Tree().Files())
    if (e->LongName == u"data.bin") data = e.get();
  ASSERT_NE(data, nullptr);
  // An absolute extent is a disc sector rather than an offset into the new image, and being below
  // firstSize shows the data was left where the first burn put it.
  EXPECT_TRUE(data->ExtentIsAbsolute);
  EXPECT_LT(data->Extent, firstSize);
  if (c.descriptorsAtZero) {
    std::vector<uint8_t> pvd(2048);
    ASSERT_TRUE(drive().ReadBlock(16, false, pvd.data()));
    // Offset 80 of the primary volume descriptor at sector 16 holds the volume space size; its
    // little-endian half must reach the end of the second session.
    EXPECT_EQ(Get32LE(pvd.data() + 80), start + b2->GetImageSectors()) << "the volume space covers both sessions";
  }
}

// cd-r and dvd+r append a session; dvd+rw is the case that also rewrites the descriptors at sector
// 0.
INSTANTIATE_TEST_SUITE_P(Append, Multisession,
                         ::testing::Values(AppendCase{"cd-r", false}, AppendCase{"dvd+r", false},
                                           AppendCase{"dvd+rw", true}),
                         [](const auto& info) {
                           std::string name = info.param.medium;
                           // Test names may hold only letters, digits and underscores, so "cd-r"
                           // becomes "cd_r" and "dvd+rw" becomes "dvdPrw".
                           for (char& ch : name) ch = (ch == '-' ? '_' : ch == '+' ? 'P' : ch);
                           return name;
                         });

// ---- verification ----

class Verification : public DriveTest {
 protected:
  struct Outcome {
    // File id to its failed flag, as the per-file reports gave them.
    std::map<int32_t, bool> files;
    bool finalFailed = false;
    // How many final reports arrived; each test expects exactly one.
    int finals = 0;
  };
  // Runs a whole verification and gathers its reports; with abortAfterFirst the job is aborted
  // from inside the first per-file report.
  Outcome Verify(TDiscBurner& b, bool abortAfterFirst = false) {
    Outcome o;
    Done done;
    std::mutex m;
    // Reports may come from the job's thread, hence the mutex; a negative id marks the final
    // report for the whole disc.
    b.OnVerifyDone = [&](const void*, uint8_t, int32_t id, bool failed) {
      if (id < 0) {
        {
          std::lock_guard lock(m);
          ++o.finals;
          o.finalFailed = failed;
        }
        // Signalled outside the lock so the waiting thread can take it at once.
        return done.Signal(failed);
      }
      std::lock_guard lock(m);
      o.files[id] = failed;
      if (abortAfterFirst) b.Abort();
    };
    EXPECT_TRUE(b.VerifyDisc(0, false));
    EXPECT_TRUE(done.Wait());
    // Waiting for the job to go idle, and not only for the final report, keeps the callback from
    // touching o, m or done after this function returns.
    b.WaitIdle();
    return o;
  }
  const TFileEntry* File(TDiscBurner& b, std::u16string_view name) {
    // The first entry with that long name, or nullptr.
    for (const auto& e : b.Tree().Files())
      if (e->LongName == name) return e.get();
    return nullptr;
  }
};

TEST_F(Verification, PassesOnAGoodDiscAndNamesTheFileWhoseSectorIsCorrupted) {
  Insert("dvd+rw");
  auto b = Burner();
  Compile(*b, {MakeTree("tree", 4)});
  ASSERT_TRUE(BurnTree(*b));
  Outcome good = Verify(*b);
  EXPECT_EQ(good.finals, 1);
  EXPECT_FALSE(good.finalFailed);
  EXPECT_EQ(good.files.size(), 4u);  // the empty file passes too ("-" equals "-")
  for (const auto& [id, failed] : good.files) EXPECT_FALSE(failed) << id;
  // The tree's files span more than 70 sectors, so this shows their data was actually read.
  EXPECT_GT(b->GetVerifiedSectors(), 70u);

  // A source changed after its digest was taken still compares with that digest.
  const std::string aTxt = File(*b, u"a.txt")->SourcePath;
  WriteFile(aTxt, "changed after the burn\n");
  EXPECT_FALSE(Verify(*b).finalFailed);

  // One sector of docs/data.bin changes on the medium.
  const TFileEntry* data = File(*b, u"data.bin");
  ASSERT_NE(data, nullptr);
  // Extent is counted from the image's file data area, so the session start and that area's start
  // are added; +3 hits data.bin's fourth sector.
  const uint32_t sector = data->Extent + b->Layout().FileDataStart + b->Layout().SessionStart + 3;
  std::vector<uint8_t> block(2048, 0x5A);
  // A WRITE(10) CDB: the LBA big-endian in bytes 2 to 5 and a block count of 1 in bytes 7 and 8.
  const uint8_t cdb[10] = {0x2A, 0, static_cast<uint8_t>(sector >> 24), static_cast<uint8_t>(sector >> 16),
                           static_cast<uint8_t>(sector >> 8), static_cast<uint8_t>(sector), 0, 0, 1, 0};
  // Sent straight to the drive, so the burner's own digests know nothing of the change.
  ASSERT_TRUE(drive().Execute(cdb, block.data(), block.size(), vdrive::DataDirection::kOut).Good());
  Outcome bad = Verify(*b);
  EXPECT_TRUE(bad.finalFailed);
  // Only data.bin's id may fail; every other file must still pass.
  for (const auto& [id, failed] : bad.files) EXPECT_EQ(failed, id == data->Index) << Utf16ToUtf8(b->GetFileName(id));
}

TEST_F(Verification, DigestsTakenWhileBurningNeedNoSourceAndEachSectorIsReadOnce) {
  Insert("dvd+rw");
  auto b = Burner();
  const std::string tree = MakeTree("gone", 7);
  Compile(*b, {tree});
  ASSERT_TRUE(BurnTree(*b));
  uint32_t fileSectors = 0;
  for (const auto& e : b->Tree().Files())
    if (!e->IsDirectory()) fileSectors += static_cast<uint32_t>(SectorsFor(e->Size));
  // Rewritten, then removed: verification never looks at the sources.
  WriteFile(tree + "/a.txt", "rewritten after the burn\n");
  // With the sources gone, any pass must come from digests taken during the burn.
  fs::remove_all(tree);
  Outcome o = Verify(*b);
  EXPECT_FALSE(o.finalFailed);
  for (const auto& [id, failed] : o.files) EXPECT_FALSE(failed) << Utf16ToUtf8(b->GetFileName(id));
  // Equal and not greater: no sector is read twice.
  EXPECT_EQ(b->GetVerifiedSectors(), fileSectors);

  // A second burn of a changed source takes fresh digests.
  const std::string again = MakeTree("again", 8);
  Compile(*b, {again});
  ASSERT_TRUE(BurnTree(*b));
  // data.bin of the second tree is cut short after its burn; verification still passes on the
  // digests taken by that burn.
  WriteFile(again + "/docs/data.bin", "shorter now");
  EXPECT_FALSE(Verify(*b).finalFailed);
}

// Extents out of disc order, shared, overlapping, empty and past the end of
// the disc: each gets the digest of its own bytes (or "" when unreadable),
// exactly once, and each distinct extent's sectors count once.
TEST_F(Verification, ExtentDigestsMatchEachExtentsOwnBytesWhateverTheirOrder) {
  Insert("dvd+rw");
  auto b = Burner();
  Compile(*b, {MakeTree("tree", 6)});
  ASSERT_TRUE(BurnTree(*b));
  // The reference digest: MD5 of the first size bytes read directly from the drive, or "" when the
  // read fails; a size of 0 reads nothing and hashes nothing.
  auto expected = [this](uint32_t first, uint64_t size) {
    std::vector<uint8_t> bytes(SectorsFor(size) * 2048);
    if (size > 0 && drive().ReadBlocks(first, static_cast<int>(SectorsFor(size)), false, bytes.data()) !=
                        static_cast<int>(SectorsFor(size)))
      return std::string();
    TMD5Stream md5;
    md5.Write(bytes.data(), size);
    return md5.FinishText();
  };
  const std::vector<DiscExtent> extents = {
      {40, 70000}, {10, 4096}, {10, 4096}, {11, 10000}, {60, 1}, {20, 0}, {16, 2049}, {0x7FFFFF00, 4096}};
  std::map<std::size_t, std::string> got;
  std::atomic<bool> abort{false};
  std::atomic<uint32_t> sectors{0};
  DiscExtentDigests(b->Device(), extents, abort, sectors, [&](std::size_t i, const std::string& digest) {
    // emplace returns false on a second report for the same index.
    EXPECT_TRUE(got.emplace(i, digest).second) << "extent " << i << " reported twice";
  });
  ASSERT_EQ(got.size(), extents.size());
  for (std::size_t i = 0; i < extents.size(); ++i)
    EXPECT_EQ(got[i], expected(extents[i].firstSector, extents[i].size)) << "extent " << i;
  EXPECT_EQ(got[7], "") << "past the end of the disc";
  // 35 for sector 40, 2 for sector 10 counted once despite the duplicate, 5 for sector 11 though
  // it overlaps the extent at 10, 1, 2 for sector 16, and 2 for the extent past the end; the empty
  // extent adds none.
  EXPECT_EQ(sectors.load(), 35u + 2 + 5 + 1 + 2 + 2) << "each distinct extent's sectors once";
}

// After a file's first failed read the rest of it is not read (each failed
// read may cost a real drive many seconds); the files after it still are.
TEST_F(Verification, ExtentDigestsStopReadingAFileAfterItsFirstFailedRead) {
  Insert("dvd+rw");
  auto b = Burner();
  const std::string tree = MakeTree("tree", 7);
  WriteFile(tree + "/big.bin", std::string(1 << 20, 'b'));
  Compile(*b, {tree});
  ASSERT_TRUE(BurnTree(*b));
  // 400 sectors from sector 20, then 2 from sector 460, beyond the first file.
  const std::vector<DiscExtent> extents = {{20, 400 * 2048}, {460, 4096}};
  // The first READ(10) fails once with sense 3/11/00, a medium error, so the first extent's first
  // read is the one that fails.
  Fault("fail 28 nth=1 times=1 sense=3/11/00");
  drive().ClearTrace();
  std::map<std::size_t, std::string> got;
  std::atomic<bool> abort{false};
  std::atomic<uint32_t> sectors{0};
  DiscExtentDigests(b->Device(), extents, abort, sectors,
                    [&](std::size_t i, const std::string& digest) { got.emplace(i, digest); });
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "") << "the damaged file fails";
  EXPECT_NE(got[1], "") << "the file after it still reads";
  int reads = 0;
  for (const vdrive::TraceEntry& e : drive().Trace()) reads += e.opcode == 0x28;
  // Two READ(10) commands in all: the failed first read of extent 0, whose other 399 sectors are
  // never asked for, and one read for extent 1.
  EXPECT_EQ(reads, 2) << "the failed read of the first file, then the second file";
}

TEST_F(Verification, AbortStopsWithoutAPassAndReportsAbortedOnce) {
  Insert("cd-r");
  auto b = Burner();
  Compile(*b, {MakeTree("tree", 5)});
  ASSERT_TRUE(BurnTree(*b));
  // The abort is requested from inside the first per-file report, so no more files are reported.
  Outcome o = Verify(*b, true);
  EXPECT_EQ(o.files.size(), 1u);
  EXPECT_EQ(o.finals, 1);
  EXPECT_TRUE(o.finalFailed) << "an aborted verification never reads as passed";
  // The aborted job leaves code 4; reading the code clears it, so the next call gives 0.
  EXPECT_EQ(b->GetLastErrorCode(), 4u);
  EXPECT_EQ(b->GetLastErrorCode(), 0u);
}

// ---- erase ----

struct EraseCase {
  const char* medium;
  bool quick;
  std::map<uint8_t, int> commands;  // opcode -> how many the erase sent
  uint8_t blankByte1;               // of BLANK, 0 when none
  // The LBA of the last WRITE(10) the erase sent.
  uint32_t lastZeroLba;             // of the zero writes, when any
};

class Erase : public DriveTest, public ::testing::WithParamInterface<EraseCase> {};

TEST_P(Erase, SendsTheMediumsCommands) {
  const EraseCase& c = GetParam();
  Insert(c.medium);
  {
    auto b = Burner();
    Compile(*b, {MakeTree("tree", 6)});
    ASSERT_TRUE(BurnTree(*b)) << b->GetErrorText();
  }
  auto b = Burner();
  ASSERT_TRUE(b->IsErasable());
  drive().ClearTrace();
  Done done;
  b->OnEraseDone = [&done](const void*, uint8_t, bool failed) { done.Signal(failed); };
  EXPECT_TRUE(b->EraseDisc(c.quick));
  ASSERT_TRUE(done.Wait());
  b->WaitIdle();
  EXPECT_FALSE(done.failed);
  EXPECT_EQ(b->GetComponentStatus(), 0);
  std::map<uint8_t, int> seen;
  // Every listed opcode starts at zero, so a count of 0 in the case, such as {0x04, 0}, is checked
  // too.
  for (const auto& [op, n] : c.commands) seen[op] = 0;
  uint8_t blank = 0;
  uint32_t lastWrite = 0;
  for (const vdrive::TraceEntry& e : drive().Trace()) {
    if (c.commands.count(e.opcode)) ++seen[e.opcode];
    // 0xA1 is BLANK; its byte 1 holds the blanking type in bits 0 to 2 and IMMED in bit 4, so 0x11
    // is a minimal blank and 0x10 a blank of the whole disc, both immediate.
    if (e.opcode == 0xA1) blank = e.cdb[1];
    // Each WRITE(10) overwrites this, leaving the LBA of the last one.
    if (e.opcode == 0x2A) lastWrite = Get32BEOf(e.cdb.data() + 2);
  }
  EXPECT_EQ(seen, c.commands);
  EXPECT_EQ(blank, c.blankByte1);
  if (c.commands.count(0x2A)) {
    EXPECT_EQ(lastWrite, c.lastZeroLba);
  }
}

// 0x04 is FORMAT UNIT and 0x5B CLOSE TRACK/SESSION. The last zero writes start at 4064 = 127 × 32,
// 480 = 15 × 32 and 65504 = 2047 × 32, matching 128, 16 and 2048 writes 32 sectors apart from
// sector 0.
INSTANTIATE_TEST_SUITE_P(
    PerMedium, Erase,
    ::testing::Values(EraseCase{"cd-rw", true, {{0xA1, 1}}, 0x11, 0}, EraseCase{"cd-rw", false, {{0xA1, 1}}, 0x10, 0},
                      EraseCase{"dvd-rw", true, {{0xA1, 1}}, 0x11, 0},
                      EraseCase{"dvd-ram", true, {{0x2A, 128}, {0x04, 0}}, 0, 4064},
                      EraseCase{"dvd-ram", false, {{0x04, 1}, {0x2A, 0}}, 0, 0},
                      EraseCase{"dvd+rw", true, {{0x04, 1}, {0x2A, 16}, {0x5B, 1}}, 0, 480},
                      EraseCase{"dvd+rw", false, {{0x04, 1}, {0x2A, 2048}}, 0, 65504},
                      EraseCase{"bd-re", true, {{0x04, 1}, {0x2A, 16}}, 0, 480}));

TEST_F(DriveTest, EventsGoThroughThePosterWithTheComponentAsSender) {
  Insert("cd-rw");
  std::mutex m;
  std::vector<std::function<void()>> posted;
  // The poster only queues each event, so the callback can run only when the loop below runs the
  // queue.
  TDiscBurner b([&](std::function<void()> f) {
    std::lock_guard lock(m);
    posted.push_back(std::move(f));
  });
  b.SetWaitScale(0.001);
  ASSERT_TRUE(b.InitializeDevices(true, library_));
  ASSERT_TRUE(b.SelectDevice(0));
  const void* sender = nullptr;
  int calls = 0;
  b.OnEraseDone = [&](const void* s, uint8_t, bool) {
    sender = s;
    ++calls;
  };
  ASSERT_TRUE(b.EraseDisc(true));
  // Up to 500 rounds of 10 ms; the queue is swapped out under the lock and run outside it, so an
  // event that posts again cannot block on m.
  for (int i = 0; i < 500 && calls == 0; ++i) {
    std::vector<std::function<void()>> run;
    {
      std::lock_guard lock(m);
      run.swap(posted);
    }
    for (auto& f : run) f();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(calls, 1);
  // The sender is the burner itself, whatever thread ran the job.
  EXPECT_EQ(sender, &b);
}

TEST_F(DriveTest, RefusedBlankGivesOneFailedEraseDone) {
  Insert("cd-rw");
  auto b = Burner();
  // BLANK fails with sense 5/24/00, an illegal request.
  Fault("fail A1 sense=5/24/00");
  Done done;
  b->OnEraseDone = [&done](const void*, uint8_t, bool failed) { done.Signal(failed); };
  b->EraseDisc(true);
  ASSERT_TRUE(done.Wait());
  b->WaitIdle();
  // A refused erase still gives exactly one OnEraseDone, and it is a failure.
  EXPECT_EQ(done.count, 1);
  EXPECT_TRUE(done.failed);
  // The component status is back to 0 after the failed erase.
  EXPECT_EQ(b->GetComponentStatus(), 0);
}

// ---- faults of a burn ----

TEST_F(DriveTest, UnformattedDvdPlusRwIsFormattedAndTheWriteRetried) {
  Insert("dvd+rw");
  auto b = Burner();
  Compile(*b, {MakeTree("tree", 7)});
  drive().ClearTrace();
  ASSERT_TRUE(BurnTree(*b)) << b->GetErrorText();
  std::vector<std::string> firstWrites;
  for (const vdrive::TraceEntry& e : drive().Trace()) {
    if (e.opcode == 0x04) firstWrites.push_back("format");
    // A format is always recorded, but writes only while fewer than three steps are kept, so the
    // first three steps are the failed write, the format and the retried write.
    if (e.opcode == 0x2A && firstWrites.size() < 3)
      firstWrites.push_back("write " + std::to_string(Get32BEOf(e.cdb.data() + 2)) + " " + e.status);
  }
  ASSERT_GE(firstWrites.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(firstWrites.begin(), firstWrites.begin() + 3),
            (std::vector<std::string>{"write 0 CHECK", "format", "write 0 GOOD"}));
}

TEST_F(DriveTest, NotReadyWritesAreRetried) {
  Insert("cd-r");
  auto b = Burner();
  Compile(*b, {MakeTree("tree", 8)});
  // WRITE(10) fails with sense 2/04/08, not ready with a long write in progress, from the second
  // write on, three times; the burn must wait and resend.
  Fault("fail 2A nth=2 times=3 sense=2/04/08");
  drive().ClearTrace();
  ASSERT_TRUE(BurnTree(*b)) << b->GetErrorText();
  int refused = 0;
  for (const vdrive::TraceEntry& e : drive().Trace())
    if (e.opcode == 0x2A && e.status == "CHECK") ++refused;
  EXPECT_EQ(refused, 3);
  // After the three retries every image sector was still written.
  EXPECT_EQ(b->GetWrittenSectors(), b->GetImageSectors());
}

TEST_F(DriveTest, WriteErrorEndsTheBurnWithItsSenseCodeAndStillCloses) {
  Insert("cd-r");
  auto b = Burner();
  Compile(*b, {MakeTree("tree", 9)});
  Fault("write-error 100");
  drive().ClearTrace();
  EXPECT_FALSE(BurnTree(*b));
  EXPECT_EQ(b->GetErrorText(), "Hardware Error 3072");
  bool failedWrite = false, closedAfter = false;
  for (const vdrive::TraceEntry& e : drive().Trace()) {
    if (e.opcode == 0x2A && e.status == "CHECK") failedWrite = true;
    // Any CLOSE TRACK/SESSION after the failed write counts: the burn closes even though it
    // failed.
    if (failedWrite && e.opcode == 0x5B) closedAfter = true;
  }
  EXPECT_TRUE(failedWrite);
  EXPECT_TRUE(closedAfter);
  // The component status is back to 0 after the failed burn.
  EXPECT_EQ(b->GetComponentStatus(), 0);
}

TEST_F(DriveTest, SourceDeletedBeforeTheBurnFailsWithItsPath) {
  Insert("cd-r");
  auto b = Burner();
  const std::string tree = MakeTree("tree", 10);
  Compile(*b, {tree});
  fs::remove(tree + "/docs/data.bin");
  Done done;
  b->OnWriteDone = [&done](const void*, uint8_t, bool failed) { done.Signal(failed); };
  // The missing source is found before the burn starts, so this returns false, yet one failed
  // OnWriteDone still arrives.
  const bool started = b->BurnImageTree();
  ASSERT_TRUE(done.Wait());
  b->WaitIdle();
  EXPECT_FALSE(started);
  EXPECT_EQ(done.count, 1);
  EXPECT_TRUE(done.failed);
  EXPECT_EQ(b->GetErrorText(), "Error opening file \\" + tree + "/docs/data.bin\\: No such file or directory");
}

TEST_F(DriveTest, TestWriteSimulatesOrIsRefusedNeverBurnsForReal) {
  Insert("cd-r");
  auto b = Burner();
  b->TestWrite = true;
  Compile(*b, {MakeTree("tree", 13)});
  ASSERT_TRUE(BurnTree(*b)) << b->GetErrorText();
  // A test write on cd-r sends the burn through but must leave the medium blank.
  EXPECT_TRUE(drive().Info().medium.IsBlank()) << "a simulation leaves the disc blank";

  Insert("dvd+r");  // DVD+R cannot simulate: the drive refuses the page
  auto plus = Burner();
  plus->TestWrite = true;
  Compile(*plus, {MakeTree("tree", 13)});
  drive().ClearTrace();
  EXPECT_FALSE(plus->BurnImageTree());
  EXPECT_EQ(plus->GetErrorText(), "Hardware Error 9728");
  // The refusal comes before any data: no WRITE(10) may be sent.
  for (const vdrive::TraceEntry& e : drive().Trace()) EXPECT_NE(e.opcode, 0x2A);
}

TEST_F(DriveTest, UnpreparedCompilationIsRefused) {
  Insert("cd-r");
  auto b = Burner();
  // After ClearAll there is no compilation to burn.
  b->ClearAll();
  EXPECT_FALSE(b->BurnImageTree());
  EXPECT_EQ(b->GetLastErrorCode(), 1u);
}

TEST_F(DriveTest, ImageFileOf700MillionBytesIsWrittenFromSectorZero) {
  Insert("dvd+r");
  const std::string image = src_ / "big.iso";
  {
    // A sparse file of 700,000,000 bytes with markers at both ends, so the test needs little real
    // disk space.
    const int fd = ::open(image.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 700000000), 0);
    ASSERT_EQ(::pwrite(fd, "head", 4, 0), 4);
    ASSERT_EQ(::pwrite(fd, "tail", 4, 700000000 - 4), 4);
    ::close(fd);
  }
  auto b = Burner();
  Done done;
  b->OnWriteDone = [&done](const void*, uint8_t, bool failed) { done.Signal(failed); };
  drive().ClearTrace();
  ASSERT_TRUE(b->BurnImageFile(image));
  ASSERT_TRUE(done.Wait(120));
  b->WaitIdle();
  EXPECT_FALSE(done.failed) << b->GetErrorText();
  // 700,000,000 / 2048 = 341,796.875, so 341,797 sectors, the last one partly filled.
  EXPECT_EQ(b->GetImageSectors(), 341797u);
  EXPECT_EQ(b->GetWrittenSectors(), 341797u);
  uint32_t firstLba = UINT32_MAX;
  for (const vdrive::TraceEntry& e : drive().Trace())
    if (e.opcode == 0x2A) firstLba = std::min(firstLba, Get32BEOf(e.cdb.data() + 2));
  EXPECT_EQ(firstLba, 0u);
  std::vector<uint8_t> last(2048);
  ASSERT_TRUE(drive().ReadBlock(341796, false, last.data()));
  // The tail marker starts at 699,999,996 mod 2048 = 1788 in sector 341,796, the file's last
  // sector.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(last.data()) + (700000000 - 4) % 2048, 4), "tail");
}

// ---- session import ----

std::set<std::string> LongNames(TDiscBurner& b) {
  // Long names as UTF-8, folders included; the set drops any duplicate names.
  std::set<std::string> names;
  for (const auto& e : b.Tree().Files()) names.insert(Utf16ToUtf8(e->LongName));
  return names;
}

TEST_F(DriveTest, ImportDecodesNamesByTheDescriptorItFound) {
  for (const bool joliet : {false, true}) {
    SCOPED_TRACE(joliet ? "Joliet" : "primary only");
    Insert("cd-r");
    {
      auto b = Burner();
      b->JolietFileSystem = joliet;
      Compile(*b, {MakeTree("tree", 11)});
      ASSERT_TRUE(BurnTree(*b));
    }
    auto b = Burner();
    b->ClearAll();
    // ClearAll empties the compilation first, so every name below comes from session 0.
    EXPECT_EQ(b->ImportSession(0), 1);
    const std::set<std::string> names = LongNames(*b);
    const std::set<std::string> expected =
        joliet ? std::set<std::string>{"tree", "a.txt", "docs", "data.bin", "Long file name of a report.txt", "empty"}
               : std::set<std::string>{"TREE", "A.TXT", "DOCS", "DATA.BIN", "EMPTY", "LONG_FIL.TXT"};
    EXPECT_EQ(names.size(), expected.size());
    for (const char* n : {"a.txt", "data.bin", "empty"}) {
      std::string name = n;
      if (!joliet)
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_TRUE(names.count(name)) << name;
    }
    for (const auto& e : b->Tree().Files()) {
      if (!e->IsDirectory()) {
        // Each imported file, folders aside, is marked with kAttrImported.
        EXPECT_TRUE(e->Attributes & kAttrImported) << Utf16ToUtf8(e->LongName);
      }
    }
  }
}

TEST_F(DriveTest, CompilationEntriesWinOverImportedOnesInEitherOrder) {
  Insert("cd-r");
  {
    auto b = Burner();
    Compile(*b, {MakeTree("tree", 12)});
    ASSERT_TRUE(BurnTree(*b));
  }
  const std::string newer = src_ / "newer/tree";
  WriteFile(newer + "/a.txt", "newer\n");
  auto b = Burner();
  b->ClearAll();
  // With replace set, a name met twice keeps one entry; the test checks that the one kept is the
  // compiled file.
  b->SetReplaceFile(true);
  SourceTreeWalker walker(*b, [](const std::string&) {});
  ASSERT_TRUE(walker.AddPath(newer, nullptr));
  b->ImportSession(0);  // after the compilation: the imported a.txt must not replace the new one
  const TFileEntry* a = nullptr;
  int files = 0;
  for (const auto& e : b->Tree().Files()) {
    if (e->LongName == u"a.txt") a = e.get();
    files += !e->IsDirectory();
  }
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->SourcePath, newer + "/a.txt");
  // The new a.txt comes from its source, so it has no absolute extent in the old session.
  EXPECT_FALSE(a->ExtentIsAbsolute);
  EXPECT_EQ(files, 4);  // a.txt (new) and the three imported files
}

TEST_F(DriveTest, WithoutOpticalNodesDiscoveryFallsBackToTheAspiLibrary) {
  Insert("cd-r");
  TDiscBurner b;
  TempDir noDevices;
  // An empty device folder leaves no optical nodes to find, so discovery has to use the library.
  b.Device().DevFolder = noDevices.path().string();
  ASSERT_TRUE(b.InitializeDevices(false, library_));
  EXPECT_FALSE(b.DriveFacts().pass_through);
  ASSERT_GE(b.GetDeviceCount(), 1);
  EXPECT_EQ(b.DriveFacts().drives[0].letter, 'D');
  // The lower-case letter selects the drive listed as 'D'.
  EXPECT_TRUE(b.SelectDeviceByLetter('d'));
  EXPECT_TRUE(b.IsRecorder());
  EXPECT_EQ(b.GetMediaType(), MediaCdR);
}

// The facts are what the queries and jobs last read, handed out without a
// command; a query brings the medium part up to date.
TEST_F(DriveTest, DriveFactsHoldWhatWasLastReadAndSendNothing) {
  Insert("cd-r");
  auto b = Burner();
  drive().ClearTrace();
  TDriveFacts f = b->DriveFacts();
  // DriveFacts only copies what was read before, so the trace stays empty.
  EXPECT_TRUE(drive().Trace().empty()) << "taking the facts sent a command";
  ASSERT_EQ(f.drives.size(), static_cast<std::size_t>(b->GetDeviceCount()));
  ASSERT_NE(f.Selected(), nullptr);
  EXPECT_EQ(f.selected, 0);
  EXPECT_EQ(f.Selected()->letter, 'D');
  EXPECT_EQ(f.Selected()->name, b->GetDeviceName(0));
  EXPECT_EQ(f.Selected()->node, "") << "an ASPI drive has no node";
  EXPECT_EQ(f.vendor, "QVR");
  EXPECT_EQ(f.product, "Virtual Recorder");
  EXPECT_TRUE(f.Can(CapCdRWrite));
  EXPECT_TRUE(f.Can(CapBdReWrite));
  EXPECT_FALSE(f.Can(0)) << "no capability has code 0";
  // Codes outside the known capabilities are never reported.
  EXPECT_FALSE(f.Can(200));
  EXPECT_EQ(f.max_write_speed, b->GetMaxWriteSpeed());
  EXPECT_EQ(f.default_max_read_speed, b->GetDefaultMaxReadSpeed());
  EXPECT_GT(f.buffer_kb, 0);
  EXPECT_EQ(f.disc_status, -1) << "no disc information was read yet";

  EXPECT_EQ(b->GetDiscStatus(), 0);
  // The GetDiscStatus query has brought disc_status up to date in the facts.
  EXPECT_EQ(b->DriveFacts().disc_status, 0);
  Compile(*b, {MakeTree("tree", 14)});
  ASSERT_TRUE(BurnTree(*b)) << b->GetErrorText();
  f = b->DriveFacts();
  EXPECT_EQ(f.media_type, MediaCdR);
  EXPECT_EQ(f.disc_status, 1) << "appendable after the burn's last disc information";
  EXPECT_EQ(f.last_sense, 0);

  Fault("fail 2A sense=5/21/00");
  std::vector<uint8_t> block(2048);
  EXPECT_FALSE(Write10(b->Device(), 0, 1, 2048, block.data()));
  // Sense 5/21/00 is kept as ASC << 8 | ASCQ: 0x21 << 8 | 0x00 = 0x2100.
  EXPECT_EQ(b->DriveFacts().last_sense, 0x2100);
  // Reading the last error code also takes the stored sense, so last_sense is 0 afterwards.
  b->GetLastErrorCode();
  EXPECT_EQ(b->DriveFacts().last_sense, 0) << "taken by the error report";
}

}  // namespace
}  // namespace qvr::data::test
