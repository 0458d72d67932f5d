// "Burn Audio" without the main window: the workflow against the virtual
// recorder, with a host that records what the window would show and answers
// its questions.

#include <gtest/gtest.h>
#include <chrono>
#include <thread>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "../engine-audio/audio_signals.h"
#include "qvr/audio/cue_burner.h"
#include "qvr/audio/decoder/audio_file_decoder.h"
#include "embedded_storage.h"
#include "language/language.h"
#include "progress/FormBurnInProgress.h"
#include "fake_job_host.h"
#include "jobs/audio_burn_job.h"
#include "main_window/audio_progress_source.h"

namespace fs = std::filesystem;
using namespace qvr;
using namespace audio_signals;

namespace {

// Folder of the built qvr tool and of libwnaspi32.so, taken from QVR_BIN_DIR; when the variable is
// unset the empty result makes both paths start at "/".
std::string BinDir() {
  const char* dir = std::getenv("QVR_BIN_DIR");
  return dir ? dir : "";
}

// Only the tool's path is wrapped in single quotes, so a bin folder with blanks stays one word;
// `args` goes to the shell as typed, so callers quote their own paths, as Tone and the export-cue
// call do.
Shelled Qvr(const std::string& args) { return Shell("'" + BinDir() + "/qvr' " + args); }

// Records what the window would show, answers the questions, and lets a test
// act when the conversion moves on or the burn begins.
class RecordingHost : public TFakeJobHost {
 public:
  // Each report reaches the fake host first, so its recorded positions already hold it, and then
  // goes to on_conversion if one is set. The abort test relies on this to stop the job from inside
  // a report.
  void UpdateProgress(std::int64_t position, std::int64_t maximum, const QString& item) override {
    TFakeJobHost::UpdateProgress(position, maximum, item);
    if (on_conversion) on_conversion(static_cast<int>(position));
  }
  // The fake host records every phase start, but on_burn runs only when the audio burn phase
  // starts.
  void ShowProgress(const app::TProgressStart& start) override {
    TFakeJobHost::ShowProgress(start);
    if (start.phase != app::TJobPhase::kAudioBurn) return;
    burn_shown = true;
    if (on_burn) on_burn();
  }
  // Every end except kStopped counts as burned, so a burn aborted after it began still sets
  // `burned`, as the second half of the abort test expects.
  void Finished(const app::TJobOutcome& outcome) override {
    finished = true;
    burned = outcome.end != app::TJobEnd::kStopped;
    error = outcome.error;
    TFakeJobHost::Finished(outcome);
  }

  // The host lives as long as the fixture, so a test that runs the job twice clears these flags
  // itself before the second run.
  bool burn_shown = false, finished = false, burned = false;
  QString error;
  std::function<void(int)> on_conversion;
  std::function<void()> on_burn;
};

class AudioBurnWorkflowTest : public testing::Test {
 protected:
  // QApplication keeps references to argc and argv, hence the statics, and is created only if no
  // application exists. QUORVELLA_HOME is set before the first qvr call so the tool and the job
  // share the temporary home. The suite runs at time-scale 0; the progress-window test raises it
  // and puts it back.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "audio_workflow_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    home_ = new TempFolder;
    setenv("QUORVELLA_HOME", home_->path.c_str(), 1);
    Qvr("vdrive time-scale 0");
  }
  static void TearDownTestSuite() { delete home_; }

  // Each test starts with the drive empty, its own WAVE folder and a new burner on the first
  // device found; a failed assertion here ends the test before its body runs.
  void SetUp() override {
    Qvr("vdrive eject 0");
    fs::create_directories(wav_folder_);
    burner_.emplace(layer_);
    ASSERT_TRUE(burner_->InitializeASPI(false, ""));
    ASSERT_FALSE(burner_->Devices().empty());
    burner_->SelectDevice(burner_->Devices()[0]);
    settings_.temp_folder = QString::fromStdString(wav_folder_.string());
    settings_.confirm = false;
    settings_.title = "Workflow disc";
  }

  // An ASSERT inside a helper returns from the helper only, so a failed insert is reported but the
  // calling test goes on.
  void Insert(const std::string& medium) { ASSERT_EQ(Qvr("vdrive insert 0 " + medium).rc, 0); }

  // Sources are written into the suite's home, not the WAVE folder, so the cleaning checks never
  // see them. EXPECT is used because gtest's ASSERT cannot be used in a function that returns a
  // value.
  std::string Tone(const std::string& name, const std::string& options) {
    const std::string path = (home_->path / name).string();
    EXPECT_EQ(Ffmpeg(options + " '" + path + "'").rc, 0);
    return path;
  }

  // Starts the job and runs the event loop until it has finished.
  bool Run(const QStringList& entries) {
    // host_ is not reset here, so its flags carry over between runs; a refused Start returns false
    // without entering the event loop.
    workflow_.emplace(host_, *burner_);
    if (!workflow_->Start(entries, settings_)) return false;
    // Two-minute cap, so a job that never finishes fails the test instead of hanging it.
    QTimer::singleShot(120000, &host_.loop, &QEventLoop::quit);
    // A job that already ended inside Start has set `finished`; entering the loop then would wait
    // the whole two minutes for the timer.
    if (!host_.finished) host_.loop.exec();
    return true;
  }

  std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The job's WAVE files are removed on a thread of their own after it ends:
  // waits up to 10 s for `expected`, then returns what is there.
  std::vector<std::string> FilesAfterCleaning(const fs::path& folder, const std::vector<std::string>& expected = {}) {
    // 1000 rounds of 10 ms give the 10 s; with the default empty `expected` it waits for an empty
    // folder.
    for (int i = 0; i < 1000 && FilesIn(folder) != expected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return FilesIn(folder);
  }

  static inline TempFolder* home_ = nullptr;
  // A WAVE folder of each test's own.
  fs::path wav_folder_ = home_->path / testing::UnitTest::GetInstance()->current_test_info()->name();
  // The layer is given no optical drives and takes its entry points from libwnaspi32.so in the bin
  // folder; when that library does not load the lambda returns nullopt, and SetUp asserts that
  // InitializeASPI succeeds.
  audio::AspiLayer layer_{audio::AspiLayer::Environment{
      [] { return std::vector<qvr::platform::OpticalDrive>{}; }, qvr::platform::RealSystemCalls(),
      [](qvr::platform::AspiLibrary& library, const std::string&) -> std::optional<audio::AspiLayer::EntryPoints> {
        if (!library.LoadFrom({BinDir() + "/libwnaspi32.so"})) return std::nullopt;
        return audio::AspiLayer::EntryPoints{library.support_info(), library.send_command()};
      }}};
  // Held in optionals so each test constructs them anew; the job refers to host_ and to *burner_,
  // so both must outlive it.
  std::optional<audio::TCueBurner> burner_;
  app::TAudioBurnSettings settings_;
  RecordingHost host_;
  std::optional<app::TAudioBurnJob> workflow_;
};

TEST_F(AudioBurnWorkflowTest, BurnsMixedFormatsAndAPlaylistAndCleansOnlyItsOwnFiles) {
  Insert("cd-r");
  // The WAVE folder is the user's music folder: their own file must survive.
  std::ofstream(wav_folder_ / "keep me.wav") << "the user's";
  fs::create_directories(home_->path / "a");
  fs::create_directories(home_->path / "b");
  const std::vector<std::string> sources = {
      Tone("a/song.flac", "-f lavfi -i sine=f=440:r=48000:d=1.5 -ac 2 -c:a flac -metadata title=First"),
      Tone("b/song.mp3", "-f lavfi -i sine=f=550:r=44100:d=2 -c:a libmp3lame"),
      Tone("three.ogg", "-f lavfi -i sine=f=660:r=44100:d=0.5 -ac 2 -c:a libvorbis"),
  };
  const std::string playlist = (home_->path / "list.m3u").string();
  // The playlist mixes an entry relative to its own folder with an absolute one and has no final
  // line end. With the FLAC given first, the disc's tracks follow the order of `sources`, which
  // the BIN check below depends on.
  std::ofstream(playlist) << "b/song.mp3\n" << sources[2];
  // 2000 ms at 75 sectors per second is the 150-sector gap skipped in the BIN check below.
  settings_.pregap_ms = 2000;
  ASSERT_TRUE(Run({QString::fromStdString(sources[0]), QString::fromStdString(playlist)}));
  ASSERT_TRUE(host_.finished);
  EXPECT_TRUE(host_.burned);
  EXPECT_EQ(host_.error, "") << host_.log.join('\n').toStdString();
  EXPECT_TRUE(host_.Logged("s11k57")) << "burn audio process done";
  EXPECT_TRUE(host_.Logged("s12k20 <#file>=song"));
  ASSERT_FALSE(host_.positions.empty());
  // Positions may repeat but must not go back.
  EXPECT_TRUE(std::is_sorted(host_.positions.begin(), host_.positions.end()));
  EXPECT_EQ(host_.positions.back(), 300);
  // The job's own WAVE files go; the user's file with the same extension stays.
  EXPECT_EQ(FilesAfterCleaning(wav_folder_, {"keep me.wav"}), std::vector<std::string>{"keep me.wav"});

  const std::string cue = (home_->path / "disc.cue").string();
  // export-cue writes disc.bin beside the cue, which is read next.
  ASSERT_EQ(Qvr("vdrive export-cue 0 '" + cue + "'").rc, 0);
  std::ifstream bin_in(home_->path / "disc.bin", std::ios::binary);
  const std::vector<char> bin((std::istreambuf_iterator<char>(bin_in)), {});
  // Track n's audio starts after n pregaps of 2 s (the first one lies before the BIN).
  std::size_t at = 0;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string wave = (home_->path / ("expected" + std::to_string(i) + ".wav")).string();
    ASSERT_TRUE(audio::decoder::DecodeToWave(sources[i], wave).ok());
    std::ifstream in(wave, std::ios::binary);
    std::vector<char> pcm((std::istreambuf_iterator<char>(in)), {});
    // Drops the first 44 bytes, a plain RIFF/WAVE header, so only PCM samples are compared with
    // the disc.
    pcm.erase(pcm.begin(), pcm.begin() + 44);
    // 150 × 2352 = 352800 bytes, 2 s of 44.1 kHz 16-bit stereo, skipped before every track but the
    // first.
    if (i > 0) at += 150 * 2352;
    ASSERT_LE(at + pcm.size(), bin.size());
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), bin.begin() + static_cast<std::ptrdiff_t>(at))) << "track " << i + 1;
    // Tracks end on whole sectors: 88200 bytes of PCM is 37.5 sectors, (88200 + 2351) / 2352 = 38,
    // so the next gap starts 38 × 2352 = 89376 bytes later.
    at += (pcm.size() + 2351) / 2352 * 2352;
  }
  std::vector<std::uint8_t> packs;
  // CD-Text as read back from the drive: the disc title comes from settings_, the first track's
  // title from the FLAC's title tag.
  ASSERT_TRUE(burner_->ReadCdTextPacks(packs));
  const audio::CdText text = audio::ParseCdTextPacks(packs.data(), packs.size());
  EXPECT_EQ(text.title, "Workflow disc");
  ASSERT_EQ(text.tracks.size(), 3u);
  EXPECT_EQ(text.tracks[0].title, "First");
}

// The disc kind is checked before any conversion: Start is refused, yet the host still gets
// Finished with an error, and no position is ever reported.
TEST_F(AudioBurnWorkflowTest, AWrongDiscStopsTheJobBeforeAnyDecoding) {
  const std::string flac = Tone("dvd.flac", "-f lavfi -i sine=d=1 -ac 2 -c:a flac");
  Insert("dvd+r");
  EXPECT_FALSE(Run({QString::fromStdString(flac)}));
  EXPECT_TRUE(host_.finished);
  EXPECT_FALSE(host_.burned);
  EXPECT_EQ(host_.error, "s11k53");
  EXPECT_TRUE(host_.positions.empty()) << "nothing was decoded";

  // Clears the flags the first run set, since the same host serves the second run.
  host_.finished = false;
  host_.error.clear();
  Qvr("vdrive eject 0");
  EXPECT_FALSE(Run({QString::fromStdString(flac)}));
  EXPECT_EQ(host_.error, "s11k66") << "no disc";
}

TEST_F(AudioBurnWorkflowTest, AnUndecodableSourceIsNamedAndNothingIsBurned) {
  Insert("cd-r");
  const std::string good = Tone("fine.flac", "-f lavfi -i sine=d=1 -ac 2 -c:a flac");
  // A PNG picture saved under an .ogg name.
  const std::string bad = Tone("cover.ogg", "-f lavfi -i testsrc=size=16x16 -frames:v 1 -f image2 -c:v png");
  // Start accepts both entries; the failure comes while converting the picture, so the burn phase
  // never starts, the disc stays blank and the WAVE of the good file is removed as well.
  ASSERT_TRUE(Run({QString::fromStdString(good), QString::fromStdString(bad)}));
  EXPECT_FALSE(host_.burned);
  EXPECT_TRUE(host_.Logged("s11k77 <#filename>=cover.ogg"));
  EXPECT_TRUE(host_.Logged("s11k78 <#codecextension>=.ogg"));
  EXPECT_TRUE(host_.Logged("s11k80 <#codecextension>=.ogg <#codecname>=png"));
  EXPECT_NE(host_.error.indexOf("cover.ogg"), -1);
  EXPECT_FALSE(host_.burn_shown);
  EXPECT_NE(Qvr("vdrive status 0").output.find("state: blank"), std::string::npos);
  EXPECT_TRUE(FilesAfterCleaning(wav_folder_).empty());
}

TEST_F(AudioBurnWorkflowTest, AbortDuringConversionAndDuringTheBurn) {
  Insert("cd-r");
  // 120 s of audio, so conversion reports positions long before it ends and the abort lands
  // part-way.
  const std::string longer = Tone("long.flac", "-f lavfi -i sine=d=120 -ac 2 -c:a flac");
  host_.on_conversion = [&](int position) {
    // The first position above zero aborts the job; an abort during conversion ends it with no
    // error text.
    if (position > 0) workflow_->Abort();
  };
  ASSERT_TRUE(Run({QString::fromStdString(longer)}));
  EXPECT_FALSE(host_.burned);
  EXPECT_EQ(host_.error, "");
  EXPECT_LT(host_.positions.back(), 100) << "stopped part-way";
  EXPECT_TRUE(FilesAfterCleaning(wav_folder_).empty());
  EXPECT_NE(Qvr("vdrive status 0").output.find("state: blank"), std::string::npos);

  host_.on_conversion = nullptr;
  host_.finished = false;
  host_.on_burn = [&] { workflow_->Abort(); };
  // Destroys the first job before Run builds the next one on the same host and burner.
  workflow_.reset();
  ASSERT_TRUE(Run({QString::fromStdString(longer)}));
  // The abort comes after the burn started, so the end is not kStopped, RecordingHost counts it as
  // burned, and the abort text is the error.
  EXPECT_TRUE(host_.burned);
  EXPECT_EQ(host_.error, "OPERATION ABORTED BY USER");
  EXPECT_TRUE(host_.Logged("s11k56"));
  EXPECT_TRUE(FilesAfterCleaning(wav_folder_).empty());
}

// The progress window's audio side: the conversion gauge, then the burner's
// bytes and tracks, and the abort question of each phase.
TEST_F(AudioBurnWorkflowTest, TheProgressWindowFollowsConversionAndBurn) {
  Insert("cd-r");
  Qvr("vdrive time-scale 0.05");  // long enough to watch the burn
  // The first track is larger than the drive's 4 MiB buffer (which takes
  // its start at once) and smaller than the cache: the read-ahead is on the
  // second one while the first is still being written.
  const std::string first = Tone("first.flac", "-f lavfi -i sine=d=30 -ac 2 -c:a flac");
  const std::string second = Tone("second.flac", "-f lavfi -i sine=f=660:d=20 -ac 2 -c:a flac");
  // 30 s × 176400 bytes/s = 5292000 bytes, above 4 MiB (4194304) and below this 16 MiB cache.
  settings_.cache_mib = 16;
  settings_.speed_factor = 2;  // the rest of each track takes several ticks
  qvr::lang::TLanguage texts(app::EmbeddedFileStorage(), QDir::tempPath() + "/");
  texts.LoadTextTables();
  // The window is built directly with the loaded texts; the ticker below drives it, not the job.
  TFormBurnInProgress window(texts, TProgressHost{}, 100, 100);
  std::vector<std::pair<int, int>> abort_texts;
  std::vector<std::pair<std::int64_t, std::int64_t>> conversion, burn;
  std::vector<std::pair<std::uint64_t, QString>> track_labels;  // bytes written when a label was first seen
  const auto* track_label = window.findChild<QLabel*>("LabelDataTrackName");
  const auto* phase_label = window.findChild<QLabel*>("LabelProgress");
  ASSERT_NE(track_label, nullptr);
  ASSERT_NE(phase_label, nullptr);
  QStringList phases;
  bool grabbed = false;
  QTimer ticker;
  // Every 20 ms while a job is not idle: ticks the window and samples its value and maximum into
  // `conversion` or `burn` by the job's state. During the burn it keeps the track label and phase
  // text each time they change. In every phase it keeps each change of the abort question.
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    if (!workflow_ || workflow_->state() == app::TAudioBurnJob::State::kIdle) return;
    window.Tick();
    auto& seen = workflow_->state() == app::TAudioBurnJob::State::kBurning ? burn : conversion;
    seen.emplace_back(window.ProgressValue(), window.ProgressMaximum());
    if (&seen == &burn && (track_labels.empty() || track_labels.back().second != track_label->text())) {
      // Bytes written when this label first appears; the track-1 bound below is checked against
      // it.
      track_labels.emplace_back(burner_->BytesWritten(), track_label->text());
    }
    if (&seen == &burn && (phases.isEmpty() || phases.back() != phase_label->text())) phases << phase_label->text();
    if (abort_texts.empty() || abort_texts.back() != window.Source()->AbortTexts()) {
      abort_texts.push_back(window.Source()->AbortTexts());
    }
    if (!grabbed && workflow_->state() == app::TAudioBurnJob::State::kBurning && window.Percent() > 20) {
      // An optional screenshot, taken once the burn passes 20%.
      if (const char* shot = std::getenv("QVR_AUDIO_PROGRESS_SHOT")) window.grab().save(shot);
      grabbed = true;
    }
  });
  workflow_.emplace(host_, *burner_);
  // The progress source reads both the job and the burner; the window opens before Start so the
  // first ticks can see the conversion.
  window.Open(TProgressMode::Audio, std::make_unique<app::TAudioProgressSource>(*workflow_, *burner_));
  ticker.start(20);
  ASSERT_TRUE(workflow_->Start({QString::fromStdString(first), QString::fromStdString(second)}, settings_));
  QTimer::singleShot(120000, &host_.loop, &QEventLoop::quit);
  if (!host_.finished) host_.loop.exec();
  ticker.stop();
  // Back to the suite's time-scale of 0 for the tests that follow.
  Qvr("vdrive time-scale 0");
  EXPECT_EQ(host_.error, "");
  ASSERT_FALSE(burn.empty());
  // The burn gauge ends with the burner's total bytes as its maximum and a value above zero.
  EXPECT_EQ(burn.back().second, static_cast<std::int64_t>(burner_->TotalBytes()));
  EXPECT_GT(burn.back().first, 0);
  for (const auto& [value, maximum] : conversion) EXPECT_EQ(maximum, 200);
  // Track labels in the order written, each with its own number, the first
  // shown only while its own bytes go out.
  std::vector<QString> labels;
  for (const auto& [written, label] : track_labels) {
    if (label != "???") labels.push_back(label);
    if (label == "1 - first") {
      // Track 1's bytes, or the pregap after them, which keeps its label.
      EXPECT_LE(written, audio::kLeadSilenceBytes + 30 * 176400 + 2 * 176400) << "shown while track 1 is written";
    }
  }
  EXPECT_EQ(labels, (std::vector<QString>{"1 - first", "2 - second"}));
  // Writing, then closing once every byte is with the drive.
  EXPECT_EQ(phases, (QStringList{texts.GetLangText(12, 48), texts.GetLangText(12, 52)}));
  EXPECT_EQ(abort_texts.back(), (std::pair<int, int>{27, 55})) << "abort question of the burn";
  // A short conversion can end before a tick sees it; the first abort question is checked only
  // when conversion samples exist.
  if (!conversion.empty()) {
    EXPECT_EQ(abort_texts.front(), (std::pair<int, int>{22, 41}));
  }
}

}  // namespace
