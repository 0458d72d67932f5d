// Decoding audio files of every kind into CD WAVE files, checked against
// signals generated here with ffmpeg and against ffmpeg's own decode.

#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "audio_signals.h"
#include "qvr/audio/compilation.h"
#include "qvr/audio/decoder/audio_file_decoder.h"
#include "qvr/audio/decoder/audio_formats.h"
#include "qvr/audio/decoder/wave_writer.h"

using namespace qvr::audio::decoder;
using namespace audio_signals;

namespace {

constexpr double kSeconds = 1.3;  // 57,330 frames: no codec's frame size divides it
constexpr std::size_t kFrames = 57330;

// Two tones, one per channel, as 16-bit 44.1 kHz stereo: the reference every
// encoded file is made from.
const std::string kStereoTones =
    "-filter_complex 'sine=f=440:r=44100:d=1.3[l];sine=f=660:r=44100:d=1.3[r];[l][r]amerge=inputs=2' ";

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

class DecoderTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempFolder;
    ASSERT_EQ(Ffmpeg(kStereoTones + "-c:a pcm_s16le '" + Source() + "'").rc, 0) << "ffmpeg is needed";
  }
  static void TearDownTestSuite() { delete folder_; }
  static std::string Source() { return *folder_ / "tones.wav"; }
  static std::string Path(const std::string& name) { return *folder_ / name; }

  static TempFolder* folder_;
};
TempFolder* DecoderTest::folder_ = nullptr;

enum Kind {
  kLossless,  // sample-exact against ffmpeg's decode
  kGapless,   // lossy; the file records encoder delay and padding: exact length
  kFramed,    // lossy without such a record: whole codec frames, delay kept
};

struct FormatCase {
  const char* name;     // file name; its extension picks the container
  const char* encoder;  // ffmpeg output options
  Kind kind;
  double min_snr_db;    // lossy: against the source
};

// The best signal-to-noise ratio over the delays a codec may add.
double DelayedSnrDb(const std::vector<std::int16_t>& reference, const std::vector<std::int16_t>& test) {
  double best = -100;
  for (std::size_t lag = 0; lag < 4096 && lag * 2 < test.size(); ++lag) {
    best = std::max(best, SnrDb(reference, std::vector<std::int16_t>(test.begin() + 2 * lag, test.end())));
  }
  return best;
}

const FormatCase kFormats[] = {
    {"pcm.wav", "-c:a pcm_s24le", kLossless, 0},
    {"pcm.aiff", "-c:a pcm_s16be", kLossless, 0},
    {"lossless.flac", "-c:a flac", kLossless, 0},
    {"lossless.fla", "-f flac -c:a flac", kLossless, 0},
    {"lossless.wv", "-c:a wavpack", kLossless, 0},
    {"apple.m4a", "-c:a alac", kLossless, 0},
    {"layer3.mp3", "-c:a libmp3lame -b:a 192k", kGapless, 20},
    {"vorbis.ogg", "-c:a libvorbis -q:a 6", kGapless, 20},
    {"speech.opus", "-c:a libopus -b:a 160k", kGapless, 15},
    {"advanced.m4a", "-c:a aac -b:a 192k", kGapless, 15},
    {"layer2.mp2", "-c:a mp2 -b:a 256k", kFramed, 20},
    {"windows.wma", "-c:a wmav2 -b:a 192k", kFramed, 15},
    {"video.wmv", "-f lavfi -i testsrc=size=64x48:rate=5:d=1.3 -c:v wmv2 -c:a wmav2 -b:a 192k", kFramed, 15},
    {"windows.asf", "-f asf -c:a wmav2 -b:a 192k", kFramed, 15},
};

TEST_F(DecoderTest, EveryFormatGivesACdTrackOfTheSourcesLength) {
  const std::vector<std::int16_t> source = CdSamples(Source());
  ASSERT_EQ(source.size(), kFrames * 2);
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.name);
    const std::string encoded = Path(c.name);
    std::string options = c.encoder;
    std::string input = "-i '" + Source() + "' ";
    if (options.rfind("-f lavfi", 0) == 0) {  // a second input (video) comes first
      const std::size_t split = options.find(" -c:v");
      input = options.substr(0, split) + " " + input;
      options = options.substr(split);
    }
    ASSERT_EQ(Ffmpeg(input + options + " '" + encoded + "'").rc, 0);
    ASSERT_TRUE(IsDecodableExtension(encoded));

    const std::string wave = encoded + ".out.wav";
    const DecodeResult r = DecodeToWave(encoded, wave);
    ASSERT_TRUE(r.ok()) << r.error;
    if (c.kind == kFramed) {
      EXPECT_NEAR(static_cast<double>(r.frames), kFrames, 2048);
    } else {
      EXPECT_EQ(r.frames, kFrames);
    }

    const std::vector<std::uint8_t> bytes = ReadBytes(wave);
    ASSERT_GE(bytes.size(), 44u);
    std::uint8_t header[kWaveHeaderBytes];
    FillWaveHeader(header, static_cast<std::uint32_t>(bytes.size() - 44));
    EXPECT_TRUE(std::equal(header, header + 44, bytes.begin())) << "not the 44-byte CD header";

    const std::vector<std::int16_t> decoded = CdSamples(wave);
    EXPECT_EQ(decoded.size(), r.frames * 2);
    if (c.kind == kLossless) {
      // 24-bit PCM is cut to 16 bits just as ffmpeg does it.
      EXPECT_EQ(decoded, FfmpegSamples(encoded));
      EXPECT_NEAR(GetAudioDuration(encoded), kSeconds, 1e-9);
    } else if (c.kind == kGapless) {
      EXPECT_GT(SnrDb(source, decoded), c.min_snr_db) << "shifted in time?";
      EXPECT_NEAR(GetAudioDuration(encoded), kSeconds, 1e-3);
    } else {
      EXPECT_GT(DelayedSnrDb(source, decoded), c.min_snr_db);
      EXPECT_NEAR(GetAudioDuration(encoded), kSeconds, 0.05);
    }
  }
}

// Sources of other rates, widths and channel counts become 44.1 kHz 16-bit
// stereo of the same playing time and level.
TEST_F(DecoderTest, ConvertsRatesWidthsAndChannels) {
  struct Case {
    const char* name;
    const char* make;  // ffmpeg options making a 1 kHz tone of 1.3 s
    double level;      // expected RMS of each output channel
    double min_snr_db; // against the ideal tone
  };
  // sine= has an amplitude of 1/8: RMS 32768 / 8 / sqrt(2) = 2896. Mono is
  // copied to both sides at full level; ffmpeg's own "-ac 2" lowers it by 3 dB.
  const Case cases[] = {
      {"u8-mono-22050.wav", "-f lavfi -i sine=f=1000:r=22050:d=1.3 -c:a pcm_u8", 2896, 20},
      {"s24-48k.wav", "-f lavfi -i sine=f=1000:r=48000:d=1.3 -ac 2 -c:a pcm_s24le", 2048, 40},
      {"float-96k.wav", "-f lavfi -i sine=f=1000:r=96000:d=1.3 -ac 2 -c:a pcm_f32le", 2048, 40},
      {"mono-8k.flac", "-f lavfi -i sine=f=1000:r=8000:d=1.3 -c:a flac", 2896, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Path(c.name);
    ASSERT_EQ(Ffmpeg(std::string(c.make) + " '" + file + "'").rc, 0);
    const DecodeResult r = DecodeToWave(file, file + ".out.wav");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.frames, kFrames);
    const std::vector<std::int16_t> pcm = CdSamples(file + ".out.wav");
    ASSERT_EQ(pcm.size(), kFrames * 2);
    EXPECT_NEAR(Rms(pcm, 0), c.level, c.level * 0.02);
    EXPECT_NEAR(Rms(pcm, 1), c.level, c.level * 0.02);
    // The tone is where it belongs in time: compare with the ideal 1 kHz sine.
    std::vector<std::int16_t> ideal(pcm.size());
    for (std::size_t i = 0; i < kFrames; ++i) {
      ideal[2 * i] = ideal[2 * i + 1] = static_cast<std::int16_t>(std::lround(c.level * M_SQRT2 * std::sin(2 * M_PI * 1000 * i / 44100.0)));
    }
    // The resampler's edges are excluded.
    const std::vector<std::int16_t> middle_ideal(ideal.begin() + 2000, ideal.end() - 2000);
    const std::vector<std::int16_t> middle(pcm.begin() + 2000, pcm.end() - 2000);
    EXPECT_GT(SnrDb(middle_ideal, middle), c.min_snr_db);
    // The same file decodes to the same samples every time (no random dither).
    ASSERT_TRUE(DecodeToWave(file, file + ".again.wav").ok());
    EXPECT_EQ(CdSamples(file + ".again.wav"), pcm);
  }
}

// Five-point-one is mixed down by where each channel sits: front left stays
// left, the centre goes to both sides equally, and nothing clips.
TEST_F(DecoderTest, MixesSurroundDownToStereo) {
  const std::string file = Path("surround.flac");
  // Loud tones in the front left and the centre only.
  ASSERT_EQ(Ffmpeg("-f lavfi -i 'aevalsrc=0.8*sin(2*PI*500*t)|0|0.8*sin(2*PI*700*t)|0|0|0:s=48000:d=1.3:c=5.1' "
                   "-c:a flac '" + file + "'")
                .rc,
            0);
  ASSERT_TRUE(DecodeToWave(file, file + ".out.wav").ok());
  const std::vector<std::int16_t> pcm = CdSamples(file + ".out.wav");
  ASSERT_EQ(pcm.size(), kFrames * 2);
  // Left holds both tones, right only the centre's.
  EXPECT_GT(Rms(pcm, 0), Rms(pcm, 1) * 1.3);
  EXPECT_GT(Rms(pcm, 1), 1000);
  int clipped = 0;
  for (std::int16_t s : pcm) clipped += (s == 32767 || s == -32768);
  EXPECT_LT(clipped, 10);
}

TEST_F(DecoderTest, RefusesWhatIsNotAudioNamingFileExtensionAndCodec) {
  const std::string image = Path("cover.mp3");
  ASSERT_EQ(Ffmpeg("-f lavfi -i testsrc=size=32x32 -frames:v 1 -f image2 -c:v png '" + image + "'").rc, 0);
  const std::string text = Path("notes.flac");
  std::ofstream(text) << "these are not samples\n";
  const std::string empty = Path("empty.ogg");
  std::ofstream{empty};

  struct Case {
    std::string file;
    DecodeStatus status;
    const char* mentions;
  };
  const Case cases[] = {
      {image, DecodeStatus::kNotAudio, "png"},
      {text, DecodeStatus::kCannotOpen, ".flac"},
      {empty, DecodeStatus::kCannotOpen, ".ogg"},
      {Path("missing.mp3"), DecodeStatus::kCannotOpen, ".mp3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string wave = c.file + ".out.wav";
    const DecodeResult r = DecodeToWave(c.file, wave);
    EXPECT_EQ(r.status, c.status) << r.error;
    EXPECT_NE(r.error.find(c.file), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(c.mentions), std::string::npos) << r.error;
    EXPECT_FALSE(std::filesystem::exists(wave)) << "no empty track is left behind";
    EXPECT_EQ(GetAudioDuration(c.file), -1);
  }
  // An audio file under a name the program does not take as audio has no playing time.
  std::filesystem::copy_file(Source(), Path("tones.txt"));
  EXPECT_EQ(GetAudioDuration(Path("tones.txt")), -1);
  EXPECT_NEAR(GetAudioDuration(Source()), kSeconds, 1e-9);
}

// Playing times are remembered per file, so a file rewritten in place (same
// name, same size class) or made readable again must be measured anew.
TEST_F(DecoderTest, DurationFollowsAFileThatChanges) {
  const std::string file = Path("changing.mp3");
  ASSERT_EQ(Ffmpeg("-f lavfi -i sine=f=440:r=44100:d=2 -c:a libmp3lame '" + file + "'").rc, 0);
  EXPECT_NEAR(GetAudioDuration(file), 2.0, 0.05);
  const std::string longer = Path("longer.mp3");
  ASSERT_EQ(Ffmpeg("-f lavfi -i sine=f=440:r=44100:d=3 -c:a libmp3lame '" + longer + "'").rc, 0);
  std::filesystem::copy_file(longer, file, std::filesystem::copy_options::overwrite_existing);
  EXPECT_NEAR(GetAudioDuration(file), 3.0, 0.05);
  if (::geteuid() != 0) {  // root reads any file
    std::filesystem::permissions(file, std::filesystem::perms::none);
    EXPECT_EQ(GetAudioDuration(file), -1);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_NEAR(GetAudioDuration(file), 3.0, 0.05);
  }
}

TEST_F(DecoderTest, CancellingRemovesThePartialFileAndProgressRises) {
  const std::string file = Path("long.flac");
  ASSERT_EQ(Ffmpeg("-f lavfi -i sine=f=440:r=44100:d=20 -ac 2 -c:a flac '" + file + "'").rc, 0);
  std::atomic<bool> cancel{false};
  std::vector<double> shares;
  DecodeControl control;
  control.cancel = &cancel;
  control.progress = [&](double share) {
    shares.push_back(share);
    if (share > 0.3) cancel = true;
  };
  const DecodeResult r = DecodeToWave(file, file + ".out.wav", control);
  EXPECT_EQ(r.status, DecodeStatus::kCancelled);
  EXPECT_FALSE(std::filesystem::exists(file + ".out.wav"));
  ASSERT_GE(shares.size(), 2u);
  EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
  EXPECT_LT(shares.back(), 0.5);

  shares.clear();
  cancel = false;
  control.progress = [&](double share) { shares.push_back(share); };
  ASSERT_TRUE(DecodeToWave(file, file + ".out.wav", control).ok());
  EXPECT_EQ(shares.back(), 1.0);
}

TEST_F(DecoderTest, ReadsTitleAndPerformerTags) {
  const std::string file = Path("tagged.ogg");
  ASSERT_EQ(Ffmpeg("-i '" + Source() + "' -c:a libvorbis -metadata title='Première' -metadata artist='Ensemble' "
                   "-metadata composer='Writer' '" + file + "'")
                .rc,
            0);
  const AudioTags tags = ReadAudioTags(file);
  EXPECT_EQ(tags.title, "Première");
  EXPECT_EQ(tags.performer, "Ensemble");
  EXPECT_EQ(tags.songwriter, "Writer");
  EXPECT_EQ(ReadAudioTags(Source()).title, "");
}

TEST(CdReadyWave, OnlyCdPcmIsBurnedFromItsOwnFile) {
  TempFolder folder;
  ASSERT_EQ(Ffmpeg("-f lavfi -i sine=r=44100:d=0.2 -ac 2 -c:a pcm_s16le '" + folder / "cd.wav" + "'").rc, 0);
  ASSERT_EQ(Ffmpeg("-f lavfi -i sine=r=48000:d=0.2 -ac 2 -c:a pcm_s16le '" + folder / "dat.wav" + "'").rc, 0);
  ASSERT_EQ(Ffmpeg("-f lavfi -i sine=r=44100:d=0.2 -c:a pcm_s16le '" + folder / "mono.wav" + "'").rc, 0);
  std::filesystem::copy_file(folder / "cd.wav", folder / "cd.flac");
  EXPECT_TRUE(IsCdReadyWave(folder / "cd.wav"));
  EXPECT_FALSE(IsCdReadyWave(folder / "dat.wav"));
  EXPECT_FALSE(IsCdReadyWave(folder / "mono.wav"));
  EXPECT_FALSE(IsCdReadyWave(folder / "cd.flac"));
}

}  // namespace
