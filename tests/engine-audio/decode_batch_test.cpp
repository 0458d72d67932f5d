// Converting a compilation: track order kept with several threads, unique
// temporary names, failures and cancelling leave nothing behind, and the
// cleaning touches only the program's own files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "audio_signals.h"
#include "qvr/audio/decoder/decode_batch.h"
#include "qvr/audio/decoder/temp_wave_names.h"

using namespace qvr::audio::decoder;
using namespace audio_signals;
namespace fs = std::filesystem;

namespace {

// Collects the bare names of everything in a folder, sub-folders included, and sorts them so tests
// can compare against a fixed list whatever order the directory iterator yields.
std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets a fresh source folder with sub-folders "a" and "b", so two sources can share a
// file name, and an empty output folder whose contents the tests count.
class DecodeBatchTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(src_.path / "a");
    fs::create_directories(src_.path / "b");
    fs::create_directories(out_.path);
  }
  // A tone of `hz` lasting `seconds`, encoded by the extension of `name`.
  std::string Tone(const std::string& name, int hz, double seconds, const std::string& codec = "") {
    const std::string path = src_ / name;
    // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
    // void; a failed encode still returns the path and shows up later as a failed decode.
    EXPECT_EQ(Ffmpeg("-f lavfi -i sine=f=" + std::to_string(hz) + ":r=44100:d=" + std::to_string(seconds) + " -ac 2 " +
                     codec + " '" + path + "'")
                  .rc,
              0);
    return path;
  }
  TempFolder src_, out_;
};

TEST_F(DecodeBatchTest, KeepsTrackOrderAndGivesSameNamedSourcesTheirOwnFiles) {
  // Long first, short last, so with two threads they finish out of order.
  const std::vector<std::string> sources = {
      Tone("a/song.flac", 300, 6), Tone("b/song.flac", 500, 0.5), Tone("cd.wav", 700, 0.7, "-c:a pcm_s16le"),
      Tone("song.ogg", 900, 0.3, "-c:a libvorbis")};
  // Receives the index from each done callback; the short tracks finish first with two threads,
  // yet the expected 0,1,2,3 shows callbacks arrive in source order.
  std::vector<std::size_t> done_order;
  BatchControl control;
  control.threads = 2;
  control.done = [&](std::size_t index, const BatchTrack&) { done_order.push_back(index); };
  const BatchOutcome outcome = DecodeBatch(sources, out_.path.string(), control);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(done_order, (std::vector<std::size_t>{0, 1, 2, 3}));
  ASSERT_EQ(outcome.tracks.size(), 4u);

  // The CD-ready WAVE file is burned from where it is.
  EXPECT_TRUE(outcome.tracks[2].used_as_is);
  // The result points at the source itself, so no copy is made for a CD-ready WAVE.
  EXPECT_EQ(outcome.tracks[2].wave, sources[2]);
  // The two "song.flac" files land in two files, each with its own length.
  EXPECT_NE(outcome.tracks[0].wave, outcome.tracks[1].wave);
  const double lengths[] = {6, 0.5, 0.7, 0.3};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(outcome.tracks[i].source, sources[i]);
    // CdSamples yields interleaved 16-bit stereo, so size / 2 is frames and / 44100 is seconds:
    // the 0.5 s tone gives 44100 samples, 22050 frames, 0.5 s.
    EXPECT_NEAR(CdSamples(outcome.tracks[i].wave).size() / 2 / 44100.0, lengths[i], 1e-4) << i;
  }
  // Three files for four tracks, because the as-is WAVE is not copied into the output folder.
  EXPECT_EQ(FilesIn(out_.path).size(), 3u);
  // RemoveTempWaves returns how many files it deleted; the source WAVE outside the output folder
  // must survive.
  EXPECT_EQ(RemoveTempWaves(out_.path.string()), 3);
  EXPECT_TRUE(FilesIn(out_.path).empty());
  EXPECT_TRUE(fs::exists(sources[2])) << "the user's own WAVE file stays";
}

TEST_F(DecodeBatchTest, AFailingSourceStopsTheBatchAndLeavesNoFiles) {
  // Text under an .mp3 name sits between two good tracks, so both thread counts reach it after
  // track 0 may already have produced a file.
  std::ofstream(src_ / "broken.mp3") << "no audio here";
  const std::vector<std::string> sources = {Tone("one.flac", 300, 2), src_ / "broken.mp3", Tone("three.flac", 500, 2)};
  for (unsigned threads : {1u, 2u}) {
    SCOPED_TRACE(threads);
    BatchControl control;
    control.threads = threads;
    const BatchOutcome outcome = DecodeBatch(sources, out_.path.string(), control);
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(outcome.failed_index, 1u);
    EXPECT_NE(outcome.error.find("broken.mp3"), std::string::npos) << outcome.error;
    // The output stays empty for both thread counts, so the finished track-0 file and any partial
    // track-2 file are removed too.
    EXPECT_TRUE(FilesIn(out_.path).empty());
  }
}

TEST_F(DecodeBatchTest, CancellingStopsAndLeavesNoFiles) {
  const std::vector<std::string> sources = {Tone("one.flac", 300, 8), Tone("two.flac", 500, 8)};
  std::atomic<bool> cancel{false};
  BatchControl control;
  control.cancel = &cancel;
  // Cancel is raised from inside the progress callback once any track passes 20%, so the stop
  // lands mid-decode; 8 s sources leave room for several progress reports.
  control.progress = [&](std::size_t, double share) {
    if (share > 0.2) cancel = true;
  };
  const BatchOutcome outcome = DecodeBatch(sources, out_.path.string(), control);
  EXPECT_FALSE(outcome.ok);
  EXPECT_TRUE(outcome.cancelled);
  // Cancelling is not an error: ok is false and cancelled true, but the error text stays empty.
  EXPECT_TRUE(outcome.error.empty());
  EXPECT_TRUE(FilesIn(out_.path).empty());
}

TEST(TempWaveNames, CleaningRemovesOnlyTheProgramsOwnFiles) {
  TempFolder folder;
  std::string error;
  // Two sources with the same base name in different folders must still get distinct temporary
  // names.
  const std::string first = CreateTempWave(folder.path.string(), "/music/Song.mp3", 0, error);
  const std::string second = CreateTempWave(folder.path.string(), "/other/Song.flac", 0, error);
  ASSERT_FALSE(first.empty()) << error;
  EXPECT_NE(first, second);
  EXPECT_TRUE(IsTempWaveName(fs::path(first).filename().string()));
  // The user's music in the same folder, and a folder that looks like ours.
  std::ofstream(folder / "Song.wav") << "user";
  std::ofstream(folder / "qvrwav-notes.txt") << "user";
  fs::create_directory(folder / "qvrwav-001-dir.wav");
  // Only the two created files are counted: a user WAVE, a text file with the prefix and a
  // directory with the prefix and extension all stay.
  EXPECT_EQ(RemoveTempWaves(folder.path.string()), 2);
  EXPECT_EQ(FilesIn(folder.path), (std::vector<std::string>{"Song.wav", "qvrwav-001-dir.wav", "qvrwav-notes.txt"}));
  // A folder that does not exist makes CreateTempWave return an empty path and put the folder name
  // into error.
  EXPECT_TRUE(CreateTempWave((folder.path / "missing").string(), "x.mp3", 0, error).empty());
  EXPECT_NE(error.find("missing"), std::string::npos);
}

}  // namespace
