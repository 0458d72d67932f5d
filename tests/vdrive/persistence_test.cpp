// Several processes use one disc in turn: each sees what the last one wrote.

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "vdrive_fixture.h"

namespace qvr::vdrive::test {
namespace {

using Persistence = VdriveTest;

// Runs body in a child process with its own drive set on the same folder;
// true when the child reports success.
template <typename Body>
bool InChildProcess(const std::string& folder, Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    DriveSet set(folder);
    _exit(body(*set.At(0)) ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Good(Drive& d, std::vector<std::uint8_t> cdb, std::vector<std::uint8_t> data = {}) {
  return d.Execute(cdb, data.empty() ? nullptr : data.data(), data.size(),
                   data.empty() ? DataDirection::kNone : DataDirection::kOut)
      .Good();
}

// State files written by hand or cut short: each is refused with its reason,
// the tray is empty, and commands answer "no medium" rather than crash.
TEST_F(Persistence, ADamagedStateFileGivesAnEmptyTrayAndAReason) {
  const std::string image = folder_ + "/pressed.iso";
  std::ofstream(image) << std::string(100 * 2048, 'p');
  const std::string head = "qvr-vdrive-state 1\ngeneration 9\ntray 0 1 0 0\n";
  const struct {
    const char* what;
    std::string text;
    const char* reason;
  } cases[] = {
      {"pressed disc without tracks", head + "medium cd-rom 0 0 0 0 0 1 1 100\nimage " + image + "\n",
       "pressed disc without its image or track"},
      {"tracks out of order", head + "medium cd-r 0 0 0 0 0 0 0 0\ntrack 2 1 0 0 0 10 0 0 0 0 0 0\n",
       "tracks out of order"},
      {"overlapping tracks",
       head + "medium cd-r 0 0 0 0 0 0 0 0\ntrack 1 1 0 0 0 100 2 1 0 0 0 0\ntrack 2 1 50 50 0 10 0 0 0 0 0 0\n",
       "addresses out of range"},
      {"a huge track", head + "medium cd-r 0 0 0 0 0 0 0 0\ntrack 1 1 0 0 0 99999999999 0 0 0 0 0 0\n",
       "addresses out of range"},
      {"an overflowing fault", head + "medium cd-r 0 0 0 0 0 0 0 0\nfault busy 99999999999999999999\n",
       "unreadable line"},
      {"not a state file", "hello\n", "not a drive state file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(folder_ + "/vdrive/drive0.state", std::ios::trunc) << c.text;
    DriveSet fresh(folder_ + "/vdrive");
    Drive& d = *fresh.At(0);
    const MediumInfo info = d.Info();
    EXPECT_FALSE(info.present);
    EXPECT_NE(info.state_error.find(c.reason), std::string::npos) << info.state_error;
    EXPECT_EQ(d.Execute(Cdb({0, 0, 0, 0, 0, 0}), nullptr, 0, DataDirection::kNone).sense.Text(), "2/3A/01")
        << "no medium, tray closed";
  }
}

// The damaged text is kept beside the state file, but a link planted at
// either name is never followed: another user's file stays as it was.
TEST_F(Persistence, ADamagedStateFileIsKeptWithoutFollowingLinks) {
  const std::string state = folder_ + "/vdrive/drive0.state";
  const std::string victim = folder_ + "/victim.txt";
  for (const bool link_at_copy : {false, true}) {
    SCOPED_TRACE(link_at_copy ? "a link where the copy goes" : "a link as the state file");
    std::ofstream(victim, std::ios::trunc) << "precious\n";
    std::filesystem::remove(state);
    std::filesystem::remove(state + ".bad");
    if (link_at_copy) {
      std::ofstream(state) << "hello\n";
      std::filesystem::create_symlink(victim, state + ".bad");
    } else {
      std::filesystem::create_symlink(victim, state);
    }
    DriveSet fresh(folder_ + "/vdrive");
    const MediumInfo info = fresh.At(0)->Info();
    EXPECT_FALSE(info.present);
    EXPECT_FALSE(info.state_error.empty());
    std::ifstream in(victim);
    const std::string left((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(left, "precious\n");
    if (link_at_copy) {
      EXPECT_FALSE(std::filesystem::is_symlink(state + ".bad"));
      std::ifstream kept(state + ".bad");
      const std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
      EXPECT_EQ(text, "hello\n");
    } else {
      EXPECT_FALSE(std::filesystem::exists(state + ".bad"));
      EXPECT_EQ(info.state_error.find(".bad"), std::string::npos) << info.state_error;
    }
  }
  std::filesystem::remove(state);
  std::filesystem::remove(state + ".bad");
}

TEST_F(Persistence, TwoProcessesUseOneDiscInTurn) {
  Insert("dvd+r");
  ASSERT_TRUE(DiscInfo().Good());  // this process has the drive's state in hand
  std::string folder = folder_ + "/vdrive";
  ASSERT_TRUE(InChildProcess(folder, [](Drive& d) {
    std::string error;
    if (!d.Insert(MediaKind::kCdR, "", &error)) return false;
    std::vector<std::uint8_t> page(60, 0);
    std::uint8_t sensed[64];
    if (!d.Execute(Cdb({0x5A, 0, 0x05, 0, 0, 0, 0, 0, 60, 0}), sensed, 60, DataDirection::kIn).Good()) return false;
    std::copy(sensed + 8, sensed + 60, page.begin() + 8);
    page[8 + 3] = 0xC4;  // next session allowed
    return Good(d, Cdb({0x55, 0x10, 0, 0, 0, 0, 0, 0, 60, 0}), page) &&
           Good(d, Cdb({0x2A, 0, 0, 0, 0, 0, 0, 0, 32, 0}), VdriveTest::Pattern(32, 5)) &&
           Good(d, Cdb({0x5B, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
  }));
  EXPECT_EQ(In(Cdb({0x46, 2, 0, 0, 0, 0, 0, 0, 8, 0}), 8).Be16At(6), 0x0009) << "the other process's disc";
  EXPECT_EQ(DiscInfo().data[4], 2);
  Reply back = Read(0, 32);
  ASSERT_TRUE(back.Good());
  EXPECT_EQ(back.data, Pattern(32, 5));
  ASSERT_TRUE(Write(11434, 16, Pattern(16, 6)).Good()) << "32 + 2 run-out + 11400 behind session 1";
  ASSERT_TRUE(InChildProcess(folder, [](Drive& d) {
    std::vector<std::uint8_t> block(16 * 2048);
    bool read = d.Execute(Cdb({0x28, 0, 0, 0, 0x2C, 0xAA, 0, 0, 16, 0}), block.data(), block.size(),
                          DataDirection::kIn)
                    .Good();
    return read && block == VdriveTest::Pattern(16, 6);
  }));
}


// The state is rewritten in place: a change that keeps its length, and one
// that makes it shorter, must each be seen by the other process; the trace
// numbers its lines on across processes and from 1 after clearing.
TEST_F(Persistence, ChangesOfEveryLengthAndTheTraceNumberingCrossProcesses) {
  Insert("dvd+r");
  std::string folder = folder_ + "/vdrive";
  const auto prevent = [](bool on) { return Cdb({0x1E, 0, 0, 0, on ? 1 : 0, 0}); };
  ASSERT_TRUE(None(prevent(true)).Good());
  std::string error;
  ASSERT_TRUE(drive().AddFault("fail 51 nth=5 sense=2/04/01", &error)) << error;
  drive().ClearTrace();
  ASSERT_TRUE(None(Cdb({0, 0, 0, 0, 0, 0})).Good());
  ASSERT_TRUE(InChildProcess(folder, [&](Drive& d) {
    d.ClearFaults();  // a shorter state
    const bool allowed = Good(d, prevent(false));  // one of the same length
    const auto trace = d.Trace();
    return allowed && d.Faults().empty() && trace.size() == 2 && trace.back().seq == 2;
  }));
  EXPECT_TRUE(drive().Faults().empty());
  EXPECT_TRUE(None(Cdb({0x1B, 0, 0, 0, 0x02, 0})).Good()) << "removal allowed by the other process";
  std::vector<TraceEntry> trace = drive().Trace();
  ASSERT_EQ(trace.size(), 3u);
  EXPECT_EQ(trace.back().seq, 3u);
  drive().ClearTrace();
  ASSERT_TRUE(InChildProcess(folder, [](Drive& d) {
    d.Execute(Cdb({0, 0, 0, 0, 0, 0}), nullptr, 0, DataDirection::kNone);
    return d.Trace().size() == 1 && d.Trace().front().seq == 1;
  }));
}

}  // namespace
}  // namespace qvr::vdrive::test
