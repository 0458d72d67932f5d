// Audio burns on the virtual recorder: through `qvr audio` and in-process
// through the ASPI library, checked by exporting the disc as BIN/CUE.

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "in_process_burner.h"
#include "qvr/audio/cue_burner.h"
#include "qvr/audio/decoder/audio_file_decoder.h"
#include "qvr/audio/decoder/cd_track_listing.h"
#include "qvr/audio/decoder/cd_track_reader.h"
#include "wave_files.h"

namespace fs = std::filesystem;
using namespace qvr::audio;
using qvr::audio::test::BinDir;
using qvr::audio::test::InProcess;

namespace {

struct Result {
  int rc = -1;
  std::string output;  // stdout and stderr
};

// " 2>&1" sends stderr into the same pipe, so messages from either stream appear in `output`. rc
// stays -1 when popen fails or when the process did not exit normally, for example when a signal
// ended it.
Result Shell(const std::string& command) {
  Result r;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) r.output.append(buffer.data(), n);
  int status = pclose(pipe);
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The path to the binary is in single quotes, so a BinDir that contains spaces still works.
Result Qvr(const std::string& args) { return Shell("'" + BinDir() + "/qvr' " + args); }

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// The length is rounded up to whole 2352-byte frames and the end is filled with zeros. For
// example, the first tone's 94041 bytes become 40 frames, which is 94080 bytes. Empty input stays
// empty.
std::vector<std::uint8_t> Padded(std::vector<std::uint8_t> bytes) {
  bytes.resize((bytes.size() + 2351) / 2352 * 2352, 0);
  return bytes;
}

struct CueTrack {
  int number = 0;
  int index0 = -1;  // frames from the start of the BIN; -1 when absent
  int index1 = -1;
};

// An INDEX line of mm:ss:ff becomes frames at 75 per second and 4500 per minute, so 00:02:00 is
// 150. An INDEX before any TRACK is ignored. Any index number other than 0 is stored in index1.
std::vector<CueTrack> ParseCue(const std::string& path) {
  std::vector<CueTrack> tracks;
  std::ifstream in(path);
  std::string word;
  while (in >> word) {
    if (word == "TRACK") {
      tracks.emplace_back();
      in >> tracks.back().number;
    } else if (word == "INDEX" && !tracks.empty()) {
      int index, m, s, f;
      char colon;
      in >> index >> m >> colon >> s >> colon >> f;
      (index == 0 ? tracks.back().index0 : tracks.back().index1) = m * 4500 + s * 75 + f;
    }
  }
  return tracks;
}

class OnVirtualRecorder : public ::testing::Test {
 protected:
  static inline fs::path home_;

  // There is one home per process, named after the pid. Setting QUORVELLA_HOME here means every
  // qvr that Shell starts inherits it through the environment.
  static void SetUpTestSuite() {
    home_ = fs::temp_directory_path() / ("qvr-audio-vdrive-" + std::to_string(getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
    setenv("QUORVELLA_HOME", home_.c_str(), 1);
  }
  static void TearDownTestSuite() { fs::remove_all(home_); }

  // Each test starts with no disc, no fault set and an empty trace. The results of these commands
  // are not checked.
  void SetUp() override {
    ASSERT_TRUE(fs::exists(BinDir() + "/qvr")) << "no qvr in " << BinDir();
    Qvr("vdrive eject 0");
    Qvr("vdrive fault 0 clear");
    Qvr("vdrive trace 0 --clear");
  }

  void Insert(const std::string& medium) {
    Result r = Qvr("vdrive insert 0 " + medium);
    ASSERT_EQ(r.rc, 0) << r.output;
  }

  // Three sine tones of odd lengths; the first file is 2352 x 40 + 5 bytes long.
  void MakeSources() {
    // With the 44-byte header that the first assertion below relies on, the first file is exactly
    // 2352 × 40 + 5 = 94085 bytes. All three data lengths are odd and not whole frames, so there
    // is no pad byte and the burn has to fill the last frame.
    const std::size_t pcm_bytes[] = {2352 * 40 + 5 - 44, 2352 * 25 + 1001, 2352 * 13 + 3};
    for (int i = 0; i < 3; ++i) {
      pcm_.push_back(SinePcm(pcm_bytes[i], 330.0 + 110 * i, i));
      files_.push_back((home_ / ("tone" + std::to_string(i) + ".wav")).string());
      WriteWave(files_.back(), pcm_.back(), {.pad_odd_data = false});
    }
    ASSERT_EQ(fs::file_size(files_[0]), 2352u * 40 + 5);
  }

  std::string Sources() const {
    // Each path is quoted and starts with a space, so the result can follow a command word
    // directly.
    std::string s;
    for (const std::string& f : files_) s += " '" + f + "'";
    return s;
  }

  // Exports the disc and returns its tracks; bin_ holds the BIN file.
  std::vector<CueTrack> Export() {
    // The BIN is read from disc.bin beside the cue. Tests that look at the BIN must call this
    // first.
    const std::string cue = (home_ / "disc.cue").string();
    Result r = Qvr("vdrive export-cue 0 '" + cue + "'");
    EXPECT_EQ(r.rc, 0) << r.output;
    bin_ = ReadAll((home_ / "disc.bin").string());
    return ParseCue(cue);
  }

  std::vector<std::uint8_t> BinAt(int frame, std::size_t bytes) const {
    const std::size_t from = static_cast<std::size_t>(frame) * 2352;
    // If the range runs past the BIN, the result is empty, so the comparison fails instead of
    // reading beyond the data.
    if (from + bytes > bin_.size()) return {};
    return std::vector<std::uint8_t>(bin_.begin() + from, bin_.begin() + from + bytes);
  }

  // ffmpeg decodes the track's audio and hands back the same samples.
  void ExpectFfmpegReads(const std::vector<std::uint8_t>& pcm, int track) {
    // The written samples are wrapped into a WAVE file at 44.1 kHz stereo. The data length that
    // AudioCompilation reports must equal the number of bytes taken from the disc.
    if (Shell("command -v ffmpeg").rc != 0) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string raw = (home_ / ("track" + std::to_string(track) + ".raw")).string();
    const std::string wav = (home_ / ("track" + std::to_string(track) + ".wav")).string();
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(pcm.data()),
                                                static_cast<std::streamsize>(pcm.size()));
    Result r = Shell("ffmpeg -v error -y -f s16le -ar 44100 -ac 2 -i '" + raw + "' -c:a pcm_s16le '" + wav + "'");
    ASSERT_EQ(r.rc, 0) << r.output;
    AudioCompilation c;
    ASSERT_TRUE(c.AddFile(wav, kFileWave)) << c.last_error();
    EXPECT_EQ(c.files()[0].data_bytes, pcm.size()) << "track " << track;
  }

  std::vector<std::uint8_t> bin_;
  std::vector<std::vector<std::uint8_t>> pcm_;
  std::vector<std::string> files_;
};

}  // namespace

TEST_F(OnVirtualRecorder, DiscAtOnceBurnMatchesTheCueSheetAndTheSources) {
  Insert("cd-r");
  MakeSources();
  // "-d D" chooses the recorder by its drive letter.
  Result r = Qvr("audio -d D" + Sources());
  ASSERT_EQ(r.rc, 0) << r.output;
  EXPECT_NE(r.output.find("track 3/3"), std::string::npos) << r.output;

  // The plan the burn used, rebuilt from the same files.
  AudioCompilation c;
  // Each file becomes an audio track with a 150-frame (2 s) pregap, matching what the command is
  // expected to build. BuildBurnPlan then gives the cue sheet that the burn sent.
  for (const std::string& f : files_) {
    ASSERT_TRUE(c.AddFile(f, kFileWave));
    c.AddTrack(TTrackType::ttAudio);
    c.AddIndex(0, 0, 0);
    c.SetPregap(150);
  }
  BurnPlan plan;
  ASSERT_EQ(BuildBurnPlan(c.files(), false, plan), kPlanOk);
  int base = -1;
  std::vector<CueTrack> expected(3);
  // Entries with a track number outside 1 to 3, such as the lead-in and the lead-out, are skipped.
  // `base` is where track 1's index 1 falls, and that is frame 0 of the exported BIN.
  for (const CueEntry& e : plan.cue_sheet) {
    if (e.tno < 1 || e.tno > 3) continue;
    const int frames = e.minutes * 4500 + e.seconds * 75 + e.frames;
    if (e.tno == 1 && e.index == 1) base = frames;
    expected[e.tno - 1].number = e.tno;
    (e.index == 0 ? expected[e.tno - 1].index0 : expected[e.tno - 1].index1) = frames;
  }
  expected[0].index0 = -1;  // the first pregap lies before the exported BIN
  // The plan's positions are turned into BIN positions. For example, if base were 150, a track 2
  // index 1 planned at frame 190 would be expected at frame 40.
  for (int i = 1; i < 3; ++i) expected[i].index0 -= base;
  for (CueTrack& t : expected) t.index1 -= base;

  std::vector<CueTrack> tracks = Export();
  ASSERT_EQ(tracks.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(tracks[i].number, i + 1);
    EXPECT_EQ(tracks[i].index0, expected[i].index0) << "track " << i + 1;
    EXPECT_EQ(tracks[i].index1, expected[i].index1) << "track " << i + 1;
    const std::vector<std::uint8_t> source = Padded(pcm_[i]);
    const std::vector<std::uint8_t> written = BinAt(tracks[i].index1, source.size());
    EXPECT_TRUE(written == source) << "PCM of track " << i + 1;
    if (i > 0) {
      // Between tracks, the pregap must be 150 frames of zero samples.
      EXPECT_EQ(BinAt(tracks[i].index0, 150 * 2352), std::vector<std::uint8_t>(150 * 2352, 0)) << "pregap silence";
    }
    ExpectFfmpegReads(written, i + 1);
  }
  // The BIN runs from track 1's index 1 up to the lead-out. Its size is therefore the plan's total
  // minus the base × 2352 bytes before that point.
  EXPECT_EQ(bin_.size(), plan.total_bytes - static_cast<std::uint64_t>(base) * 2352)
      << "the BIN ends at the lead-out";
}

TEST_F(OnVirtualRecorder, TrackAtOnceBurnWritesEveryTrackOnceWithTheDrivesPauses) {
  Insert("cd-r");
  MakeSources();
  Result r = Qvr("audio --tao --finalize" + Sources());
  ASSERT_EQ(r.rc, 0) << r.output;
  EXPECT_NE(Qvr("vdrive status 0").output.find("state: complete"), std::string::npos);
  std::vector<CueTrack> tracks = Export();
  ASSERT_EQ(tracks.size(), 3u);
  // When writing track at once, the BIN still starts at track 1's first audio frame.
  EXPECT_EQ(tracks[0].index1, 0);
  for (int i = 0; i < 3; ++i) {
    const std::vector<std::uint8_t> source = Padded(pcm_[i]);
    const std::vector<std::uint8_t> written = BinAt(tracks[i].index1, source.size());
    EXPECT_TRUE(written == source) << "PCM of track " << i + 1;
    if (i + 1 < 3) {
      // The 150 frames between index 0 and index 1 are the pause that the drive itself writes.
      EXPECT_EQ(tracks[i + 1].index1 - tracks[i + 1].index0, 150) << "pregap of track " << i + 2;
      // `tail` is the run-out between the end of one track's padded data and the next index 0. For
      // example, 40 data frames starting at 0 with the next index 0 at frame 42 give 2 frames, and
      // these must all be zero.
      const int tail = tracks[i + 1].index0 - tracks[i].index1 - static_cast<int>(source.size() / 2352);
      EXPECT_EQ(BinAt(tracks[i].index1 + static_cast<int>(source.size() / 2352), tail * 2352u),
                std::vector<std::uint8_t>(tail * 2352u, 0))
          << "only run-out after track " << i + 1;
    }
    ExpectFfmpegReads(written, i + 1);
  }
}

TEST_F(OnVirtualRecorder, ARefusedCueSheetWritesNothing) {
  Insert("cd-r");
  MakeSources();
  // With this fault the recorder refuses the cue sheet. The burn must then stop before any WRITE
  // (10), opcode 2A, and the disc must stay blank.
  ASSERT_EQ(Qvr("vdrive fault 0 cue-refuse").rc, 0);
  Result r = Qvr("audio" + Sources());
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.output.find("SEND CUE SHEET FAILED"), std::string::npos) << r.output;
  EXPECT_NE(Qvr("vdrive status 0").output.find("state: blank"), std::string::npos);
  EXPECT_EQ(Qvr("vdrive trace 0").output.find(" 2A "), std::string::npos) << "no WRITE (10) was sent";
}

TEST_F(OnVirtualRecorder, ACompleteDiscIsRefusedWithTwoReports) {
  Insert("cd-rw");
  MakeSources();
  // The first burn of the last tone succeeds and leaves a disc that takes no more. The second burn
  // must give both reports, one under the other.
  ASSERT_EQ(Qvr("audio '" + files_[2] + "'").rc, 0);
  Result r = Qvr("audio '" + files_[2] + "'");
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.output.find(">>> DISC IS NOT WRITABLE\n>>> BUT DISC IS ERASABLE, ERASE IT FIRST"), std::string::npos)
      << r.output;
}

TEST_F(OnVirtualRecorder, BadCommandLinesAndSourcesAreRefusedBeforeTheDrive) {
  Insert("cd-r");
  MakeSources();
  struct Case {
    std::string args;
    int rc;
    std::string text;
  } cases[] = {
      {"", 2, "no audio files given"},
      {"--speed fast '" + files_[0] + "'", 2, "bad speed"},
      {"--pregap-ms -5 '" + files_[0] + "'", 2, "--pregap-ms"},
      {"-d Q '" + files_[0] + "'", 1, "no drive \"Q\""},
      {"'" + (home_ / "absent.wav").string() + "'", 1, "absent.wav"},
  };
  // Errors in the command line end with code 2, and a missing drive or file ends with code 1. In
  // no case may the disc be touched.
  for (const Case& c : cases) {
    Result r = Qvr("audio " + c.args);
    EXPECT_EQ(r.rc, c.rc) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.text), std::string::npos) << c.args << "\n" << r.output;
  }
  EXPECT_NE(Qvr("vdrive status 0").output.find("state: blank"), std::string::npos);
}

namespace {

// The drive's trace: opcode and status of every command.
std::vector<std::pair<std::string, std::string>> Trace() {
  // Each trace line has six fields, and only the opcode and status are kept. Lines with fewer
  // fields are dropped.
  std::vector<std::pair<std::string, std::string>> commands;
  std::istringstream lines(Qvr("vdrive trace 0").output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string number, op, cdb, length, direction, status;
    if (fields >> number >> op >> cdb >> length >> direction >> status) commands.emplace_back(op, status);
  }
  return commands;
}

std::vector<std::string> TraceOpcodes() {
  std::vector<std::string> ops;
  for (const auto& c : Trace()) ops.push_back(c.first);
  return ops;
}

}  // namespace

TEST_F(OnVirtualRecorder, LongWriteInProgressIsRetriedWithoutLosingABlock) {
  Insert("cd-r");
  MakeSources();
  InProcess job;
  ASSERT_TRUE(job.Start(files_));
  // The third WRITE (10) and the four after it find the drive busy with a long write.
  ASSERT_EQ(Qvr("vdrive fault 0 fail 2A nth=3 times=5 sense=2/04/08").rc, 0);
  // The burner is started in-process, so the fault can be armed before Burn sends the first WRITE.
  ASSERT_TRUE(job.burner.Burn()) << job.burner.LastError();
  EXPECT_EQ(job.Wait(), "");
  // Exactly five WRITE (10) commands failed. The BIN still matching the sources shows that each
  // refused block was sent again.
  int refused = 0;
  for (const auto& [op, status] : Trace()) refused += op == "2A" && status != "GOOD";
  EXPECT_EQ(refused, 5) << "five refusals, each block sent again";
  std::vector<CueTrack> tracks = Export();
  ASSERT_EQ(tracks.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(BinAt(tracks[i].index1, Padded(pcm_[i]).size()) == Padded(pcm_[i]));
}

TEST_F(OnVirtualRecorder, AbortEndsTheJobAndStillRunsTheClosingSequence) {
  Insert("cd-r");
  std::string big = (home_ / "long.wav").string();
  // 4000 frames is about 53 s of audio, which gives Abort time to land before the first block.
  WriteWave(big, SinePcm(2352 * 4000, 440));
  InProcess job;
  ASSERT_TRUE(job.Start({big}));
  ASSERT_TRUE(job.burner.Burn()) << job.burner.LastError();
  job.burner.Abort();
  EXPECT_EQ(job.Wait(), "OPERATION ABORTED BY USER");
  EXPECT_EQ(job.burner.LastError(), "OPERATION ABORTED BY USER");
  const std::vector<std::string> ops = TraceOpcodes();
  // What came after the cue sheet and the last write: the closing sequence.
  auto last = std::find_if(ops.rbegin(), ops.rend(), [](const std::string& op) { return op == "2A" || op == "5D"; });
  ASSERT_NE(last, ops.rend());
  // The reverse iterators are turned back into time order, so `after` holds the commands sent
  // after the last WRITE or SEND CUE SHEET (5D).
  std::vector<std::string> after(ops.rbegin(), last);
  std::reverse(after.begin(), after.end());
  // 35 is SYNCHRONIZE CACHE, 55 is MODE SELECT (10), 1B is START STOP UNIT and 1E is PREVENT ALLOW
  // MEDIUM REMOVAL. All four must still be sent after an abort.
  for (const char* op : {"35", "55", "1B", "1E"}) {
    EXPECT_NE(std::find(after.begin(), after.end(), op), after.end()) << op << " after the last write";
  }
  // No WRITE was sent at all, so the command found above must be the cue sheet.
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "2A"), 0) << "aborted before the first block";
}

TEST_F(OnVirtualRecorder, ASourceThatVanishesBeforeTheBurnIsNamed) {
  Insert("cd-r");
  MakeSources();
  InProcess job;
  ASSERT_TRUE(job.Start(files_));
  // The file disappears after Start has accepted it and before Burn opens it.
  fs::remove(files_[0]);
  EXPECT_FALSE(job.burner.Burn());
  const std::string text = "CAN'T OPEN FILE \"" + files_[0] + "\" OR FILE IS IN USES BY OTHER SOFTWARE";
  EXPECT_EQ(job.burner.LastError(), text);
  // The completion callback ran exactly once and carried the same message as LastError.
  ASSERT_EQ(job.done.size(), 1u);
  EXPECT_EQ(job.done[0], text);
  EXPECT_NE(Qvr("vdrive status 0").output.find("state: blank"), std::string::npos);
}

namespace {

// Runs ffmpeg quietly; true when it succeeded.
bool Make(const std::string& args) {
  // The exit code is the only check. The output is not shown.
  return Shell("ffmpeg -nostdin -loglevel error -y " + args).rc == 0;
}

}  // namespace

// A compilation of mixed formats, partly through a playlist: one track per
// source holding exactly what the decoder makes of it, the temporary folder
// cleaned, and the playing time the sum of the tracks.
TEST_F(OnVirtualRecorder, MixedFormatsAndAPlaylistBecomeOneTrackEach) {
  // The FLAC is at 48 kHz and the MP3 is mono, so these sources must be resampled or have their
  // channels changed. The playlist's entries are relative to the playlist's own folder.
  Insert("cd-r");
  const fs::path music = home_ / "music";
  const fs::path tmp = home_ / "tmp";
  fs::create_directories(music / "sub");
  fs::create_directories(tmp);
  ASSERT_TRUE(Make("-f lavfi -i sine=f=440:r=48000:d=1.5 -ac 2 -c:a flac '" + (music / "one.flac").string() + "'"));
  ASSERT_TRUE(Make("-f lavfi -i sine=f=550:r=44100:d=2 -c:a libmp3lame '" + (music / "sub/two.mp3").string() + "'"));
  ASSERT_TRUE(Make("-f lavfi -i sine=f=660:r=44100:d=0.5 -ac 2 -c:a libvorbis '" + (music / "three.ogg").string() + "'"));
  ASSERT_TRUE(Make("-f lavfi -i sine=f=770:r=44100:d=1 -ac 2 -c:a pcm_s16le '" + (music / "four.wav").string() + "'"));
  std::ofstream(music / "list.m3u8") << "#EXTM3U\n#EXTINF:2,Two\nsub/two.mp3\nthree.ogg";
  const std::vector<std::string> sources = {(music / "one.flac").string(), (music / "sub/two.mp3").string(),
                                            (music / "three.ogg").string(), (music / "four.wav").string()};

  // TMPDIR points qvr's temporary files at `tmp`, so the test can check afterwards that nothing is
  // left there.
  Result r = Shell("TMPDIR='" + tmp.string() + "' '" + BinDir() + "/qvr' audio '" + sources[0] + "' '" +
                   (music / "list.m3u8").string() + "' '" + sources[3] + "'");
  ASSERT_EQ(r.rc, 0) << r.output;
  EXPECT_NE(r.output.find("\"two\" converted"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("decoding 100%"), std::string::npos) << r.output;
  // 1.5 + 2 + 0.5 + 1 = 5.0 s. The playlist adds two tracks, giving four in all.
  EXPECT_NE(r.output.find("Done: 4 tracks, 5.0 s of audio"), std::string::npos) << r.output;
  EXPECT_TRUE(fs::is_empty(tmp)) << "the temporary folder is removed";

  std::vector<CueTrack> tracks = Export();
  ASSERT_EQ(tracks.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string wave = (home_ / ("expected" + std::to_string(i) + ".wav")).string();
    // The reference is the decoder's own output with its 44-byte header skipped. Every track must
    // match it after padding to whole frames.
    ASSERT_TRUE(qvr::audio::decoder::DecodeToWave(sources[i], wave).ok());
    const std::vector<std::uint8_t> all = ReadAll(wave);
    const std::vector<std::uint8_t> expected = Padded(std::vector<std::uint8_t>(all.begin() + 44, all.end()));
    EXPECT_TRUE(BinAt(tracks[i].index1, expected.size()) == expected) << "PCM of track " << i + 1;
    if (i > 0) {
      EXPECT_EQ(tracks[i].index1 - tracks[i].index0, 150) << "pregap of track " << i + 1;
    }
  }
}

TEST_F(OnVirtualRecorder, TheDiscIsCheckedBeforeAnythingIsDecoded) {
  const std::string flac = (home_ / "tone.flac").string();
  ASSERT_TRUE(Make("-f lavfi -i sine=d=1 -ac 2 -c:a flac '" + flac + "'"));
  // With no disc, and then with a DVD, the command must fail before any decoding begins.
  Result r = Qvr("audio '" + flac + "'");
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.output.find("no disc in the drive"), std::string::npos) << r.output;

  Insert("dvd+r");
  r = Qvr("audio '" + flac + "'");
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.output.find("audio needs a CD-R or CD-RW"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("decoding"), std::string::npos) << r.output;
}

TEST_F(OnVirtualRecorder, AnUndecodableSourceStopsTheJobBeforeTheBurn) {
  Insert("cd-r");
  const std::string good = (home_ / "good.flac").string();
  const std::string bad = (home_ / "cover.mp3").string();
  ASSERT_TRUE(Make("-f lavfi -i sine=d=1 -ac 2 -c:a flac '" + good + "'"));
  ASSERT_TRUE(Make("-f lavfi -i testsrc=size=16x16 -frames:v 1 -f image2 -c:v png '" + bad + "'"));
  const std::string list = (home_ / "mix.m3u").string();
  std::ofstream(list) << good << "\n" << (home_ / "gone.ogg").string() << "\n";
  struct Case {
    std::string args;
    std::string text;
  } cases[] = {
      {"'" + good + "' '" + bad + "'", "\"" + bad + "\" (extension \".mp3\", codec png)"},
      {"'" + list + "'", "gone.ogg: No such file or directory (in " + list + ")"},
      {"'" + (home_ / "notes.txt").string() + "'", "notes.txt: No such file"},
  };
  std::ofstream(home_ / "notes.txt") << "text";
  // notes.txt is only created after the cases were built. Its expected message changes from "no
  // such file" to "not an audio file".
  cases[2].text = "notes.txt: not an audio file";
  for (const Case& c : cases) {
    Result r = Qvr("audio " + c.args);
    EXPECT_EQ(r.rc, 1) << r.output;
    EXPECT_NE(r.output.find(c.text), std::string::npos) << r.output;
  }
  // Even after all three failures, the disc is still blank.
  EXPECT_NE(Qvr("vdrive status 0").output.find("state: blank"), std::string::npos);
}

TEST(QvrDuration, PrintsSecondsAndPathPerFile) {
  const fs::path dir = fs::temp_directory_path() / ("qvr-duration-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string flac = (dir / "a.flac").string(), mp3 = (dir / "b.mp3").string(), txt = (dir / "c.txt").string();
  ASSERT_TRUE(Make("-f lavfi -i sine=r=44100:d=2.5 -c:a flac '" + flac + "'"));
  ASSERT_TRUE(Make("-f lavfi -i sine=r=44100:d=1.25 -c:a libmp3lame '" + mp3 + "'"));
  std::ofstream(txt) << "text";
  // Each line gives the seconds to three decimals, a tab and the path. A file that cannot be
  // measured gets -1, and the exit code becomes 1.
  Result r = Qvr("duration '" + flac + "' '" + mp3 + "' '" + txt + "'");
  EXPECT_EQ(r.rc, 1) << "one file could not be measured";
  EXPECT_EQ(r.output, "2.500\t" + flac + "\n1.250\t" + mp3 + "\n-1\t" + txt + "\n");
  EXPECT_EQ(Qvr("duration --help").rc, 0);
  fs::remove_all(dir);
}

namespace {

// The CD-TEXT of the disc in the virtual recorder, read with READ TOC format 5.
CdText ReadBackCdText(bool* any = nullptr) {
  // A separate in-process reader selects the first device. `any` tells whether the drive returned
  // any CD-TEXT packs.
  InProcess reader;
  EXPECT_TRUE(reader.burner.InitializeASPI(false, ""));
  EXPECT_FALSE(reader.burner.Devices().empty());
  reader.burner.SelectDevice(reader.burner.Devices()[0]);
  std::vector<std::uint8_t> packs;
  EXPECT_TRUE(reader.burner.ReadCdTextPacks(packs));
  if (any) *any = !packs.empty();
  return ParseCdTextPacks(packs.data(), packs.size());
}

}  // namespace

TEST_F(OnVirtualRecorder, DiscAtOnceWritesCdTextFromOptionsAndTags) {
  Insert("cd-r");
  const std::string one = (home_ / "one.flac").string(), two = (home_ / "two.ogg").string();
  ASSERT_TRUE(Make("-f lavfi -i sine=d=1 -ac 2 -metadata title='Première' -metadata artist='Soloist' -c:a flac '" +
                   one + "'"));
  ASSERT_TRUE(Make("-f lavfi -i sine=d=1 -ac 2 -metadata title='Finale' -c:a libvorbis '" + two + "'"));
  // The disc's title and performer come from the options. Track titles and performers come from
  // each file's tags, and two.ogg has no artist.
  Result r = Qvr("audio --title 'Mon disque' --performer 'Ensemble' '" + one + "' '" + two + "'");
  ASSERT_EQ(r.rc, 0) << r.output;

  const CdText text = ReadBackCdText();
  EXPECT_EQ(text.title, "Mon disque");
  EXPECT_EQ(text.performer, "Ensemble");
  ASSERT_EQ(text.tracks.size(), 2u);
  EXPECT_EQ(text.tracks[0].title, "Première");
  EXPECT_EQ(text.tracks[0].performer, "Soloist");
  EXPECT_EQ(text.tracks[1].title, "Finale");
  // The audio is where it was without CD-TEXT: track 1 at 2 s.
  std::vector<CueTrack> tracks = Export();
  ASSERT_EQ(tracks.size(), 2u);
  // Adding CD-TEXT must not move the audio, so track 2 still has its 150-frame pause.
  EXPECT_EQ(tracks[1].index1 - tracks[1].index0, 150);

  // Track-at-once says it writes none, and writes none.
  Insert("cd-r");
  // A fresh blank CD-R is put in, so the read-back below sees only the track-at-once burn.
  r = Qvr("audio --tao --title 'Mon disque' '" + one + "'");
  ASSERT_EQ(r.rc, 0) << r.output;
  EXPECT_NE(r.output.find("CD-TEXT is written only disc-at-once"), std::string::npos) << r.output;
  bool any = true;
  ReadBackCdText(&any);
  EXPECT_FALSE(any);
}

// CD tracks as sources: an audio disc written here is read back track by
// track with READ CD into CD WAVE files.
TEST_F(OnVirtualRecorder, CdTracksAreReadBackIntoWaveFiles) {
  Insert("cd-r");
  MakeSources();
  ASSERT_EQ(Qvr("audio" + Sources()).rc, 0);

  // The device is everything before the last slash, and the track is two digits in "TrackNN.cda",
  // with the case ignored. A one-digit track, no device, track 00, letters in place of digits, or
  // another extension are all refused.
  const auto name = qvr::audio::decoder::ParseCdaPath("D:/Track02.cda");
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(name->device, "D:");
  EXPECT_EQ(name->track, 2);
  EXPECT_EQ(qvr::audio::decoder::ParseCdaPath("/dev/sr0/track13.CDA")->device, "/dev/sr0");
  for (const char* other : {"/dev/sr0/Track1.cda", "Track01.cda", "/x/Track00.cda", "/x/TrackAB.cda", "/x/a.mp3"}) {
    EXPECT_FALSE(qvr::audio::decoder::ParseCdaPath(other).has_value()) << other;
  }

  InProcess reader;
  ASSERT_TRUE(reader.burner.InitializeASPI(false, ""));
  EXPECT_FALSE(qvr::audio::decoder::SelectCdaDrive(reader.burner, "Q:"));
  ASSERT_TRUE(qvr::audio::decoder::SelectCdaDrive(reader.burner, name->device));
  for (int track = 1; track <= 3; ++track) {
    // The source, then the next track's pause (2 s of silence) as a player counts it.
    std::vector<std::uint8_t> expected = Padded(pcm_[static_cast<std::size_t>(track - 1)]);
    // A track's length includes the 150-frame pause before the next track, except for the last
    // track. For example, track 1 is 40 frames of data plus 150 frames of pause.
    if (track < 3) expected.resize(expected.size() + 150 * 2352, 0);
    // The seconds are bytes divided by 176400, which is 44100 × 2 channels × 2 bytes.
    EXPECT_DOUBLE_EQ(qvr::audio::decoder::CdTrackSeconds(reader.burner, track), expected.size() / 176400.0);
    const std::string wave = (home_ / ("cd" + std::to_string(track) + ".wav")).string();
    const auto r = qvr::audio::decoder::ReadCdTrackToWave(reader.burner, track, wave);
    ASSERT_TRUE(r.ok()) << r.error;
    const std::vector<std::uint8_t> all = ReadAll(wave);
    EXPECT_TRUE(std::vector<std::uint8_t>(all.begin() + 44, all.end()) == expected) << "track " << track;
  }
  // The listing offers the same tracks with the same lengths, and keeps the drive selected.
  const std::string selected = reader.burner.DeviceId();
  const auto discs = qvr::audio::decoder::ListAudioCds(reader.burner);
  ASSERT_EQ(discs.size(), 1u);
  EXPECT_EQ(discs[0].device, "D:");
  ASSERT_EQ(discs[0].tracks.size(), 3u);
  for (int track = 1; track <= 3; ++track) {
    const auto& entry = discs[0].tracks[static_cast<std::size_t>(track - 1)];
    EXPECT_EQ(entry.path, "D:/Track0" + std::to_string(track) + ".cda");
    EXPECT_DOUBLE_EQ(entry.seconds, qvr::audio::decoder::CdTrackSeconds(reader.burner, track));
  }
  // ListAudioCds must leave the drive that was selected before it ran.
  EXPECT_EQ(reader.burner.DeviceId(), selected);
  // For a track the disc does not have, the result is kCannotOpen with the track named, no WAVE
  // file is left, and the length is -1.
  const auto missing = qvr::audio::decoder::ReadCdTrackToWave(reader.burner, 7, (home_ / "x.wav").string());
  EXPECT_EQ(missing.status, qvr::audio::decoder::DecodeStatus::kCannotOpen);
  EXPECT_NE(missing.error.find("track 7"), std::string::npos);
  EXPECT_FALSE(fs::exists(home_ / "x.wav"));
  EXPECT_EQ(qvr::audio::decoder::CdTrackSeconds(reader.burner, 7), -1);

  // The same through qvr, which finds the drive by its letter.
  char expected_line[64];
  // Track 3's 30579 bytes pad to 14 frames, which is 32928 bytes, so the line reads 0.187.
  std::snprintf(expected_line, sizeof expected_line, "%.3f\tD:/Track03.cda\n", Padded(pcm_[2]).size() / 176400.0);
  EXPECT_EQ(Qvr("duration D:/Track03.cda").output, expected_line);
  EXPECT_EQ(Qvr("duration Q:/Track01.cda").output, "-1\tQ:/Track01.cda\n");
}

// What a file claims about its length is checked before anything is decoded:
// a rate no CD track is made from, a track or a compilation longer than the
// disc. Nothing is decoded and the disc stays blank.
TEST_F(OnVirtualRecorder, AudioNoDiscCouldHoldIsRefusedBeforeDecoding) {
  Insert("cd-r");
  const std::string one_hz = (home_ / "one_hz.wav").string();
  const std::string fast = (home_ / "fast.wav").string();
  // 1 MiB of mono samples at 1 Hz has a rate that no CD track is made from. The file at 800000 Hz
  // is refused for its rate too.
  WriteWave(one_hz, std::vector<std::uint8_t>(1 << 20, 0x11), {.channels = 1, .rate = 1});
  WriteWave(fast, std::vector<std::uint8_t>(40000, 0x11), {.channels = 1, .rate = 800000});
  // Silence compresses to almost nothing: long playing times in small files.
  const std::string hours = (home_ / "hours.flac").string();
  const std::string half = (home_ / "half.flac").string();
  ASSERT_TRUE(Make("-f lavfi -i anullsrc=r=8000:cl=mono -t 6100 -c:a flac '" + hours + "'"));
  // Each file alone fits on the disc. Two copies make 5400 s of audio, and with 2 s of pause the
  // total is 90:02.
  ASSERT_TRUE(Make("-f lavfi -i anullsrc=r=8000:cl=mono -t 2700 -c:a flac '" + half + "'"));
  struct Case {
    std::string args, text;
  } cases[] = {
      {"'" + one_hz + "'", "\"" + one_hz + "\" (extension \".wav\", codec pcm_s16le): its sample rate of 1 Hz is outside"},
      {"'" + fast + "'", "\"" + fast + "\" (extension \".wav\", codec pcm_s16le): its sample rate of 800000 Hz"},
      {"'" + hours + "'", "\"" + hours + "\" (extension \".flac\", codec flac): it plays 6100.000 s, longer than"},
      {"'" + half + "' '" + half + "'", "the files play for 90:02 with their pauses, more than the 79:5"},
  };
  for (const Case& c : cases) {
    Result r = Qvr("audio " + c.args);
    EXPECT_EQ(r.rc, 1) << r.output;
    EXPECT_NE(r.output.find(c.text), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("decoding"), std::string::npos) << "nothing is decoded\n" << r.output;
  }
  EXPECT_NE(Qvr("vdrive status 0").output.find("state: blank"), std::string::npos);
}

// A file cut short or with a damaged header: its playing time is what it
// really holds, and burning it is an error naming it before the disc is
// written.
TEST_F(OnVirtualRecorder, AudioCutShortIsMeasuredByWhatItHoldsAndNeverBurned) {
  Insert("cd-r");
  const std::string aiff = (home_ / "five.aiff").string(), wv = (home_ / "five.wv").string();
  ASSERT_TRUE(Make("-f lavfi -i sine=f=440:r=44100:d=5 -ac 2 -c:a pcm_s16be '" + aiff + "'"));
  ASSERT_TRUE(Make("-f lavfi -i sine=f=440:r=44100:d=5 -ac 2 -c:a wavpack '" + wv + "'"));
  const auto whole = ReadAll(aiff);
  const std::string head = (home_ / "head.aiff").string(), halved = (home_ / "halved.aiff").string();
  const std::string flipped = (home_ / "flipped.wv").string();
  // `head` keeps only the first 1000 bytes and `halved` keeps half the file. For both, the header
  // claims more audio than the file holds.
  WriteBytes(head, std::vector<std::uint8_t>(whole.begin(), whole.begin() + 1000));
  WriteBytes(halved, std::vector<std::uint8_t>(whole.begin(), whole.begin() + whole.size() / 2));
  auto wavpack = ReadAll(wv);
  ASSERT_EQ(std::string(wavpack.begin(), wavpack.begin() + 4), "wvpk");
  // The first four bytes are checked before the change, so the flip lands in a WavPack file and
  // not in some other layout.
  wavpack[15] ^= 0x01;  // the high byte of the first block's total sample count
  WriteBytes(flipped, wavpack);

  Result measured = Qvr("duration '" + head + "' '" + halved + "' '" + flipped + "'");
  EXPECT_EQ(measured.rc, 0) << measured.output;
  double seconds[3] = {-1, -1, -1};
  std::istringstream lines(measured.output);
  // Only the leading number of each line is read, and the rest of the line is skipped.
  for (double& s : seconds) lines >> s, lines.ignore(4096, '\n');
  EXPECT_LT(seconds[0], 0.1) << measured.output;
  EXPECT_NEAR(seconds[1], 2.5, 0.05) << measured.output;
  // Despite the changed sample count, the measured length stays at the true 5 s.
  EXPECT_NEAR(seconds[2], 5.0, 0.05) << measured.output;

  // All three files measure without error, yet each burn must be refused with the file named, and
  // the disc must stay blank.
  for (const std::string& file : {head, halved, flipped}) {
    Result r = Qvr("audio '" + file + "'");
    EXPECT_EQ(r.rc, 1) << r.output;
    EXPECT_NE(r.output.find("\"" + file + "\""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("its header states (cut short or damaged)"), std::string::npos) << r.output;
  }
  EXPECT_NE(Qvr("vdrive status 0").output.find("state: blank"), std::string::npos);
}
