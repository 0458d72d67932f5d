/*
 * Tests how audio compilations become burn plans and how those plans are checked. A plan holds a
 * cue sheet of 8-byte entries, a read queue of byte ranges and a total byte count, built in
 * disc-at-once or track-at-once mode. The Folder fixture writes sine-wave WAVE files into a
 * temporary directory for each process, and AddWaveTrack adds each file as one audio track.
 * LongTracks describes tracks directly, so limit checks need no files. Other tests cover track and
 * cue-entry limits, lengths against the CD limit and the disc's lead-out, incomplete compilations,
 * index positions and WAVE parsing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "qvr/audio/compilation.h"
#include "qvr/audio/cue_sheet.h"
#include "wave_files.h"

namespace fs = std::filesystem;
using namespace qvr::audio;

namespace {

// The directory name carries the process id, so parallel test processes do not share files;
// TearDown deletes everything a test wrote.
struct Folder : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("qvr-cue-" + std::to_string(getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
  // Calling this twice with the same name rewrites that file, which is how the WAVE case loop
  // reuses "case.wav".
  std::string Wave(const std::string& name, std::size_t pcm_bytes, const WaveSpec& spec = {}) {
    std::string path = (dir / name).string();
    WriteWave(path, SinePcm(pcm_bytes, 440), spec);
    return path;
  }
};

// A WAVE file of whole sectors with one index at 0, as the audio workflow adds them.
void AddWaveTrack(AudioCompilation& c, const std::string& path, std::uint32_t pregap) {
  ASSERT_TRUE(c.AddFile(path, kFileWave)) << c.last_error();
  c.AddTrack(TTrackType::ttAudio);
  ASSERT_TRUE(c.AddIndex(0, 0, 0));
  c.SetPregap(pregap);
}

// Takes ints so the expected cue bytes can be written as hex literals without casts.
std::vector<std::uint8_t> Hex(std::initializer_list<int> bytes) {
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

TEST_F(Folder, WorkedExampleDiscAtOnce) {
  AudioCompilation c;
  AddWaveTrack(c, Wave("one.wav", 1000 * 2352), 150);
  AddWaveTrack(c, Wave("two.wav", 500 * 2352), 150);
  BurnPlan plan;
  ASSERT_EQ(BuildBurnPlan(c.files(), false, plan), kPlanOk);
  // Each row holds control, track number, index and three more bytes, then minute, second and
  // frame in binary, not BCD. Track 1 starts at 150 + 150 = 300 frames (4 s). Track 2's index 0 is
  // at 300 + 1000 = 1300 frames (17 s 25 f) and its index 1 at 1450 (19 s 25 f). The lead-out
  // (0xAA) is at 1950 (26 s).
  EXPECT_EQ(CueSheetBytes(plan.cue_sheet), (Hex({
                                               0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,  //
                                               0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
                                               0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00,  //
                                               0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x11, 0x19,  //
                                               0x01, 0x02, 0x01, 0x00, 0x00, 0x00, 0x13, 0x19,  //
                                               0x01, 0xAA, 0x01, 0x01, 0x00, 0x00, 0x1A, 0x00,  //
                                           })));
  const std::string one = (dir / "one.wav").string(), two = (dir / "two.wav").string();
  // The queue is the 150-frame silence before track 1, then a pregap silence and the audio for
  // each track.
  ASSERT_EQ(plan.read_queue.size(), 5u);
  const ReadEntry expected[] = {
      {"", kFileWave, 0, 0, 352800, 0, false, false},
      {"", kReadPregapSilence, kTrackKindSilence, 0, 352800, 0, false, true, 1},
      {one, kReadDiscAtOnceData, 0, 44, 2352000, 44 + 2352000, true, false, 1},
      {"", kReadPregapSilence, kTrackKindSilence, 0, 352800, 0, false, true, 2},
      {two, kReadDiscAtOnceData, 0, 44, 1176000, 44 + 1176000, true, false, 2},
  };
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(plan.read_queue[i], expected[i]) << "entry " << i;
  // 1950 frames up to the lead-out times 2352 bytes a frame.
  EXPECT_EQ(plan.total_bytes, 4586400u);
}

TEST_F(Folder, TrackAtOnceReadsEachTracksAudioOnceAndInOrder) {
  AudioCompilation c;
  AddWaveTrack(c, Wave("one.wav", 1000 * 2352), 150);
  // 7 bytes short of 500 sectors, so the last sector has to be padded.
  AddWaveTrack(c, Wave("two.wav", 500 * 2352 - 7), 150);
  // A raw file with two tracks of two indexes each.
  std::string raw = (dir / "disc.bin").string();
  { std::ofstream(raw, std::ios::binary) << std::string(300 * 2352, 'r'); }
  ASSERT_TRUE(c.AddFile(raw, kFileRaw));
  c.AddTrack(TTrackType::ttAudio);
  ASSERT_TRUE(c.AddIndexFrames(0));
  ASSERT_TRUE(c.AddIndexFrames(100));
  c.AddTrack(TTrackType::ttAudio);
  ASSERT_TRUE(c.AddIndexFrames(200));
  ASSERT_TRUE(c.AddIndexFrames(250));

  BurnPlan plan;
  ASSERT_EQ(BuildBurnPlan(c.files(), true, plan), kPlanOk);
  const std::string one = (dir / "one.wav").string(), two = (dir / "two.wav").string();
  // In this mode no silence entries are queued. two.wav is still counted as 500 full sectors,
  // while its end offset stops at the real end of the file. The raw file is split at index 0 of
  // each track: frames 0 to 200 and 200 to 300.
  const ReadEntry expected[] = {
      {one, kFileWave, 0, 44, 1000 * 2352, 44 + 1000 * 2352, true, false, 1},
      {two, kFileWave, 0, 44, 500 * 2352, 44 + 500 * 2352 - 7, true, false, 2},
      {raw, kFileRaw, 0, 0, 200 * 2352, 300 * 2352, true, false, 3},
      {raw, kFileRaw, 0, 200 * 2352, 100 * 2352, 300 * 2352, true, false, 4},
  };
  ASSERT_EQ(plan.read_queue.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(plan.read_queue[i], expected[i]) << "entry " << i;
  // One 150-frame gap plus every audio sector.
  EXPECT_EQ(plan.total_bytes, 352800u + (1000 + 500 + 300) * 2352u) << "what the job counts as written";
}

TEST_F(Folder, CueSheetEdgeCases) {
  const std::string w = Wave("w.wav", 100 * 2352);
  struct Case {
    const char* name;
    std::vector<std::uint32_t> pregaps;
    std::vector<CueEntry> expected;
  } cases[] = {
      {"first track without pregap still has index 0 at 0 and index 1 at 2 s",
       {0},
       {{1, 0, 0, 1, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 2, 0}, {1, 0xAA, 1, 1, 0, 0, 3, 25}}},
      {"later track without pregap has no index 0",
       {150, 0},
       {{1, 0, 0, 1, 0, 0, 0, 0},
        {1, 1, 0, 0, 0, 0, 0, 0},
        {1, 1, 1, 0, 0, 0, 4, 0},
        {1, 2, 1, 0, 0, 0, 5, 25},
        {1, 0xAA, 1, 1, 0, 0, 6, 50}}},
      {"pregap of 149 frames",
       {149},
       {{1, 0, 0, 1, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 3, 74}, {1, 0xAA, 1, 1, 0, 0, 5, 24}}},
  };
  // Worked numbers. Without a pregap, index 1 is at 150 frames (2 s) and the lead-out at 250 (3 s
  // 25 f). With pregaps 150 and 0, track 2 begins right at 400 frames (5 s 25 f). A pregap of 149
  // puts index 1 at 299 frames (3 s 74 f) and the lead-out at 399 (5 s 24 f).
  for (const Case& c : cases) {
    AudioCompilation comp;
    for (std::uint32_t p : c.pregaps) AddWaveTrack(comp, w, p);
    BurnPlan plan;
    ASSERT_EQ(BuildBurnPlan(comp.files(), false, plan), kPlanOk) << c.name;
    EXPECT_EQ(plan.cue_sheet, c.expected) << c.name;
    std::uint64_t queued = 0;
    // Summing the queue's byte counts must give the total, so the data stream runs up to the
    // lead-out with no gap.
    for (const ReadEntry& e : plan.read_queue) queued += e.count;
    EXPECT_EQ(queued, plan.total_bytes) << c.name << ": the stream fills the disc up to the lead-out";
  }
}

TEST_F(Folder, NinetyNineTracksFitAndLimitsAreRefusedBeforeAnythingIsBuilt) {
  const std::string w = Wave("w.wav", 10 * 2352);
  AudioCompilation c;
  for (int i = 0; i < 99; ++i) AddWaveTrack(c, w, 150);
  BurnPlan plan;
  ASSERT_EQ(BuildBurnPlan(c.files(), false, plan), kPlanOk);
  // One lead-in entry, index 0 and index 1 for each of 99 tracks, and one lead-out entry. Element
  // 198 is track 99's index 1.
  EXPECT_EQ(plan.cue_sheet.size(), 200u);
  // The lead-in silence plus a pregap silence and an audio entry for each track.
  EXPECT_EQ(plan.read_queue.size(), 199u);
  EXPECT_EQ(plan.cue_sheet[198].tno, 99);

  AddWaveTrack(c, w, 150);
  EXPECT_EQ(BuildBurnPlan(c.files(), false, plan), kPlanTooManyTracks);
  // A refused compilation leaves the plan empty rather than half filled.
  EXPECT_TRUE(plan.cue_sheet.empty() && plan.read_queue.empty());

  // 3 tracks of 100 indexes: 303 cue entries.
  std::string raw = (dir / "long.bin").string();
  { std::ofstream(raw, std::ios::binary) << std::string(400 * 2352, 0); }
  AudioCompilation many;
  ASSERT_TRUE(many.AddFile(raw, kFileRaw));
  int position = 1;
  for (int t = 0; t < 3; ++t) {
    many.AddTrack(TTrackType::ttAudio);
    // Positions rise from 1 to 300, so each one is after the last and inside the 400-sector file.
    // That leaves the per-track cap of 100 as the only reason the next call fails.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(many.AddIndexFrames(position++));
    EXPECT_FALSE(many.AddIndexFrames(position)) << "the 101st index of a track";
  }
  // The cue-entry cap applies in both modes.
  EXPECT_EQ(BuildBurnPlan(many.files(), false, plan), kPlanTooManyCueEntries);
  EXPECT_EQ(BuildBurnPlan(many.files(), true, plan), kPlanTooManyCueEntries);
  EXPECT_TRUE(plan.cue_sheet.empty());
}

// Tracks of a given length in frames, described as the compilation would
// (no files are read to build or check a plan).
std::vector<TFiles> LongTracks(std::initializer_list<std::uint32_t> frames) {
  std::vector<TFiles> files;
  for (std::uint32_t length : frames) {
    TFiles f;
    f.name = "track" + std::to_string(files.size() + 1) + ".wav";
    f.length = length;
    f.data_offset = 44;
    f.data_bytes = std::uint64_t{length} * kSectorBytes;
    // One index at frame 0 covers the whole track. data_bytes is a whole number of sectors, as a
    // measured WAVE file would give.
    f.tracks.push_back(TTrack{TTrackType::ttAudio, 150, 1});
    f.index_positions.push_back(0);
    f.index_lengths.push_back(length);
    files.push_back(f);
  }
  return files;
}

TEST(BurnLimits, LengthIsCheckedAgainstTheCdLimitAndTheDiscBeforeAnythingIsSent) {
  constexpr std::uint32_t kMinute = 4500;
  // A blank 80-minute CD-R: the last lead-out may start at 79:59:74.
  const std::uint64_t cdr80 = 79 * kMinute + 59 * 75 + 74;
  const struct {
    std::vector<TFiles> files;
    std::uint64_t disc;
    bool overburn;
    const char* error;
  } cases[] = {
      {LongTracks({70 * kMinute}), cdr80, false, ""},
      {LongTracks({40 * kMinute, 40 * kMinute}), cdr80, false,
       "TOTAL LENGTH 80:04:00 EXCEEDS THE DISC'S CAPACITY OF 79:57:74 BY 0:06:01"},
      {LongTracks({40 * kMinute, 40 * kMinute}), cdr80, true, ""},
      {LongTracks({40 * kMinute, 41 * kMinute}), cdr80, true,
       "TOTAL LENGTH 81:04:00 EXCEEDS THE DISC'S CAPACITY WITH OVERBURN OF 80:57:74 BY 0:06:01"},
      {LongTracks({90 * kMinute, 15 * kMinute}), 0, false,  // a disc that does not say: the CD limit only
       "TOTAL LENGTH 105:04:00 EXCEEDS THE CD LIMIT OF 99:57:74 BY 5:06:01"},
      // Minutes beyond 255 no longer wrap into a short, acceptable length.
      {LongTracks({200 * kMinute, 200 * kMinute}), cdr80, true,
       "TOTAL LENGTH 400:04:00 EXCEEDS THE CD LIMIT OF 99:57:74 BY 300:06:01"},
  };
  // An empty string means the length is accepted. In the second case the excess is 80:04:00 −
  // 79:57:74 = 360300 − 359849 = 451 frames, that is 6 s 1 f. The capacity shown is 2 s below the
  // lead-out limit, and overburn raises it by one minute.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    BurnPlan plan;
    ASSERT_EQ(BuildBurnPlan(c.files, false, plan), kPlanOk);
    EXPECT_EQ(CheckBurnLimits(c.files, plan, c.disc, c.overburn), c.error);
  }
  std::vector<TFiles> silent = LongTracks({kMinute, kMinute});
  // A track whose file holds no audio bytes is refused by name, even though its length fits.
  silent[1].data_bytes = 0;
  BurnPlan plan;
  ASSERT_EQ(BuildBurnPlan(silent, false, plan), kPlanOk);
  EXPECT_EQ(CheckBurnLimits(silent, plan, cdr80, false), "WAVE FILE HAS NO AUDIO DATA: track2.wav");
}

TEST(BurnLimits, TheDiscsLastLeadOutComesFromItsInformation) {
  std::uint8_t info[34] = {};
  EXPECT_EQ(LeadOutLimitFrames(info, sizeof info), 0u) << "not given";
  // Bytes 21 to 23 give the last possible lead-out as minute, second and frame: 79:59:74 is 359999
  // frames.
  info[21] = 79, info[22] = 59, info[23] = 74;
  EXPECT_EQ(LeadOutLimitFrames(info, sizeof info), 359999u);
  // Only 22 bytes do not reach byte 23, so the value counts as not given.
  EXPECT_EQ(LeadOutLimitFrames(info, 22), 0u) << "too short an answer";
  info[21] = 0xFF, info[22] = 0xFF, info[23] = 0xFF;  // DVD and BD answer all ones
  EXPECT_EQ(LeadOutLimitFrames(info, sizeof info), 0u);
}

TEST_F(Folder, IncompleteCompilationsAreRefused) {
  const std::string w = Wave("w.wav", 10 * 2352);
  BurnPlan plan;
  // Each refusal has its own code: no files, a file with no track, a track with no index, and a
  // first track of a mode the plan does not support.
  EXPECT_EQ(BuildBurnPlan({}, false, plan), kPlanEmpty);
  AudioCompilation no_track;
  ASSERT_TRUE(no_track.AddFile(w, kFileWave));
  EXPECT_EQ(BuildBurnPlan(no_track.files(), false, plan), kPlanFileWithoutTrack);
  AudioCompilation no_index;
  ASSERT_TRUE(no_index.AddFile(w, kFileWave));
  no_index.AddTrack(TTrackType::ttAudio);
  EXPECT_EQ(BuildBurnPlan(no_index.files(), false, plan), kPlanTrackWithoutIndex);
  AudioCompilation mode2;
  ASSERT_TRUE(mode2.AddFile(w, kFileWave));
  mode2.AddTrack(TTrackType::ttMode2_2336);
  ASSERT_TRUE(mode2.AddIndexFrames(0));
  EXPECT_EQ(BuildBurnPlan(mode2.files(), false, plan), kPlanUnsupportedFirstTrack);
}

TEST_F(Folder, IndexPositions) {
  AudioCompilation c;
  EXPECT_FALSE(c.AddIndexFrames(0)) << "no file, no track";
  ASSERT_TRUE(c.AddFile(Wave("w.wav", 1000 * 2352), kFileWave));
  EXPECT_FALSE(c.AddIndexFrames(0)) << "no track";
  c.AddTrack(TTrackType::ttAudio);
  EXPECT_TRUE(c.AddIndexFrames(0));
  // A second index at 0 is accepted only because the last index is at 0. After that, each position
  // has to be strictly greater than the last.
  EXPECT_TRUE(c.AddIndexFrames(0)) << "after an index at 0 any position is accepted";
  // 0 min 2 s 0 f, that is 150 frames.
  EXPECT_TRUE(c.AddIndex(0, 2, 0));   // 150
  EXPECT_FALSE(c.AddIndexFrames(150)) << "not after the last";
  EXPECT_FALSE(c.AddIndexFrames(100));
  EXPECT_TRUE(c.AddIndexFrames(151));
  EXPECT_FALSE(c.AddIndexFrames(1001)) << "beyond the file";
  const TFiles& f = c.files()[0];
  EXPECT_EQ(f.index_positions, (std::vector<std::uint32_t>{0, 0, 150, 151}));
  // Each length runs to the next index and the last one runs to the file's end: 150 − 0, 151 −
  // 150, 1000 − 151, and 0 for the repeated 0.
  EXPECT_EQ(f.index_lengths, (std::vector<std::uint32_t>{0, 150, 1, 849}));
}

TEST_F(Folder, WaveFilesAreMeasuredByTheirDataChunk) {
  struct Case {
    const char* name;
    std::size_t pcm_bytes;
    WaveSpec spec;
    bool ok;
    std::uint64_t offset, sectors;
  } cases[] = {
      {"whole sectors", 10 * 2352, {}, true, 44, 10},
      {"a file of 2352 n + 5 bytes", 3 * 2352 + 5 - 44, {}, true, 44, 3},
      {"5 bytes past whole sectors are padded, not dropped", 3 * 2352 + 5, {}, true, 44, 4},
      {"fmt chunk of 18 bytes", 2352, {.fmt_size = 18}, true, 46, 1},
      {"a LIST chunk before the data", 2352, {.list_before_data = true}, true, 62, 1},
      {"a chunk after the data is not audio", 2352 + 1, {.trailer_after_data = true}, true, 44, 2},
      {"mono", 2352, {.channels = 1}, false, 0, 0},
      {"48 kHz", 2352, {.rate = 48000}, false, 0, 0},
      {"8 bit", 2352, {.bits = 8}, false, 0, 0},
      {"IEEE float", 2352, {.format = 3}, false, 0, 0},
  };
  // The length is the data chunk's size rounded up to whole 2352-byte sectors. For example, 3 ×
  // 2352 + 5 bytes gives 4 sectors, and a 2353-byte chunk followed by a trailer gives 2. The
  // offset moves past an 18-byte fmt chunk or a LIST chunk. Each of the four format changes here
  // is refused.
  for (const Case& c : cases) {
    const std::string path = Wave("case.wav", c.pcm_bytes, c.spec);
    AudioCompilation comp;
    EXPECT_EQ(comp.AddFile(path, kFileWave), c.ok) << c.name;
    // A refused file is not added and leaves an error message.
    if (!c.ok) {
      EXPECT_TRUE(comp.files().empty()) << c.name;
      EXPECT_FALSE(comp.last_error().empty()) << c.name;
      continue;
    }
    const TFiles& f = comp.files()[0];
    EXPECT_EQ(f.data_offset, c.offset) << c.name;
    EXPECT_EQ(f.data_bytes, c.pcm_bytes) << c.name;
    EXPECT_EQ(f.length, c.sectors) << c.name;
  }
  AudioCompilation comp;
  EXPECT_FALSE(comp.AddFile((dir / "missing.wav").string(), kFileWave));
  EXPECT_FALSE(comp.AddFile((dir / "missing.bin").string(), kFileRaw));
  { std::ofstream((dir / "text.wav").string()) << "RIFF....WAVEjunk"; }
  EXPECT_FALSE(comp.AddFile((dir / "text.wav").string(), kFileWave));
  EXPECT_TRUE(comp.files().empty());
}
