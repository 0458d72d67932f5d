// How the data engine tells failures: sources that cannot be read and why,
// a source that fails once a disc is being written, and a drive's sense code
// as sentences a user can act on.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "qvr/data/disc_burner.h"
#include "qvr/data/media_type.h"
#include "qvr/data/sense_advice.h"
#include "qvr/data/source_check.h"
#include "qvr/data/text.h"
#include "test_support.h"

namespace qvr::data {
namespace {

using test::TempDir;
using test::WriteFile;

// Runs probe as an ordinary user (nobody, when the tests run as root, for
// whom permissions do not hold) and hands back what it returned.
std::string AsOrdinaryUser(const std::function<std::string()>& probe) {
  // When the tests do not run as root, permissions already hold, so the probe runs in this process
  // and nothing is forked.
  if (::geteuid() != 0) return probe();
  int pipeFds[2];
  // A pipe carries the child's answer back, because after fork the child's memory is its own. If
  // the pipe cannot be made, the answer is "pipe failed", which no expected reason will match.
  if (::pipe(pipeFds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    // The group is dropped before the user, since a process that has left root may no longer call
    // setgid. A failure exits with status 2, and the parent turns that into its fixed message.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(2);
    const std::string answer = probe();
    // The answer goes out in one write. A failed write exits with status 3.
    if (::write(pipeFds[1], answer.data(), answer.size()) < 0) _exit(3);
    // _exit is used so the child runs no atexit handlers and flushes none of the stdio buffers it
    // inherited from the parent.
    _exit(0);
  }
  ::close(pipeFds[1]);
  // The read loop ends only at EOF, and EOF comes only when every write end is closed. That is why
  // the parent closed its own copy first; otherwise the loop would block forever.
  std::string answer;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  // The answer counts only after a normal exit with status 0. A signal, a failed setuid (2) or a
  // failed write (3) yields the fixed message, so the expectation fails visibly.
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? answer : "the probe could not run as an ordinary user";
}

TEST(SourceReadProblem, GivesTheRealReason) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  WriteFile(dir / "fine.txt", "fine");
  // The file is written first and then made mode 0, so its content exists but no ordinary user may
  // open it.
  WriteFile(dir / "locked.txt", "no one may read this");
  ::chmod((dir / "locked.txt").c_str(), 0);
  std::filesystem::create_directory(dir / "folder");
  // gone.txt is never created, so the link dangles. Expecting "No such file or directory" for it
  // shows that the link is followed to its missing target.
  std::filesystem::create_symlink(dir / "gone.txt", dir / "dangling");
  // An empty reason means the source can be read.
  const struct {
    std::string path, reason;
  } cases[] = {
      {dir / "fine.txt", ""},
      {dir / "gone.txt", "No such file or directory"},
      {dir / "dangling", "No such file or directory"},
      {dir / "folder", "not a regular file"},
  };
  // The path is streamed so that a failure names its case.
  for (const auto& c : cases) EXPECT_EQ(SourceReadProblem(c.path), c.reason) << c.path;
  const std::string locked = dir / "locked.txt";
  // The mode-0 file is checked through AsOrdinaryUser because root could still read it.
  EXPECT_EQ(AsOrdinaryUser([&] { return SourceReadProblem(locked); }), "Permission denied");
}

// Stands in for a drive: keeps what it is sent, holds every write until
// opened, and records how it was closed.
class DiscSink final : public ImageSink {
 public:
  // Write spins on this flag, so the burner's writes stall after StartBurn. The test can then
  // shrink b_changes.bin at a point where the burn has certainly begun.
  std::atomic<bool> open{false};
  std::atomic<int> closed{-1};  // 0 closed normally, 1 closed after a failure
  // Bytes are stored at each write's sector offset, so the test can read any file back by its
  // extent.
  std::vector<uint8_t> bytes;
  bool Write(const uint8_t* data, uint32_t n, uint32_t lba) override {
    while (!open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The offset assumes 2048-byte sectors. For example, lba 3 writes from byte 6144.
    const std::size_t at = std::size_t{lba} * 2048;
    // The buffer grows to cover writes in any order. resize fills any gap with zeros.
    if (bytes.size() < at + n) bytes.resize(at + n);
    std::memcpy(bytes.data() + at, data, n);
    return true;
  }
  // Close stores which way the disc was closed for the expectation on closed, and always reports
  // success.
  bool Close(bool failed) override {
    closed = failed ? 1 : 0;
    return true;
  }
};

TEST(FailedFiles, ADiscBurnGoesOnPastAFileThatFailsOnceWritingBeganAndSaysSo) {
  TempDir dir;
  // The first file is larger than the cache, so writing begins long before
  // the second file is read.
  WriteFile(dir / "src/a_big.bin", std::string(6 << 20, 'a'));
  // This file is added at 100000 bytes and shrunk to 10 after the burn starts.
  WriteFile(dir / "src/b_changes.bin", std::string(100000, 'b'));
  WriteFile(dir / "src/c_after.bin", std::string(5000, 'c'));
  TDiscBurner burner;
  burner.SetCacheSize(2);
  // The burner is cleared before the three files are added, so the tree holds only them.
  burner.ClearAll();
  for (const char* name : {"a_big.bin", "b_changes.bin", "c_after.bin"})
    ASSERT_TRUE(burner.AddFile(u"\\", dir / (std::string("src/") + name), u"", Utf8ToUtf16(name)));
  // The sizes recorded when the files were added fix the layout here. The later shrink is then
  // seen as a change, as the reason text with both sizes shows.
  burner.PrepareImage();
  std::mutex m;
  std::condition_variable cv;
  int reports = 0;
  bool failed = false;
  // The callback can run on another thread, so reports and failed are changed only under m, and cv
  // wakes the waiting test.
  burner.OnWriteDone = [&](const void*, uint8_t, bool f) {
    std::lock_guard lock(m);
    ++reports;
    failed = f;
    cv.notify_all();
  };
  // A plain reference to the sink is taken before the unique_ptr is moved into the target, so the
  // test can still flip open and read bytes.
  auto owned = std::make_unique<DiscSink>();
  DiscSink& sink = *owned;
  BurnTarget target;
  target.sink = std::move(owned);
  // This asks the burner to continue past a failing file. The expectations below show zeros in its
  // place and a disc closed normally.
  target.goOnPastFailedFiles = true;
  ASSERT_TRUE(burner.StartBurn(std::move(target)));
  std::filesystem::resize_file(dir / "src/b_changes.bin", 10);  // after the burn began
  sink.open = true;
  {
    std::unique_lock lock(m);
    // The 30-second bound makes a hung burn fail the test instead of blocking it.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return reports > 0; }));
  }
  // WaitIdle follows the callback, so the burner's state read below is final.
  burner.WaitIdle();

  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(failed) << "a disc without some files is never a plain success";
  EXPECT_TRUE(burner.LastWriteComplete());
  EXPECT_EQ(sink.closed.load(), 0) << "the disc is closed as a complete one";
  // Equal counts show the burn wrote every sector of the image and did not stop at the failed
  // file.
  EXPECT_EQ(burner.GetWrittenSectors(), burner.GetImageSectors());
  const auto failedFiles = burner.FailedFiles();
  ASSERT_EQ(failedFiles.size(), 1u);
  EXPECT_EQ(failedFiles[0].path, dir / "src/b_changes.bin");
  EXPECT_EQ(failedFiles[0].reason, "it changed size after it was added (100000 bytes, now 10)");
  EXPECT_EQ(burner.GetErrorText(), "Error opening file \\" + (dir / "src/b_changes.bin") +
                                       "\\: it changed size after it was added (100000 bytes, now 10); 1 file was "
                                       "not written");

  // The failed file's sectors hold zeros; the file after it is whole.
  const auto& files = burner.Tree().Files();
  // FileDataStart is in sectors and each Extent counts sectors from it. For example, Extent 5
  // starts at dataStart plus 10240 bytes.
  const std::size_t dataStart = std::size_t{burner.Layout().FileDataStart} * 2048;
  // The indices follow the order in which the files were added: a_big, b_changes, c_after.
  const TFileEntry& b = *files[1];
  const TFileEntry& c = *files[2];
  // A 5000-byte file fills 3 sectors of 2048 bytes (6144 bytes), so the buffer must reach past c's
  // third sector.
  ASSERT_GE(sink.bytes.size(), dataStart + (c.Extent + 3) * 2048);
  EXPECT_EQ(std::string(sink.bytes.begin() + dataStart + b.Extent * 2048,
                        sink.bytes.begin() + dataStart + b.Extent * 2048 + 100000),
            std::string(100000, '\0'));
  EXPECT_EQ(std::string(sink.bytes.begin() + dataStart + c.Extent * 2048,
                        sink.bytes.begin() + dataStart + c.Extent * 2048 + 5000),
            std::string(5000, 'c'));
  // The failed file has no digest, so a later verification cannot compare it against data that was
  // never written.
  EXPECT_TRUE(b.Digest.empty()) << "verification must not pass the failed file";
  EXPECT_FALSE(c.Digest.empty());

  // The next job starts with an empty list.
  ASSERT_TRUE(burner.SaveImageFile(dir / "again.iso"));
  burner.WaitIdle();
  EXPECT_TRUE(burner.FailedFiles().empty());
}

TEST(SenseSentence, SaysWhatHappenedAndWhatToDo) {
  using S = TComponentStatus;
  // The sentence a user sees for the commonest accident, exactly.
  EXPECT_EQ(SenseSentence(0x3A00, S::Writing, MediaCdR),
            "The disc was removed while it was being written; this CD-R is probably unusable.");
  // Each case needs only a fragment of the sentence. The same code gives different advice by
  // medium (0x3A00 on CD-R or CD-RW) and by activity (0x2400 while writing or erasing). 0x5D00
  // expects a complete general sentence.
  const struct {
    uint16_t code;
    S during;
    uint8_t media;
    const char* contains;
  } cases[] = {
      {0x3A01, S::Closing, MediaDvdPlusR, "removed while it was being written; this DVD+R is probably unusable"},
      {0x3A00, S::Writing, MediaCdRw, "this CD-RW must be erased before it can be written again"},
      {0x3A02, S::Idle, MediaNone, "There is no disc in the drive"},
      {0x3A00, S::Erasing, MediaCdRw, "removed while it was being erased"},
      {0x3A00, S::Verifying, MediaCdR, "repeat the verification"},
      {0x0C00, S::Writing, MediaDvdR, "could not write to the disc; this DVD-R is probably unusable"},
      {0x0C09, S::Writing, MediaCdR, "buffer underrun"},
      {0x7302, S::Writing, MediaCdR, "power calibration area of this CD-R is full"},
      {0x7303, S::Writing, MediaCdR, "power calibration error"},
      {0x3000, S::Writing, MediaBdR, "cannot write this BD-R"},
      {0x0401, S::Idle, MediaNone, "still getting the disc ready"},
      {0x0400, S::Idle, MediaNone, "not ready"},
      {0x2400, S::Writing, MediaCdR, "refused a setting of this burn (INVALID FIELD IN CDB). Try another write speed"},
      {0x2400, S::Erasing, MediaCdRw, "refused to erase this CD-RW this way"},
      {0x2700, S::Writing, MediaCdR, "write-protected"},
      {0x2102, S::Writing, MediaDvdPlusR, "is full or closed"},
      {0x5D00, S::Writing, MediaCdR, "The drive reported an error; this CD-R is probably unusable."},
  };
  for (const auto& c : cases) {
    const std::string sentence = SenseSentence(c.code, c.during, c.media);
    // The code is printed in hex so a failure names the case as the table writes it.
    EXPECT_NE(sentence.find(c.contains), std::string::npos) << std::hex << c.code << ": " << sentence;
  }
  // Code 0 yields an empty sentence.
  EXPECT_EQ(SenseSentence(0, S::Writing, MediaCdR), "");
}

TEST(SenseSentence, TheBurnerKeepsTheSentenceAndTheRawSenseOfTheErrorItHandsOut) {
  TDiscBurner burner;
  // 0x0401 is recorded as if a drive had reported it.
  burner.RecordSenseCode(0x0401);
  uint32_t code = 0;
  // 1025 is 0x0401 in decimal. The stored error text keeps that number, while the sentence and the
  // sense text carry the readable form.
  EXPECT_EQ(burner.GetErrorText(code), "Hardware Error 1025") << "the stored text stays";
  EXPECT_EQ(code, 0x0401u);
  EXPECT_EQ(burner.ErrorSentence(), "The drive is still getting the disc ready. Wait a few seconds and try again.");
  // The sense is shown as its two bytes in hex, 04/01, followed by its name.
  EXPECT_EQ(burner.ErrorSense(), "04/01 LOGICAL UNIT IS IN PROCESS OF BECOMING READY");
  // After Abort the error is the engine's own, so the sentence and the sense from the earlier code
  // are cleared.
  burner.Abort();
  EXPECT_EQ(burner.GetErrorText(), "Aborted by user");
  EXPECT_EQ(burner.ErrorSentence(), "") << "the engine's own errors have their own texts";
  EXPECT_EQ(burner.ErrorSense(), "");
}

}  // namespace
}  // namespace qvr::data
