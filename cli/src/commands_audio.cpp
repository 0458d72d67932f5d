// qvr audio: burns audio files as an audio CD, one track per file,
// disc-at-once by default or track-at-once with --tao. Files that are not
// already 44.1 kHz 16-bit stereo WAVE are decoded first into a temporary
// folder that is removed afterwards; playlists stand for their entries.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <ostream>
#include <unistd.h>

#include "qvr/audio/cue_burner.h"
#include "qvr/audio/cue_sheet.h"
#include "qvr/audio/decoder/audio_file_decoder.h"
#include "qvr/audio/decoder/audio_sources.h"
#include "qvr/audio/decoder/decode_batch.h"
#include "qvr/audio/decoder/temp_wave_names.h"
#include "qvr/cli/cli.h"
#include "qvr/cli/interrupt_scope.h"

namespace qvr::cli {

namespace {

// Turns the command line into an audio CD burn. ParseOptions fills Options, ExpandSources replaces
// playlists by their entries, FindDrive picks the drive, and the medium is checked.
// CheckPlayingTimes then refuses rates and lengths the disc cannot take, and only after that does
// DecodeSources write CD WAVE files into a TempAudioFolder. Each decoded track is added to the
// TCueBurner with its tags, index and pregap, and Burn starts the job. RunAudio then polls every
// 250 ms, mapping the bytes written back to a track and file through PositionOf, until OnWriteDone
// sets the shared done flag under the mutex.
constexpr const char* kUsage =
    "Usage: qvr audio [-d NAME] [--tao] [--pregap-ms N] [--finalize] [--speed X] [--aspi] [-v] FILE...\n"
    "  FILE            audio files (WAV, FLAC, MP3, Ogg, Opus, M4A, WMA, WavPack, APE, MPC, AIFF ...)\n"
    "                  or playlists (M3U, M3U8, ASX); each file becomes one track\n"
    "  -d NAME         the drive: its letter (D), its number in the drive list (0), or its id (1:0:0)\n"
    "  --tao           track-at-once instead of disc-at-once\n"
    "  --pregap-ms N   pause before every track in milliseconds (default 2000)\n"
    "  --finalize      close the disc after a track-at-once burn\n"
    "  --speed X       write speed as a multiple of 1X (176.46 kB/s); 0 or max for the fastest\n"
    "  --aspi          use the ASPI library before the drives of this machine\n"
    "  --title TEXT    the disc's title, written as CD-TEXT (disc-at-once only)\n"
    "  --performer TEXT the disc's performer, written as CD-TEXT; each track's title and\n"
    "                  performer come from the file's tags\n"
    "  -v              show the drive's diagnostic messages\n"
    "Before anything is decoded, files with a sample rate outside 8 to 768 kHz and playing\n"
    "times the disc cannot hold are refused, naming the file; a file that decodes more than a\n"
    "second short of the length its header states (cut short or damaged) stops the job before\n"
    "the disc is written.\n"
    "Example: qvr audio -d D intro.flac songs.m3u8 outro.mp3\n";

// Prefixes the command name and returns exit status 1. Every failure after option parsing uses
// this status; bad options return 2 instead.
int Fail(CommandContext& ctx, const std::string& message) {
  ctx.err << "qvr audio: " << message << "\n";
  return 1;
}

struct Options {
  std::string drive;
  bool tao = false;
  long pregap_ms = 2000;
  bool finalize = false;
  std::uint16_t speed_kbps = 0;
  bool aspi = false;
  bool verbose = false;
  std::string title;
  std::string performer;
  std::vector<std::string> files;
};

// Walks the arguments once. An option that needs a value takes the next argument through value,
// which advances i so that argument is never read as a file. Anything not starting with '-' is a
// file, kept in order. Returns false with error set on the first bad argument, or when no file is
// named at all.
bool ParseOptions(CommandContext& ctx, Options& o, std::string& error) {
  const auto& a = ctx.args;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::string& w = a[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= a.size()) return false;
      out = a[++i];
      return true;
    };
    std::string v;
    if (w == "-d") {
      if (!value(o.drive)) return error = "-d needs a drive name", false;
    } else if (w == "--tao") {
      o.tao = true;
    } else if (w == "--finalize") {
      o.finalize = true;
    } else if (w == "--aspi") {
      o.aspi = true;
    } else if (w == "--title") {
      if (!value(o.title)) return error = "--title needs a text", false;
    } else if (w == "--performer") {
      if (!value(o.performer)) return error = "--performer needs a text", false;
    } else if (w == "-v") {
      o.verbose = true;
    } else if (w == "--pregap-ms") {
      char* end = nullptr;
      // strtol must consume the whole text, and the result must lie in 0 to 60000; "1500ms" stops
      // at 'm' and is refused.
      if (!value(v) || (o.pregap_ms = std::strtol(v.c_str(), &end, 10), *end != '\0') || o.pregap_ms < 0 ||
          o.pregap_ms > 60000) {
        return error = "--pregap-ms needs milliseconds from 0 to 60000", false;
      }
    } else if (w == "--speed") {
      if (!value(v)) return error = "--speed needs a factor", false;
      // A trailing x or X is dropped and max becomes 0, so "8x", "8X" and "8" are the same, and
      // "max" asks for the fastest speed.
      if (!v.empty() && (v.back() == 'x' || v.back() == 'X')) v.pop_back();
      if (v == "max") v = "0";
      char* end = nullptr;
      double factor = std::strtod(v.c_str(), &end);
      if (v.empty() || *end != '\0' || factor < 0 || factor > 100) return error = "bad speed \"" + a[i] + "\"", false;
      // Converts the factor to kB/s at 176.46 per 1X and rounds it: 8 gives 1411.68, stored as
      // 1412. The limit of 100 keeps the result, 17646, within uint16_t.
      o.speed_kbps = static_cast<std::uint16_t>(std::lround(factor * 176.46));
    } else if (!w.empty() && w[0] == '-') {
      return error = "unknown option \"" + w + "\"", false;
    } else {
      o.files.push_back(w);
    }
  }
  if (o.files.empty()) return error = "no audio files given", false;
  return true;
}

// The drive named by the user, or the first one.
std::string FindDrive(const std::vector<std::string>& devices, const std::string& name) {
  // No devices gives an empty id, which RunAudio reports as no drive found. An empty name takes
  // the first line.
  if (devices.empty()) return {};
  if (name.empty()) return devices.front();
  std::string letter = name;
  // "D:" and "D" name the same drive. Only a one-character name is compared with the character
  // after a line's first comma, case-insensitively. Digits are left out there, so "0" falls
  // through to the index below.
  if (letter.size() == 2 && letter[1] == ':') letter.pop_back();
  for (const std::string& line : devices) {
    const std::size_t comma = line.find(',');
    if (letter.size() == 1 && comma != std::string::npos && comma + 1 < line.size() &&
        std::toupper(static_cast<unsigned char>(line[comma + 1])) ==
            std::toupper(static_cast<unsigned char>(letter[0])) &&
        !(letter[0] >= '0' && letter[0] <= '9')) {
      return line;
    }
    // Otherwise the name must be the whole text before a line's first comma, so "1:0:0" matches a
    // line starting "1:0:0," but not one starting "1:0:0:2,".
    if (line.rfind(name + ",", 0) == 0) return line;
  }
  // Only when no line matched by letter or prefix is the name read as a zero-based index. "1" with
  // three devices picks the second line; "7" or "1a" gives an empty id.
  char* end = nullptr;
  const long index = std::strtol(name.c_str(), &end, 10);
  if (*end == '\0' && index >= 0 && static_cast<std::size_t>(index) < devices.size()) return devices[index];
  return {};
}

// Which track and file a stream position lies in.
struct Position {
  // Counts from 1. PositionOf leaves it one past the last track for an offset beyond the queue,
  // and RunAudio clamps that.
  int track = 1;
  std::string file;
};

// Walks the read queue, adding each entry's count until it reaches the entry holding offset. The
// file is the last named entry reached, and each end_of_track entry passed moves to the next
// track. With counts 100 (file a, end of track) and 50 (file b, end of track), offset 120 passes
// the first entry and stops in the second: track 2, file b.
Position PositionOf(const audio::BurnPlan& plan, std::uint64_t offset) {
  Position p;
  std::uint64_t at = 0;
  for (const audio::ReadEntry& e : plan.read_queue) {
    if (!e.file_name.empty()) p.file = e.file_name;
    if (offset < at + e.count) break;
    at += e.count;
    if (e.end_of_track) ++p.track;
  }
  return p;
}

// A private folder for the decoded tracks under $TMPDIR; removed with the
// files the decoder made in it, whatever way the command ends.
class TempAudioFolder {
 public:
  // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the six X characters and creates
  // the folder. On failure path_ stays empty: RunAudio reports it with errno, and the destructor
  // does nothing.
  TempAudioFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qvr-audio-XXXXXX";
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  // The decoder's temporary WAVE files go first, because rmdir only removes an empty folder.
  ~TempAudioFolder() {
    if (path_.empty()) return;
    audio::decoder::RemoveTempWaves(path_);
    ::rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string BaseName(const std::string& path) {
  // Gives the last path component without its last extension: "/music/a.b.flac" gives "a.b". A
  // leading dot is kept, so ".flac" stays whole. With no slash, npos + 1 wraps to 0 and the whole
  // name is used.
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// The file the user named for a track's WAVE file.
const std::string& SourceOf(const audio::decoder::BatchOutcome& decoded, const std::string& wave) {
  // Matches the WAVE path against each decoded track. A name with no match, including the empty
  // name PositionOf gives before any named entry, is shown as it is.
  for (const audio::decoder::BatchTrack& t : decoded.tracks) {
    if (t.wave == wave) return t.source;
  }
  return wave;
}

// Truncates to whole seconds: 4798.6 gives "79:58" and 65.9 gives "1:05".
std::string MinutesText(double seconds) {
  const auto whole = static_cast<long>(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

// The playing times against the disc, before anything is decoded: a file
// whose rate or length no CD track can take, or a compilation longer than
// the disc, is named. "" when they fit; maxTrack receives the longest track
// the disc can take.
std::string CheckPlayingTimes(audio::TCueBurner& burner, const std::vector<std::string>& files, long pregapMs,
                              double& maxTrack) {
  // Starts from the largest lead-out. It narrows to the disc's own limit when the drive reports
  // disc information and that limit is not zero.
  std::uint64_t limit = audio::kMaxLeadOutFrames;
  if (burner.ReadDiscInformation()) {
    const auto info = burner.LastDiscInformation();
    if (const std::uint64_t disc = audio::LeadOutLimitFrames(info.data(), info.size()); disc != 0)
      limit = std::min(limit, disc);
  }
  // The first track's pause of two seconds is part of every disc.
  const double capacity = static_cast<double>(limit) / 75.0 - 2.0;
  // Capacity is the frames divided by 75 per second, less those two seconds: a limit of 360000
  // frames gives 4798 s. No track may be longer than this or kMaxCdSeconds, whichever is smaller,
  // and the same bound is later given to the decoder.
  maxTrack = std::min(capacity, audio::decoder::kMaxCdSeconds);
  double total = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    double seconds = -1;
    // The first file with a problem ends the check with that file's message; nothing has been
    // decoded yet.
    if (std::string problem = audio::decoder::TrackSourceProblem(files[i], maxTrack, &seconds); !problem.empty())
      return problem;
    // A negative length counts as 0, and every file but the first adds the pause: three 300 s
    // files with 2000 ms pauses total 904 s.
    total += std::max(seconds, 0.0) + (i == 0 ? 0.0 : static_cast<double>(pregapMs) / 1000.0);
  }
  if (total > capacity)
    return "the files play for " + MinutesText(total) + " with their pauses, more than the " + MinutesText(capacity) +
           " this disc holds; nothing was decoded or written";
  return {};
}

// Decodes the sources that are not CD WAVE files yet, with a progress line
// every 5 per cent; Ctrl-C stops it. Empty `error` and the tracks on success.
audio::decoder::BatchOutcome DecodeSources(CommandContext& ctx, const std::vector<std::string>& files,
                                           const std::string& folder, double maxTrack) {
  // cancel is how Ctrl-C reaches the decoder. DecodeBatch gets its address, and the progress
  // callback sets it when an interrupt is requested.
  std::atomic<bool> cancel{false};
  // Holds each file's progress through its own decode, from 0 to 1; the percentage shown is their
  // mean.
  std::vector<double> shares(files.size(), 0.0);
  int shown = -1;
  audio::decoder::BatchControl control;
  control.cancel = &cancel;
  control.max_seconds = maxTrack;
  control.progress = [&](std::size_t index, double share) {
    if (InterruptScope::Requested()) cancel = true;
    shares[index] = share;
    double sum = 0;
    for (double s : shares) sum += s;
    // With four files at shares 1, 0.5, 0 and 0, the sum is 1.5, giving 37%. A line is printed
    // when the percentage enters a new 5% band. shown starts at -1, and -1 / 5 is 0 in integer
    // division, so the first line comes at 5%.
    const int percent = static_cast<int>(sum * 100 / static_cast<double>(files.size()));
    if (percent / 5 != shown / 5) {
      shown = percent;
      ctx.out << "decoding " << percent << "%\n" << std::flush;
    }
  };
  control.done = [&](std::size_t, const audio::decoder::BatchTrack& track) {
    // Files used as they were are not reported; decoded ones are named by their base name.
    if (!track.used_as_is) ctx.out << "\"" << BaseName(track.source) << "\" converted\n";
  };
  audio::decoder::BatchOutcome outcome = audio::decoder::DecodeBatch(files, folder, control);
  // A cancelled batch gets its own message in place of any error the batch set.
  if (outcome.cancelled) outcome.error = "decoding aborted; nothing was written";
  return outcome;
}

// Exit status is 0 on help or success, 2 for bad options (printed with the usage) and 1 for every
// other failure. Every check that needs only the drive runs before decoding, and decoding finishes
// before anything is written.
int RunAudio(CommandContext& ctx) {
  if (!ctx.args.empty() && (ctx.args[0] == "--help" || ctx.args[0] == "-h")) {
    ctx.out << kUsage;
    return 0;
  }
  Options o;
  std::string error;
  if (!ParseOptions(ctx, o, error)) {
    ctx.err << "qvr audio: " << error << "\n" << kUsage;
    return 2;
  }

  const audio::decoder::SourceList sources = audio::decoder::ExpandSources(o.files);
  // Refused playlist entries are reported but do not stop the job.
  for (const std::string& line : sources.refused) ctx.err << "qvr audio: " << line << "\n";
  if (!sources.ok) return Fail(ctx, sources.error);
  if (sources.files.empty()) return Fail(ctx, "the playlists name no audio files");

  audio::TCueBurner burner;
  // mutex keeps writes to ctx.err from the engine's callbacks apart from the progress lines. It
  // also guards done and job_error, which OnWriteDone sets and the polling loop reads.
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  std::string job_error;
  burner.OnDebugMessage = [&](audio::TSCSIDevice&, const std::string& message, std::uint8_t type) {
    // Disc state always; everything else when asked.
    if (type == 4 || o.verbose) {
      std::lock_guard lock(mutex);
      ctx.err << message << "\n";
    }
  };
  burner.OnWriteDone = [&](audio::TCueBurner&, const std::string& text) {
    std::lock_guard lock(mutex);
    // An empty text means the job succeeded; anything else becomes the failure message after the
    // loop.
    job_error = text;
    done = true;
    done_cv.notify_all();
  };

  if (!burner.InitializeASPI(!o.aspi, {})) {
    std::string why = "no drive and no ASPI library";
    // The failure lists each drive problem and the ASPI library's error, so a missing drive can be
    // told from one that cannot be opened.
    for (const std::string& problem : burner.layer().DriveProblems()) why += "\n  " + problem;
    if (std::string lib = burner.layer().LibraryError(); !lib.empty()) why += "\n  " + lib;
    return Fail(ctx, why);
  }
  const std::string id = FindDrive(burner.Devices(), o.drive);
  if (id.empty()) {
    std::string why = o.drive.empty() ? "no drive found" : "no drive \"" + o.drive + "\"";
    // Every device line is listed, so the user sees the names FindDrive accepts.
    for (const std::string& line : burner.Devices()) why += "\n  " + line;
    for (const std::string& problem : burner.layer().DriveProblems()) why += "\n  " + problem;
    return Fail(ctx, why);
  }
  burner.SelectDevice(id);
  if (!burner.HasDevice()) return Fail(ctx, "cannot use the drive " + id);

  const std::uint8_t medium = burner.GetMediumType();
  // Only CD-R and CD-RW take audio; any other medium code ends the job here.
  if (medium != audio::kMediumCdR && medium != audio::kMediumCdRw) {
    // The medium is checked before anything is decoded.
    if (!burner.TestUnitReady() && burner.LastOutcome().asc() == 0x3A) return Fail(ctx, "no disc in the drive " + id);
    return Fail(ctx, std::string("the disc is ") + audio::MediumTypeNames[medium & 0x0F] +
                         "; audio needs a CD-R or CD-RW");
  }

  double maxTrack = audio::decoder::kMaxCdSeconds;
  if (std::string problem = CheckPlayingTimes(burner, sources.files, o.pregap_ms, maxTrack); !problem.empty())
    return Fail(ctx, problem);

  // interrupts is declared before temp, so the folder is removed first when RunAudio returns. From
  // here on, InterruptScope::Requested reports Ctrl-C to the decode and burn loops.
  const InterruptScope interrupts;
  const TempAudioFolder temp;
  if (temp.path().empty()) return Fail(ctx, std::string("cannot create a temporary folder: ") + std::strerror(errno));
  const audio::decoder::BatchOutcome decoded = DecodeSources(ctx, sources.files, temp.path(), maxTrack);
  if (!decoded.ok) return Fail(ctx, decoded.error);

  burner.ClearCompilation();
  // Converts milliseconds to CD frames at 75 per second, truncated: 2000 ms gives 150 frames and
  // 500 ms gives 37.
  const auto pregap = static_cast<std::uint32_t>(o.pregap_ms * 75 / 1000);
  std::uint64_t audio_bytes = 0;
  // Builds one track per WAVE file, in decode order: the file, then its track, index 0 at 0:0:0
  // and its pregap. TrackTexts gets one title and performer pair per track, in the same order.
  for (const audio::decoder::BatchTrack& track : decoded.tracks) {
    if (!burner.AddFile(track.wave, audio::kFileWave)) return Fail(ctx, burner.Compilation().last_error());
    const audio::decoder::AudioTags tags = audio::decoder::ReadAudioTags(track.source);
    burner.TrackTexts.push_back({tags.title, tags.performer});
    // Adds the WAVE data size of the file just added; the sum gives the playing time in the final
    // line.
    audio_bytes += burner.Compilation().files().back().data_bytes;
    burner.AddTrack(audio::TTrackType::ttAudio);
    burner.AddIndex(0, 0, 0);
    burner.SetPregap(pregap);
  }
  burner.CDTitle = o.title;
  burner.CDPerformer = o.performer;
  // Used only to warn that track-at-once leaves out the CD-TEXT that was given.
  audio::CdText text{o.title, o.performer, {}, burner.TrackTexts};
  if (o.tao && !text.Empty()) ctx.out << "CD-TEXT is written only disc-at-once: this disc gets none\n";
  burner.SetCacheSize(8ull << 20);
  burner.WriteMethod = o.tao ? audio::TWriteMethod::wmTAO : audio::TWriteMethod::wmDAO;
  burner.FinalizeDisc = o.finalize;
  burner.SetReadSpeed(0);
  burner.SetWriteSpeed(o.speed_kbps);

  const std::size_t tracks = decoded.tracks.size();
  // The device line runs vendor, product and revision together; the drive's
  // description keeps them apart.
  const std::size_t letter_end = id.find(": ");
  // When the id contains ": ", keeps the id through the colon and appends the drive's description;
  // otherwise the id is shown whole.
  const std::string drive = letter_end == std::string::npos ? id : id.substr(0, letter_end + 1) + " " + burner.Description();
  ctx.out << "Writing " << tracks << " track" << (tracks == 1 ? "" : "s") << " to " << drive
          << (o.tao ? " track-at-once" : " disc-at-once") << "\n";
  if (!burner.Burn()) {
    std::string text = burner.LastError();
    return Fail(ctx, text.empty() ? "the burn did not start" : text);
  }

  const std::uint64_t total = burner.TotalBytes();
  // In track-at-once, the first kLeadSilenceBytes written are taken off before the count is mapped
  // to the read queue. Below that amount, the position is the queue's start.
  const std::uint64_t lead = o.tao ? audio::kLeadSilenceBytes : 0;
  int shown_track = 0, shown_tenth = -1;
  for (;;) {
    {
      std::unique_lock lock(mutex);
      // Waits up to 250 ms under the lock. The predicate catches a done flag set before the wait
      // began, and the lock is released before the engine is polled.
      if (done_cv.wait_for(lock, std::chrono::milliseconds(250), [&] { return done; })) break;
    }
    // The loop keeps waiting after Abort until done is set.
    if (InterruptScope::Requested()) burner.Abort();
    const std::uint64_t written = burner.BytesWritten();
    const Position p = PositionOf(burner.Plan(), written > lead ? written - lead : 0);
    // Tracks progress in tenths: 250 of 1000 bytes is tenth 2, shown as 25%. A line is printed
    // when the tenth or the track changes, and a zero total shows 0.
    const int tenth = total ? static_cast<int>(written * 10 / total) : 0;
    if (p.track != shown_track || tenth != shown_tenth) {
      std::lock_guard lock(mutex);
      // min keeps the one-past-the-end track that PositionOf can give within the track count.
      ctx.out << "track " << std::min<std::size_t>(p.track, tracks) << "/" << tracks << " "
              << SourceOf(decoded, p.file) << " " << (total ? written * 100 / total : 0) << "%\n";
      shown_track = p.track;
      shown_tenth = tenth;
    }
  }
  // Waits for the engine's job to end after the callback, before job_error is read and the burner
  // is destroyed.
  burner.WaitForJob();
  if (!job_error.empty()) return Fail(ctx, job_error);
  // The playing time is the tracks' own, without pauses and lead-in.
  char seconds[32];
  // 176400 bytes per second is 44.1 kHz 16-bit stereo: 52920000 bytes print as 300.0 s.
  std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(audio_bytes) / 176400.0);
  ctx.out << "Done: " << tracks << " track" << (tracks == 1 ? "" : "s") << ", " << seconds << " s of audio\n";
  return 0;
}

// Registers the handler under the command name "audio" with its one-line summary.
const Registrar kAudio{{"audio", "burn WAV files as an audio CD", RunAudio}};

}  // namespace

}  // namespace qvr::cli
