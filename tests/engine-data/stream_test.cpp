/*
 * Exercises the streaming side of disc image building: the chunked MD5 digest, cache sizing, the
 * SlotRing hand-off between a producer thread and a consumer thread, and TDiscBurner saving
 * images, burning through sinks and reporting errors. Most burner tests use the same order of
 * calls: ClearAll, AddFile for each source, PrepareImage, then SaveImageFile, StartBurn or
 * StartImageFileBurn, and finally WaitIdle before the result is checked. SaveAndWait wraps the
 * last step by waiting for the single OnWriteDone report and returning its failed flag. GateSink
 * takes the place of a drive so a burn can be held mid-stream and aborted, and FolderNames checks
 * that failed or aborted builds leave no stray files beside the output.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "qvr/data/byte_fields.h"
#include "qvr/data/disc_burner.h"
#include "qvr/data/image_file_sink.h"
#include "qvr/data/md5_stream.h"
#include "qvr/data/slot_ring.h"
#include "test_support.h"

namespace qvr::data {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteFile;

// Feeds the text in chunks of piece bytes, with a shorter last chunk. For example, 80 bytes in
// pieces of 7 is eleven writes of 7 and one of 3. Empty text makes no writes, so FinishText
// digests nothing. piece must be nonzero, or the loop never advances.
std::string Md5(const std::string& text, std::size_t piece) {
  TMD5Stream md5;
  for (std::size_t at = 0; at < text.size(); at += piece) md5.Write(text.data() + at, std::min(piece, text.size() - at));
  return md5.FinishText();
}

TEST(TMD5Stream, DigestsOfRfc1321Vectors) {
  const struct {
    std::string text, digest;
  } cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {std::string(56, 'x'), "668A72D5BA17F08E62DABCAFAD6DB14B"},  // padding needs a second block
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  // Each vector is split four ways so that write boundaries fall inside, on and beyond the 64-byte
  // MD5 block, and every split must give the same digest.
  for (const auto& c : cases)
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{1000}})
      EXPECT_EQ(Md5(c.text, piece), c.digest) << c.text.size() << " bytes in pieces of " << piece;
  // The digest stream produces no readable bytes: Read copies nothing and returns 0.
  TMD5Stream md5;
  char b;
  EXPECT_EQ(md5.Read(&b, 1), 0u);
}

TEST(ImageCache, CacheSizeAndSlotCount) {
  const struct {
    uint32_t set, get, slots;
  } cases[] = {{0, 2, 32}, {1, 2, 32}, {2, 2, 32}, {32, 32, 512}, {625, 625, 10000}, {5000, 625, 10000}};
  for (const auto& c : cases) {
    TDiscBurner burner;
    burner.SetCacheSize(c.set);
    EXPECT_EQ(burner.CacheSize(), c.get) << c.set;
    // The cache size is widened to 64 bits before the shift, so the megabyte-to-byte conversion is
    // done in 64-bit arithmetic.
    EXPECT_EQ(SlotRing::SlotLimitFor(uint64_t{burner.CacheSize()} << 20), c.slots) << c.set;
  }
}

TEST(SlotRing, DeliversSlotsInOrderAndAbortWakesBothSides) {
  // Only four slots serve 100 publishes, so the producer must repeatedly wait for the consumer to
  // release slots.
  SlotRing ring(4);
  std::thread producer([&] {
    for (uint32_t i = 0; i < 100; ++i) {
      uint8_t* slot = ring.AcquireSlot();
      ASSERT_NE(slot, nullptr);
      std::memset(slot, static_cast<int>(i), SlotRing::kSlotBytes);
      // Each slot carries its sequence number as the file index, which lets the consumer check
      // that slots arrive in order.
      ring.PublishSlot(SlotRing::kSlotBytes - i, static_cast<int32_t>(i));
    }
    // Close lets WaitFront return false once everything published has been drained, instead of
    // blocking forever.
    ring.Close();
  });
  EXPECT_TRUE(ring.WaitReady());
  std::vector<uint8_t> buffer(SlotRing::kSlotBytes);
  for (uint32_t i = 0; i < 100; ++i) {
    SlotRing::SlotView view;
    ASSERT_TRUE(ring.WaitFront(view));
    EXPECT_EQ(view.fileIndex, static_cast<int32_t>(i));
    EXPECT_LE(ring.SlotCount(), 4u);
    // Releasing the front slot frees room for the producer; without it, the producer would stay
    // blocked after four slots.
    ring.ReleaseFront();
    (void)view;
  }
  SlotRing::SlotView none;
  EXPECT_FALSE(ring.WaitFront(none)) << "closed and drained";
  producer.join();

  // The full thread keeps publishing until AcquireSlot returns nullptr, which only the Abort on
  // this ring brings about, because two slots are never drained.
  SlotRing blocked(2);
  std::atomic<int> woken{0};
  std::thread full([&] {
    while (blocked.AcquireSlot() != nullptr) blocked.PublishSlot(1, 0);
    ++woken;
  });
  SlotRing empty(2);
  // This consumer waits on a ring that nothing ever publishes to, so only Abort can end its
  // WaitFront, with false.
  std::thread starving([&] {
    SlotRing::SlotView v;
    EXPECT_FALSE(empty.WaitFront(v));
    ++woken;
  });
  // The test waits until the blocked ring reports ready before aborting, so the abort reaches a
  // producer that has already published.
  EXPECT_TRUE(blocked.WaitReady());
  blocked.Abort();
  empty.Abort();
  full.join();
  starving.join();
  // A count of 2 proves that Abort woke both the blocked producer and the waiting consumer.
  EXPECT_EQ(woken.load(), 2);
  // After Abort the ring stays dead: WaitReady reports false and TakeSlot copies nothing.
  EXPECT_FALSE(blocked.WaitReady());
  EXPECT_EQ(blocked.TakeSlot(buffer.data()), 0u);
}

// Runs a save to completion; returns WriteFailed.
bool SaveAndWait(TDiscBurner& burner, const std::string& path, bool* started = nullptr) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false, failed = false;
  // The report is stored under the mutex and broadcast, because it may arrive on the worker
  // thread.
  burner.OnWriteDone = [&](const void*, uint8_t, bool f) {
    std::lock_guard lock(m);
    done = true;
    failed = f;
    cv.notify_all();
  };
  // OnWriteDone is still reported when SaveImageFile refuses to start, so the wait below is needed
  // even when ok is false.
  const bool ok = burner.SaveImageFile(path);
  if (started) *started = ok;
  std::unique_lock lock(m);
  // The 30-second limit turns a missing report into a test failure instead of a hang.
  cv.wait_for(lock, std::chrono::seconds(30), [&] { return done; });
  EXPECT_TRUE(done) << "OnWriteDone is always reported";
  lock.unlock();
  // WaitIdle ensures the worker has finished after reporting, before the caller inspects files or
  // starts another operation.
  burner.WaitIdle();
  // The callback captures locals of this frame, so it is cleared before they go out of scope.
  burner.OnWriteDone = nullptr;
  return failed;
}

// File a is 1 byte and fills one sector with zero padding. File b is 3000 bytes and starts on the
// next sector, taking two sectors, which makes three data sectors in all.
TEST(ImageStream, FilesStartOnSectorsAndTheImageIsWholeSlots) {
  TempDir dir;
  WriteFile(dir / "a", "A");
  const std::string b(3000, 'b');
  WriteFile(dir / "b", b);
  TDiscBurner burner;
  burner.ClearAll();
  ASSERT_TRUE(burner.AddFile(u"\\", dir / "a", u"", u"a"));
  ASSERT_TRUE(burner.AddFile(u"\\", dir / "b", u"", u"b"));
  burner.PrepareImage();
  EXPECT_FALSE(SaveAndWait(burner, dir / "x.iso"));
  const uint32_t start = burner.Layout().FileDataStart;
  // The read starts at the byte offset of FileDataStart, which counts 2048-byte sectors.
  const auto data = ReadBytes(dir / "x.iso", uint64_t{start} * 2048, 3 * 2048 + 1);
  EXPECT_EQ(data[0], 'A');
  EXPECT_EQ(std::vector<uint8_t>(data.begin() + 1, data.begin() + 2048), std::vector<uint8_t>(2047, 0));
  EXPECT_EQ(std::string(data.begin() + 2048, data.begin() + 2048 + 3000), b) << "next file at the next sector";
  EXPECT_EQ(data[2048 + 3000], 0);
  // The output is written in whole 64 KiB slots, so its size is a multiple of 65536 even though
  // the data is not.
  EXPECT_EQ(std::filesystem::file_size(dir / "x.iso") % 65536, 0u);
  EXPECT_EQ(burner.GetWrittenSectors(), burner.GetImageSectors());
  EXPECT_EQ(burner.GetDataSectors(), 3u);
  // The writing index ends at 1, the zero-based index of b, the last file written.
  EXPECT_EQ(burner.GetWritingFileIndex(), 1);
  EXPECT_EQ(burner.GetComponentStatus(), 0);
}

TEST(TDiscBurner, ErrorCodesAndTexts) {
  TempDir dir;
  TDiscBurner burner;
  EXPECT_EQ(burner.GetErrorText(), "Unknown/No Error!");
  // With no files added, both an out-of-range index and index 0 yield an empty name.
  EXPECT_EQ(burner.GetFileName(-1), u"");
  EXPECT_EQ(burner.GetFileName(0), u"");
  // Aborting while idle still sets status 7 and error code 4.
  burner.Abort();
  EXPECT_EQ(burner.GetComponentStatus(), 7);
  // Reading the last error code clears it, so the second read returns 0.
  EXPECT_EQ(burner.GetLastErrorCode(), 4u);
  EXPECT_EQ(burner.GetLastErrorCode(), 0u);

  burner.ClearAll();
  EXPECT_FALSE(burner.SaveImageFile(dir / "never.iso")) << "not prepared";
  EXPECT_EQ(burner.GetErrorText(), "Data not prepared ");
  burner.PrepareImage();
  // Changing a file-system option after PrepareImage invalidates the layout, so the save is
  // refused with code 1 before any file is created.
  burner.JolietFileSystem = false;
  EXPECT_FALSE(burner.SaveImageFile(dir / "never.iso")) << "options changed after the layout";
  EXPECT_EQ(burner.GetLastErrorCode(), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir / "never.iso"));

  burner.PrepareImage();
  EXPECT_FALSE(burner.SaveImageFile(dir / "no/such/folder.iso"));
  // Error texts put the path between backslashes and append the system error message.
  EXPECT_EQ(burner.GetErrorText(), "Error creating file \\" + (dir / "no/such/folder.iso") + "\\: No such file or directory");
  burner.RecordSenseCode(0x0401);
  // The recorded sense code 0x0401 appears as decimal 1025, and reading the text resets it to the
  // default message.
  EXPECT_EQ(burner.GetErrorText(), "Hardware Error 1025");
  EXPECT_EQ(burner.GetErrorText(), "Unknown/No Error!");
}

TEST(TDiscBurner, MissingSourceFailsTheSaveAndLeavesNoImage) {
  TempDir dir;
  WriteFile(dir / "gone.txt", "soon gone");
  TDiscBurner burner;
  burner.ClearAll();
  ASSERT_TRUE(burner.AddFile(u"\\", dir / "gone.txt", u"", u"gone.txt"));
  // AddFile returns a result that tests false for a missing source and carries a status, here
  // NoDirectory for a destination folder that is not in the layout.
  EXPECT_FALSE(burner.AddFile(u"\\", dir / "never.txt", u"", u"never.txt"));
  EXPECT_EQ(burner.AddFile(u"\\nowhere\\", dir / "gone.txt", u"", u"x").status, AddStatus::NoDirectory);
  burner.PrepareImage();
  // The source is removed after the layout is fixed, so only the save can notice it.
  std::filesystem::remove(dir / "gone.txt");
  bool started = true;
  EXPECT_TRUE(SaveAndWait(burner, dir / "out.iso", &started)) << "WriteFailed";
  // SaveImageFile returned false, yet SaveAndWait still received a failed OnWriteDone report.
  EXPECT_FALSE(started);
  EXPECT_EQ(burner.GetErrorText(), "Error opening file \\" + (dir / "gone.txt") + "\\: No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(dir / "out.iso"));
}

// Stands in for a drive: holds every write until released.
class GateSink final : public ImageSink {
 public:
  std::atomic<bool> open{false};
  std::atomic<uint32_t> writes{0};
  std::atomic<bool> closedFailed{false};
  // Each write polls every millisecond until open is set, which holds a burn in progress for as
  // long as the test needs.
  bool Write(const uint8_t*, uint32_t, uint32_t) override {
    while (!open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ++writes;
    return true;
  }
  // Close records whether the burner reported the burn as failed.
  bool Close(bool failed) override {
    closedFailed = failed;
    return true;
  }
};

// Files in a folder besides the ones named: a failed build must leave no
// temporary file behind.
std::set<std::string> FolderNames(const TempDir& dir) {
  std::set<std::string> names;
  // Only the folder's direct entries are listed; it does not recurse.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.insert(e.path().filename());
  return names;
}

TEST(ImageOutput, AFailedBuildKeepsTheExistingFileAndASourceThatChangedIsNamed) {
  struct Case {
    const char* what;
    // Each change runs after PrepareImage, so the layout still holds the old size and time.
    std::function<void(const std::string& source)> change;  // after the layout was made
    const char* reason;
  };
  const Case cases[] = {
      {"removed", [](const std::string& f) { std::filesystem::remove(f); }, "No such file or directory"},
      {"shrunk", [](const std::string& f) { std::filesystem::resize_file(f, 100); },
       "it changed size after it was added (200000 bytes, now 100)"},
      {"grown", [](const std::string& f) { std::filesystem::resize_file(f, 300000); }, "changed size"},
      {"rewritten", [](const std::string& f) {
         // The modification time moves forward one hour while the size stays the same, so only the
         // time check can catch this case.
         std::filesystem::last_write_time(f, std::filesystem::last_write_time(f) + std::chrono::hours(1));
       }, "it was modified after it was added"},
      {"replaced by a folder", [](const std::string& f) {
         std::filesystem::remove(f);
         std::filesystem::create_directory(f);
       }, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // An existing output must survive a failed build unchanged.
    WriteFile(dir / "out.iso", "the user's previous image");
    WriteFile(dir / "src/data.bin", std::string(200000, 'd'));
    TDiscBurner burner;
    burner.ClearAll();
    ASSERT_TRUE(burner.AddFile(u"\\", dir / "src/data.bin", u"", u"data.bin"));
    burner.PrepareImage();
    c.change(dir / "src/data.bin");
    EXPECT_TRUE(SaveAndWait(burner, dir / "out.iso")) << "the build must fail";
    const std::string text = burner.GetErrorText();
    EXPECT_NE(text.find(dir / "src/data.bin"), std::string::npos) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    const auto kept = ReadBytes(dir / "out.iso");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "the user's previous image");
    // Only the previous image and the source folder remain, so the failed build left no temporary
    // file.
    EXPECT_EQ(FolderNames(dir), (std::set<std::string>{"out.iso", "src"}));
  }
}

TEST(ImageOutput, ASuccessfulBuildReplacesTheFileAndAnAbortedOneDoesNot) {
  TempDir dir;
  WriteFile(dir / "src/a.txt", "new contents");
  // link.iso points at real.iso. Saving through the link must replace real.iso's contents and keep
  // the link as a link.
  std::filesystem::create_symlink("real.iso", dir / "link.iso");
  WriteFile(dir / "real.iso", "old");
  TDiscBurner burner;
  burner.ClearAll();
  ASSERT_TRUE(burner.AddFile(u"\\", dir / "src/a.txt", u"", u"a.txt"));
  burner.PrepareImage();
  EXPECT_FALSE(SaveAndWait(burner, dir / "link.iso"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.iso")) << "the link stays, the file it names is replaced";
  // The replaced target holds exactly the image: GetImageSectors times 2048 bytes.
  EXPECT_EQ(std::filesystem::file_size(dir / "real.iso"), uint64_t{burner.GetImageSectors()} * 2048);

  WriteFile(dir / "kept.iso", "keep me");
  burner.OnWriteDone = nullptr;
  burner.Abort();  // a pending abort is cleared by the next start, so abort while it runs
  std::atomic<bool> failed{false};
  burner.OnWriteDone = [&](const void*, uint8_t, bool f) { failed = f; };
  // This adds a 16 MiB source to the existing a.txt, since ClearAll is not called. With the cache
  // at the minimum, the save is long enough for the Abort below to land while it runs.
  WriteFile(dir / "src/big.bin", std::string(16 << 20, 'b'));
  ASSERT_TRUE(burner.AddFile(u"\\", dir / "src/big.bin", u"", u"big.bin"));
  burner.SetCacheSize(1);
  burner.PrepareImage();
  ASSERT_TRUE(burner.SaveImageFile(dir / "kept.iso"));
  burner.Abort();
  burner.WaitIdle();
  EXPECT_TRUE(failed.load());
  const auto kept = ReadBytes(dir / "kept.iso");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep me");
  // The aborted build leaves kept.iso untouched and creates no extra file.
  EXPECT_EQ(FolderNames(dir), (std::set<std::string>{"kept.iso", "link.iso", "real.iso", "src"}));
}

TEST(ImageOutput, TheOutputIsNeverOneOfItsOwnSourcesNorAFolderOrDevice) {
  TempDir dir;
  WriteFile(dir / "src/a.txt", "a");
  TDiscBurner burner;
  burner.ClearAll();
  ASSERT_TRUE(burner.AddFile(u"\\", dir / "src/a.txt", u"", u"a.txt"));
  burner.PrepareImage();
  // The first image is written inside the very folder whose files it contains.
  ASSERT_FALSE(SaveAndWait(burner, dir / "src/image.iso"));
  // A second build of the folder now finds the first image among its sources.
  ASSERT_TRUE(burner.AddFile(u"\\", dir / "src/image.iso", u"", u"image.iso"));
  burner.PrepareImage();
  const auto before = std::filesystem::file_size(dir / "src/image.iso");
  // The refusal happens before anything is written, so no wait is needed and the existing image
  // keeps its size.
  EXPECT_FALSE(burner.SaveImageFile(dir / "src/image.iso"));
  EXPECT_NE(burner.GetErrorText().find("one of the image's own sources"), std::string::npos);
  EXPECT_EQ(std::filesystem::file_size(dir / "src/image.iso"), before);

  // A folder and a device are both refused as outputs, each with its own reason.
  EXPECT_FALSE(burner.SaveImageFile(dir / "src"));
  EXPECT_NE(burner.GetErrorText().find("Is a directory"), std::string::npos);
  EXPECT_FALSE(burner.SaveImageFile("/dev/null"));
  EXPECT_NE(burner.GetErrorText().find("not a regular file"), std::string::npos);
}

TEST(ImageOutput, AnImageFileToBurnMustBeANonEmptyRegularFile) {
  TempDir dir;
  WriteFile(dir / "empty.iso", "");
  std::filesystem::create_directory(dir / "folder.iso");
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {{dir / "empty.iso", "the file is empty"},
               {dir / "folder.iso", "Is a directory"},
               {"/dev/null", "not a regular file"},
               {dir / "missing.iso", "No such file or directory"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TDiscBurner burner;
    // The input is checked before the sink is used, so a never-opened GateSink suffices. Empty,
    // folder, device and missing inputs each fail with their own reason.
    EXPECT_FALSE(burner.StartImageFileBurn(c.path, std::make_unique<GateSink>()));
    EXPECT_EQ(burner.GetErrorText(), "Error opening file \\" + c.path + "\\: " + c.reason);
  }
}

TEST(TDiscBurner, AbortStopsABurnThroughAnySink) {
  TempDir dir;
  WriteFile(dir / "big", std::string(8 << 20, 'z'));
  TDiscBurner burner;
  burner.SetCacheSize(2);
  burner.ClearAll();
  ASSERT_TRUE(burner.AddFile(u"\\", dir / "big", u"", u"big"));
  burner.PrepareImage();
  std::atomic<int> reports{0};
  std::atomic<bool> failed{false};
  burner.OnWriteDone = [&](const void*, uint8_t, bool f) {
    failed = f;
    ++reports;
  };
  auto sink = std::make_unique<GateSink>();
  GateSink* gate = sink.get();
  // The burn starts with a GateSink, so writes block until the gate opens.
  ASSERT_TRUE(burner.StartBurn({std::move(sink), 0, 0, 0, 0}));
  // StartBurn returns only after the cache is full: 32 slots of 64 KiB, the 2 MB cache.
  EXPECT_EQ(burner.GetCacheFill(), 32u * 65536) << "started once the cache is full";
  EXPECT_EQ(burner.GetComponentStatus(), 1);
  // Only one operation runs at a time, so a save is refused while the burn is active.
  EXPECT_FALSE(burner.SaveImageFile(dir / "second.iso")) << "one operation at a time";
  burner.Abort();
  // The gate opens after Abort, so the blocked Write can return and the worker can see the abort.
  gate->open = true;
  burner.WaitIdle();
  // Exactly one report arrives, and it is marked failed.
  EXPECT_EQ(reports.load(), 1);
  EXPECT_TRUE(failed.load());
  EXPECT_TRUE(gate->closedFailed.load());
  // 8 MiB in 64 KiB slots would need 128 writes; fewer proves the abort cut the stream short.
  EXPECT_LT(gate->writes.load(), 8u * 16);
  EXPECT_EQ(burner.GetLastErrorCode(), 4u);
}

TEST(TDiscBurner, PosterCarriesOnWriteDoneToTheOwnerThread) {
  TempDir dir;
  std::mutex m;
  std::deque<std::function<void()>> posted;
  // The poster only queues each function, so nothing posted runs until the test calls it.
  TDiscBurner burner([&](std::function<void()> f) {
    std::lock_guard lock(m);
    posted.push_back(std::move(f));
  });
  std::thread::id ranOn;
  const void* sender = nullptr;
  burner.OnWriteDone = [&](const void* s, uint8_t, bool) {
    ranOn = std::this_thread::get_id();
    sender = s;
  };
  burner.ClearAll();
  burner.PrepareImage();
  ASSERT_TRUE(burner.SaveImageFile(dir / "p.iso"));
  burner.WaitIdle();
  EXPECT_EQ(sender, nullptr) << "nothing runs until the owner runs what was posted";
  std::lock_guard lock(m);
  ASSERT_EQ(posted.size(), 1u);
  // Running the queued function on this thread delivers the report here, with the burner as
  // sender.
  posted.front()();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(sender, &burner);

  TDiscBurner unowned;
  unowned.OnWriteDone = [&](const void* s, uint8_t, bool) {
    ranOn = std::this_thread::get_id();
    sender = s;
  };
  unowned.ClearAll();
  unowned.PrepareImage();
  ASSERT_TRUE(unowned.SaveImageFile(dir / "q.iso"));
  unowned.WaitIdle();
  // Without a poster, the report runs on the worker thread, and the sender it passes is not the
  // burner's address.
  EXPECT_NE(ranOn, std::this_thread::get_id()) << "without a poster: on the worker thread";
  EXPECT_NE(sender, &unowned);
}

TEST(TDiscBurner, StreamsAnExistingImageFileAsItIs) {
  TempDir dir;
  std::string image(70000, '\0');
  // A varying byte pattern, truncated to char, makes any misplaced or dropped byte show up in the
  // comparison.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
  WriteFile(dir / "in.iso", image);
  TDiscBurner burner;
  std::atomic<bool> failed{true};
  burner.OnWriteDone = [&](const void*, uint8_t, bool f) { failed = f; };
  auto sink = std::make_unique<ImageFileSink>(burner.State());
  // The sink creates the copy's output file before the burn starts.
  ASSERT_TRUE(sink->Create(dir / "copy.iso"));
  ASSERT_TRUE(burner.StartImageFileBurn(dir / "in.iso", std::move(sink)));
  burner.WaitIdle();
  EXPECT_FALSE(failed.load());
  // 70000 bytes round up to 35 sectors of 2048.
  EXPECT_EQ(burner.GetImageSectors(), 35u);
  EXPECT_EQ(burner.GetWrittenSectors(), 35u);
  const auto copy = ReadBytes(dir / "copy.iso");
  // The copy matches the input byte for byte at 70000 bytes, so the streamed image is not padded
  // to 35 full sectors.
  EXPECT_EQ(std::string(copy.begin(), copy.end()), image);

  EXPECT_FALSE(burner.StartImageFileBurn(dir / "missing.iso", std::make_unique<ImageFileSink>(burner.State())));
  EXPECT_EQ(burner.GetErrorText(), "Error opening file \\" + (dir / "missing.iso") + "\\: No such file or directory");
}

TEST(TDiscBurner, BootImageAcceptsOnlyElToritoSizes) {
  TempDir dir;
  WriteFile(dir / "good.img", std::string(2048, 'g'));
  WriteFile(dir / "odd.img", std::string(1000, 'o'));
  TDiscBurner burner;
  // A 2048-byte boot image is accepted; the 1000-byte one and the empty path are ignored, and the
  // first setting is kept.
  burner.SetBootImage(dir / "good.img");
  burner.SetBootImage(dir / "odd.img");
  burner.SetBootImage("");
  EXPECT_EQ(burner.BootImage(), dir / "good.img");
  burner.SetVolumeID(std::string(40, 'v'));
  // The volume ID is cut to its first 32 characters.
  EXPECT_EQ(burner.VolumeID(), std::string(32, 'v'));
}

}  // namespace
}  // namespace qvr::data
