// The commands each main job sends the virtual recorder, compared line by
// line with a golden file in tests/engine-data/golden/ (the format is in
// trace_text.h). A failure prints a unified diff from the golden file to
// what was sent. After a deliberate change, regenerate the files with
//
//   QVR_GOLDEN_UPDATE=1 ctest --test-dir build -R golden
//
// and review the diff of the golden files like code.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "drive_fixture.h"
#include "in_process_burner.h"
#include "line_diff.h"
#include "trace_text.h"
#include "wave_files.h"

namespace qvr::data::test {
namespace {

const char kUpdateVariable[] = "QVR_GOLDEN_UPDATE";
const char kUpdateCommand[] = "QVR_GOLDEN_UPDATE=1 ctest --test-dir build -R golden";

enum class Job { kDataBurn, kSecondSession, kErase, kAudioTrackAtOnce, kAudioDiscAtOnce };

struct Scenario {
  const char* name;  // of the golden file (NAME.trace) and of the test
  const char* what;  // the golden file's first line
  Job job;
  const char* medium;
  bool quick = false;  // of an erase
};

const Scenario kScenarios[] = {
    {"data-cd-r", "A small tree burned to a blank CD-R.", Job::kDataBurn, "cd-r"},
    {"data-dvd+r", "A small tree burned to a blank DVD+R.", Job::kDataBurn, "dvd+r"},
    {"data-bd-r", "A small tree burned to a blank BD-R.", Job::kDataBurn, "bd-r"},
    {"second-session-cd-r", "A second session on a CD-R: the first imported, new files added.", Job::kSecondSession,
     "cd-r"},
    {"erase-cd-rw-quick", "Quick erase of a written CD-RW.", Job::kErase, "cd-rw", true},
    {"erase-dvd+rw-quick", "Quick erase of a written DVD+RW.", Job::kErase, "dvd+rw", true},
    {"audio-tao-cd-r", "Three WAVE files burned track-at-once to a blank CD-R.", Job::kAudioTrackAtOnce, "cd-r"},
    {"audio-dao-cd-r", "Three WAVE files burned disc-at-once with CD-TEXT to a blank CD-R.", Job::kAudioDiscAtOnce,
     "cd-r"},
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

std::string GoldenPath(const Scenario& s) {
  const char* source = std::getenv("QVR_SOURCE_DIR");
  return std::string(source ? source : ".") + "/tests/engine-data/golden/" + s.name + ".trace";
}

// The whole golden file of a scenario: a header that says what it is and how
// to regenerate it, then the trace text. Compared whole, so that a diff's line
// numbers are those of the file.
std::vector<std::string> GoldenText(const Scenario& s, const std::vector<std::string>& trace) {
  std::vector<std::string> lines = {
      std::string("# ") + s.what,
      "# The commands the drive received, as tests/engine-data/trace_text.h describes.",
      std::string("# Regenerate with ") + kUpdateCommand + " and review the diff like code.",
  };
  lines.insert(lines.end(), trace.begin(), trace.end());
  return lines;
}

std::optional<std::vector<std::string>> ReadLines(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::trunc);
  for (const std::string& line : lines) out << line << "\n";
  out.close();
  return static_cast<bool>(out);
}

class GoldenTrace : public DriveTest, public ::testing::WithParamInterface<Scenario> {
 protected:
  // The data burner's jobs; each burner is gone (and has let the drive go)
  // when the job returns, so its last commands are in the trace.
  void BurnData(const std::vector<std::string>& paths, int importSession = -1) {
    auto b = Burner();
    Compile(*b, paths, importSession);
    ASSERT_TRUE(BurnTree(*b)) << b->GetErrorText();
  }
  void Erase(bool quick) {
    auto b = Burner();
    Done done;
    b->OnEraseDone = [&done](const void*, uint8_t, bool failed) { done.Signal(failed); };
    ASSERT_TRUE(b->EraseDisc(quick));
    ASSERT_TRUE(done.Wait());
    b->WaitIdle();
    EXPECT_FALSE(done.failed);
  }

  // Three sine tones of odd lengths, whole sectors neither.
  std::vector<std::string> WaveFiles() {
    const std::size_t pcmBytes[] = {2352 * 40 + 5 - 44, 2352 * 25 + 1001, 2352 * 13 + 3};
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
      files.push_back(src_ / ("tone" + std::to_string(i) + ".wav"));
      WriteWave(files.back(), SinePcm(pcmBytes[i], 330.0 + 110 * i, static_cast<unsigned>(i)), {.pad_odd_data = false});
    }
    return files;
  }
  void BurnAudio(audio::TWriteMethod method, bool cdText) {
    const std::vector<std::string> files = WaveFiles();
    audio::test::InProcess job;
    ASSERT_TRUE(job.Start(files, method));
    if (cdText) {
      job.burner.CDTitle = "Golden Tones";
      job.burner.CDPerformer = "Quorvella";
    }
    ASSERT_TRUE(job.burner.Burn()) << job.burner.LastError();
    EXPECT_EQ(job.Wait(), "");
  }

  void Run(const Scenario& s) {
    switch (s.job) {
      case Job::kDataBurn:
        return BurnData({MakeTree("tree", 1)});
      case Job::kSecondSession: {
        BurnData({MakeTree("tree", 2)});
        const std::string second = src_ / "second/tree";
        WriteFile(second + "/a.txt", "second version\n");
        WriteFile(second + "/new.txt", "added\n");
        drive().ClearTrace();
        return BurnData({second}, 0);
      }
      case Job::kErase:
        BurnData({MakeTree("tree", 3)});
        drive().ClearTrace();
        return Erase(s.quick);
      case Job::kAudioTrackAtOnce:
        return BurnAudio(audio::TWriteMethod::wmTAO, false);
      case Job::kAudioDiscAtOnce:
        return BurnAudio(audio::TWriteMethod::wmDAO, true);
    }
  }
};

TEST_P(GoldenTrace, CommandsMatchTheGoldenFile) {
  const Scenario& s = GetParam();
  Insert(s.medium);
  drive().ClearTrace();
  Run(s);
  if (HasFatalFailure()) return;
  const std::vector<std::string> trace = TraceText(drive().Trace());
  ASSERT_FALSE(trace.empty());
  const std::vector<std::string> actual = GoldenText(s, trace);

  const std::string path = GoldenPath(s);
  if (std::getenv(kUpdateVariable)) {
    ASSERT_TRUE(WriteLines(path, actual)) << "cannot write " << path;
    std::cout << "wrote " << path << "\n";
    return;
  }
  const auto expected = ReadLines(path);
  ASSERT_TRUE(expected) << "no golden file " << path << "; create it with " << kUpdateCommand;
  if (*expected != actual) {
    ADD_FAILURE() << "the commands differ from " << path << " (- golden, + sent):\n"
                  << UnifiedDiff(*expected, actual) << "If the change is intended, regenerate with " << kUpdateCommand;
  }
}

INSTANTIATE_TEST_SUITE_P(golden, GoldenTrace, ::testing::ValuesIn(kScenarios), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name) ch = (ch == '-' ? '_' : ch == '+' ? 'P' : ch);
  return name;
});

}  // namespace
}  // namespace qvr::data::test
