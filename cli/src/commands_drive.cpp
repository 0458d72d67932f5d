// qvr devices, info, burn, burn-image, erase, eject, load: the data engine
// on a drive from the shell. Each takes -d NAME (a drive's name, its letter
// or its device node; default: the first recorder). Progress goes to a
// terminal; the outcome is the last line; failures exit non-zero with the
// engine's error text.

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "desktop_settings.h"
#include "help_texts.h"
#include "qvr/cli/cli.h"
#include "qvr/cli/engine_errors.h"
#include "qvr/cli/interrupt_scope.h"
#include "qvr/cli/progress_line.h"
#include "qvr/data/byte_fields.h"
#include "qvr/data/digest_list.h"
#include "qvr/data/disc_burner.h"
#include "qvr/data/drive_model.h"
#include "qvr/data/drive_name_match.h"
#include "qvr/data/image_probe.h"
#include "qvr/data/media_type.h"
#include "qvr/data/sense_text.h"
#include "qvr/data/source_tree.h"
#include "qvr/data/text.h"
#include "qvr/platform/exclusive_drive.h"
#include "reproducible_build.h"
#include "volume_label.h"

namespace qvr::cli {

namespace {

using data::TDiscBurner;

// A one-shot completion the engine's worker thread signals.
struct Completion {
  // Runs the drive commands on a TDiscBurner. TakeDriveOption removes -d from the arguments, and
  // OpenDrive initialises the drives and selects one. The commands that burn, erase or verify also
  // hold the drive's node through HoldDrive for as long as their ExclusiveDrive lives. Burns,
  // verification and erasing start on the engine, whose completion callback signals a Completion;
  // Wait polls it every 250 ms, aborting on Ctrl-C and drawing progress through a ProgressLine.
  // FinishBurn and Verify turn the engine's outcome into the last line and the exit status.
  std::mutex m;
  std::condition_variable cv;
  bool done = false, failed = false;
  // Called from the engine's thread. The flag is set under the lock, so Wait cannot miss it
  // between its check and its sleep.
  void Signal(bool f) {
    std::lock_guard lock(m);
    done = true;
    failed = f;
    cv.notify_all();
  }
  // Waits, calling tick at once and every 250 ms; Ctrl-C aborts the burner.
  bool Wait(TDiscBurner& burner, const std::function<void()>& tick) {
    // tick runs without the lock held, so Signal is never blocked by a slow progress update. The
    // predicate catches a completion signalled before the wait. Returns the failure flag given to
    // Signal.
    tick();
    std::unique_lock lock(m);
    while (!cv.wait_for(lock, std::chrono::milliseconds(250), [this] { return done; })) {
      if (InterruptScope::Requested()) burner.Abort();
      lock.unlock();
      tick();
      lock.lock();
    }
    return failed;
  }
};

struct DriveOptions {
  std::string drive;  // -d NAME
  // Holds the arguments left after -d is taken out, in their order.
  std::vector<std::string> rest;
};

bool TakeDriveOption(const std::vector<std::string>& args, DriveOptions& o, std::ostream& err,
                     const std::string& command) {
  // -d or --drive may stand anywhere and the last one wins. Every other argument is passed on in
  // rest for the command's own parser.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-d" || args[i] == "--drive") {
      if (i + 1 >= args.size()) {
        err << "qvr " << command << ": -d needs a drive name, letter or device node\n";
        return false;
      }
      o.drive = args[++i];
    } else {
      o.rest.push_back(args[i]);
    }
  }
  return true;
}

int Fail(CommandContext& ctx, const std::string& command, const std::string& message) {
  ctx.err << "qvr " << command << ": " << message << "\n";
  return 1;
}

// The engine's error text, with the sense code's meaning for drive errors.
std::string ErrorText(TDiscBurner& burner) { return EngineFailureText(burner); }

void ApplyWaitScale(TDiscBurner& burner) {
  // QVR_WAIT_SCALE is used only when set and not empty; it is read with atof and handed over
  // before the devices are initialised.
  if (const char* scale = std::getenv("QVR_WAIT_SCALE"); scale && *scale) burner.SetWaitScale(std::atof(scale));
}

void ReportNoDrive(CommandContext& ctx, TDiscBurner& burner) {
  // Explains an empty drive list: each node that could not be used, then the ASPI library's error
  // if there is one.
  for (const std::string& problem : burner.AccessProblems()) ctx.err << "  " << problem << "\n";
  if (!burner.AspiError().empty()) ctx.err << "  ASPI library: " << burner.AspiError() << "\n";
}

// Initialises the drives and selects the one named (or the first recorder).
bool OpenDrive(CommandContext& ctx, const std::string& command, TDiscBurner& burner, const std::string& name) {
  ApplyWaitScale(burner);
  burner.InitializeDevices(false);
  if (burner.GetDeviceCount() == 0) {
    ctx.err << "qvr " << command << ": no drive found\n";
    ReportNoDrive(ctx, burner);
    return false;
  }
  switch (data::SelectNamedDrive(burner, name)) {
    case data::DriveSelection::Selected:
      return true;
    case data::DriveSelection::NotAnswering:
      ctx.err << "qvr " << command << ": drive " << name << " does not answer\n";
      return false;
    case data::DriveSelection::NoMatch:
      break;
  }
  // Reached only on NoMatch; an empty name means no recorder was found.
  ctx.err << "qvr " << command << ": "
          << (name.empty() ? std::string("no recorder found") : "no drive matches \"" + name + "\"") << "\n";
  return false;
}

// Holds the selected drive's node with O_EXCL for the length of a job, as the
// desktop program does: a drive another program holds, or a mounted disc, is
// refused before anything is sent, with the node or the mount point named.
bool HoldDrive(CommandContext& ctx, const std::string& command, TDiscBurner& burner,
               platform::ExclusiveDrive& hold) {
  const data::TDriveFacts facts = burner.DriveFacts();
  const data::TDriveFacts::Drive* drive = facts.Selected();
  std::string message;
  // With no selected drive, an empty node is passed. The refusal message comes from Acquire.
  if (hold.Acquire(drive ? drive->node : std::string(), &message)) return true;
  ctx.err << "qvr " << command << ": " << message << "\n";
  return false;
}

std::string Megabytes(uint64_t sectors) {
  char text[32];
  // Gives decimal megabytes of 2048-byte sectors: 1000 sectors print as "2.0".
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(sectors) * 2048 / 1e6);
  return text;
}

// Tells ProgressLine whether it writes to a terminal: true only for the process's own stderr when
// that is one.
bool OnTerminal(CommandContext& ctx) { return &ctx.err == &std::cerr && ::isatty(STDERR_FILENO); }

// Seconds since the command's progress began.
class Stopwatch {
 public:
  double operator()() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  // Set when the Stopwatch is constructed, so it counts from that moment.
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Written/total MB, speed in KB/s and X, drive and software buffer.
std::string WriteFigures(TDiscBurner& burner, uint8_t media, uint32_t total, uint64_t cacheBytes) {
  const uint32_t written = burner.GetWrittenSectors();
  const uint16_t rate = burner.GetWriteRate();
  const uint32_t driveSize = burner.GetDriveBufferSize(), driveUsed = burner.GetDriveBufferUsed();
  // Percentages are computed in 64 bits so that used × 100 cannot overflow, and a zero size shows
  // 0%: 3000 of 4096 gives 73%. The X figure divides the rate by the medium's 1X speed.
  const int drivePercent = driveSize ? static_cast<int>(uint64_t{driveUsed} * 100 / driveSize) : 0;
  const int cachePercent = cacheBytes ? static_cast<int>(uint64_t{burner.GetCacheFill()} * 100 / cacheBytes) : 0;
  char line[200];
  std::snprintf(line, sizeof line, "%s/%s MB  %u KB/s (%.1fX)  drive buffer %d%%  buffer %d%%",
                Megabytes(written).c_str(), Megabytes(total).c_str(), rate, rate / data::OneXSpeed(media),
                drivePercent, cachePercent);
  return line;
}

bool IsRewritable(uint8_t media) {
  // Lists the six media types treated as rewritable in the abort message.
  return media == data::MediaCdRw || media == data::MediaDvdRwRestricted || media == data::MediaDvdRwSequential ||
         media == data::MediaDvdPlusRw || media == data::MediaDvdRam || media == data::MediaBdRe;
}

// What Ctrl+C left on the disc, as the last line of an aborted burn.
std::string AbortedBurnText(uint8_t media, bool testWrite, uint32_t written) {
  const std::string name = data::MediaTypeName(media);
  // Checked in this order: a test write changed nothing; nothing written changed nothing; CD-RW
  // and sequential DVD-RW need erasing; other rewritable media can be written over; a write-once
  // disc has lost the space.
  if (testWrite) return "Aborted: test write, the disc was not changed";
  if (written == 0) return "Aborted before anything was written: the " + name + " was not changed";
  if (media == data::MediaCdRw || media == data::MediaDvdRwSequential)
    return "Aborted: the " + name + " holds a partial track; erase it before reuse";
  if (IsRewritable(media))
    return "Aborted: the " + name + " holds a partial image; write it again or erase it before use";
  return "Aborted: the " + name + " holds a partial track whose files are incomplete; the space it took is lost";
}

// Exit status after Ctrl+C, as shells report a process ended by SIGINT.
constexpr int kInterrupted = 130;

// finalize only changes the closing-state label; testWrite changes the wording and the aborted
// text.
struct BurnMode {
  bool testWrite = false;
  bool finalize = false;
};

// Waits for a burn started on burner; prints the outcome. 0 on success,
// kExitFilesMissing when the disc was written without some files (leftOut:
// the sources found unreadable before the burn).
int FinishBurn(CommandContext& ctx, TDiscBurner& burner, Completion& done, uint8_t media, BurnMode mode,
               const std::vector<data::SourceProblem>& leftOut = {}) {
  const uint32_t total = burner.GetImageSectors();
  // total and cacheBytes are read once, before waiting. CacheSize is in MiB, so 32 becomes
  // 33554432 bytes.
  const uint64_t cacheBytes = uint64_t{burner.CacheSize()} << 20;
  ProgressLine progress(ctx.err, OnTerminal(ctx));
  const Stopwatch clock;
  const bool failed = done.Wait(burner, [&] {
    // While the disc is closing, no sector count applies, so only the state and the time are
    // shown.
    if (burner.GetComponentStatus() == static_cast<uint16_t>(data::TComponentStatus::Closing)) {
      progress.Update(mode.finalize ? "finalizing" : "closing the session", 0, 0, clock());
      return;
    }
    progress.Update(mode.testWrite ? "test writing" : "writing", burner.GetWrittenSectors(), total, clock(),
                    WriteFigures(burner, media, total, cacheBytes));
  });
  burner.WaitIdle();
  progress.Finish();
  // Read after WaitIdle, so the list is final.
  const std::vector<data::SourceProblem> failedFiles = burner.FailedFiles();
  if (failed) {
    uint32_t code = 0;
    const std::string text = EngineFailureText(burner, &code);
    // An abort code from the engine, or a Ctrl-C request with any other failure, ends with the
    // aborted text and status 130.
    if (code == data::OperationAborted || InterruptScope::Requested()) {
      ctx.out << AbortedBurnText(media, mode.testWrite, burner.GetWrittenSectors()) << "\n";
      return kInterrupted;
    }
    // Files that failed while the disc was written leave it complete but
    // without their data; anything else is a failed burn.
    if (failedFiles.empty() || !burner.LastWriteComplete()) {
      // The files that failed, if any, are listed before the failure line.
      ListFiles(ctx.out, "not written (failed while the disc was written)", failedFiles);
      ctx.out << "Burn failed: " << text << "\n";
      return 1;
    }
  }
  ListFiles(ctx.out, "left out (cannot be read)", leftOut);
  ListFiles(ctx.out, "not written (failed while the disc was written; their sectors hold zeros)", failedFiles);
  // A burn that finished with files left out or failed still reports completion, but returns
  // kExitFilesMissing.
  const bool missing = !leftOut.empty() || !failedFiles.empty();
  const std::string without = missing ? " without the files above" : "";
  if (mode.testWrite) {
    ctx.out << "Test write complete" << without << ": the disc was not changed (" << burner.GetWrittenSectors()
            << " sectors simulated)\n";
  } else {
    ctx.out << "Burn complete" << without << ": " << burner.GetWrittenSectors() << " sectors ("
            << Megabytes(burner.GetWrittenSectors()) << " MB) written to " << data::MediaTypeName(media) << "\n";
  }
  return missing ? kExitFilesMissing : 0;
}

// ---- qvr devices ----

int Devices(CommandContext& ctx) {
  DriveOptions o;
  if (!TakeDriveOption(ctx.args, o, ctx.err, "devices")) return 2;
  TDiscBurner burner;
  ApplyWaitScale(burner);
  burner.InitializeDevices(false);
  const int count = burner.GetDeviceCount();
  const data::TDriveFacts facts = burner.DriveFacts();
  for (int i = 0; i < count; ++i) {
    // SelectDevice(i) changes the selection so IsRecorder can be asked; a drive that cannot be
    // selected is listed without [recorder]. Letters come from the facts read before the loop.
    const bool recorder = burner.SelectDevice(i) && burner.IsRecorder();
    ctx.out << facts.drives[static_cast<std::size_t>(i)].letter << ": " << burner.GetDeviceName(i)
            << (recorder ? " [recorder]" : "") << "\n";
  }
  // Unusable nodes are listed even when drives were found; only a count of zero gives status 1.
  for (const std::string& problem : burner.AccessProblems()) ctx.out << "unusable: " << problem << "\n";
  if (count == 0) {
    ctx.out << "No drive found\n";
    if (!burner.AspiError().empty()) ctx.out << "ASPI library: " << burner.AspiError() << "\n";
    return 1;
  }
  return 0;
}

// ---- qvr info ----

const char* DiscState(int status) {
  // Values 0 to 2 are named, and any other value is reported as random writable; Info keeps
  // negative values away from this call.
  switch (status) {
    case 0: return "blank";
    case 1: return "appendable";
    case 2: return "complete";
    default: return "random writable";
  }
}

std::string Speed(uint16_t kbs, uint8_t media) {
  char text[48];
  // floor rounds the X factor down: a rate 8.9 times the medium's 1X speed shows as 8X.
  std::snprintf(text, sizeof text, "%u KB/s (%.0fX)", kbs, std::floor(kbs / data::OneXSpeed(media)));
  return text;
}

int Info(CommandContext& ctx) {
  DriveOptions o;
  if (!TakeDriveOption(ctx.args, o, ctx.err, "info")) return 2;
  TDiscBurner burner;
  if (!OpenDrive(ctx, "info", burner, o.drive)) return 1;
  ctx.out << "drive: " << burner.GetDeviceName(burner.DriveFacts().selected) << "\n";
  const uint8_t media = burner.GetMediaType();
  ctx.out << "medium: " << data::MediaTypeName(media) << " (code " << int{media} << ")\n";
  // Disc state, sessions and sizes are asked for only when a medium is present.
  if (media != data::MediaNone) {
    const int status = burner.GetDiscStatus();
    ctx.out << "state: " << (status >= 0 ? DiscState(status) : "unknown") << "\n";
    ctx.out << "sessions: " << burner.GetSessionCount() << "\n";
    ctx.out << "free sectors: " << burner.GetFreeBlocks() << "\n";
    ctx.out << "total sectors: " << burner.GetDiscCapacity() << "\n";
  }
  ctx.out << "max write speed: " << Speed(burner.GetMaxWriteSpeed(), media) << "\n";
  // The speed query above read the capabilities page afresh.
  const data::TDriveFacts drive = burner.DriveFacts();
  ctx.out << "current write speed: " << Speed(drive.current_write_speed, media) << "\n";
  ctx.out << "max read speed: " << Speed(drive.max_read_speed, media) << "\n";
  ctx.out << "buffer: " << drive.buffer_kb << " KB\n";
  // Prints one line per entry of kCapabilityNames, YES or NO, taken from the facts read after the
  // speed query.
  for (const auto& [key, code] : data::kCapabilityNames)
    ctx.out << key << "=" << (drive.Can(code) ? "YES" : "NO") << "\n";
  ctx.out << "DeviceMaxWriteSpeed=" << burner.GetDefaultMaxWriteSpeed() << "\n";
  ctx.out << "DeviceMaxReadSpeed=" << burner.GetDefaultMaxReadSpeed() << "\n";
  // buffer_kb is widened to 32 bits before × 1024: 2048 prints as 2097152.
  ctx.out << "DeviceBufferSize=" << uint32_t{drive.buffer_kb} * 1024 << "\n";
  return 0;
}

// ---- qvr burn ----

const char kBurnUsage[] =
    "Usage: qvr burn [-d NAME] [--volume-id TEXT] [--finalize] [--no-joliet] [--rock|--no-rock]\n"
    "                [--import-session N|last]\n"
    "                [--speed X] [--test-write] [--verify] [--verify-sources] [--overburn] PATH...\n"
    "--verify compares the disc with digests taken while burning; --verify-sources reads the sources again.\n";

struct BurnOptions {
  std::optional<std::string> volumeId;  // none: the configured label template
  bool finalize = false, joliet = true, testWrite = false, verify = false, overburn = false;
  bool verifySources = false;
  std::optional<bool> rock;  // none: the desktop program's setting
  // Only 0 to 255 are stored, and 0 asks for the disc's last session.
  std::optional<int> importSession;  // 0 = last
  double speed = 0;
  std::vector<std::string> paths;
};

// "--" ends the options, and the usage is printed when no path is given. --verify-sources sets
// verify as well.
bool ParseBurn(const std::vector<std::string>& args, BurnOptions& o, std::ostream& err) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) {
        err << "qvr burn: " << a << " needs a value\n";
        return false;
      }
      into = args[++i];
      return true;
    };
    std::string v;
    if (a == "--volume-id") {
      if (!value(o.volumeId.emplace())) return false;
    } else if (a == "--finalize") {
      o.finalize = true;
    } else if (a == "--no-joliet") {
      o.joliet = false;
    } else if (a == "--rock" || a == "--no-rock") {
      o.rock = a == "--rock";
    } else if (a == "--test-write") {
      o.testWrite = true;
    } else if (a == "--verify") {
      o.verify = true;
    } else if (a == "--verify-sources") {
      o.verify = o.verifySources = true;
    } else if (a == "--overburn") {
      o.overburn = true;
    } else if (a == "--import-session") {
      if (!value(v)) return false;
      char* end = nullptr;
      // "last" becomes 0, the value Burn passes on for the last session. A number must be 1 to
      // 255, so a literal "0" is refused.
      const long n = v == "last" ? 0 : std::strtol(v.c_str(), &end, 10);
      if (v != "last" && (v.empty() || *end != '\0' || n < 1 || n > 255)) {
        err << "qvr burn: --import-session takes a session number from 1 to 255 or \"last\"\n";
        return false;
      }
      o.importSession = static_cast<int>(n);
    } else if (a == "--speed") {
      if (!value(v)) return false;
      char* end = nullptr;
      o.speed = std::strtod(v.c_str(), &end);
      // 0 is allowed and leaves the drive's own speed, because Burn sets a speed only above 0.
      if (v.empty() || *end != '\0' || o.speed < 0 || o.speed > 100) {
        err << "qvr burn: --speed takes a multiple of 1X from 0 (maximum) to 100\n";
        return false;
      }
    } else if (a == "--") {
      o.paths.insert(o.paths.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    } else if (!a.empty() && a[0] == '-') {
      err << "qvr burn: unknown option " << a << "\n";
      return false;
    } else {
      o.paths.push_back(a);
    }
  }
  if (o.paths.empty()) {
    err << kBurnUsage;
    return false;
  }
  return true;
}

void SetWriteSpeed(TDiscBurner& burner, double x, uint8_t media) {
  // Takes x times the medium's 1X rate, rounded down and capped at 65535 to fit uint16_t.
  const auto kbs = static_cast<uint16_t>(std::min(65535.0, std::floor(x * data::OneXSpeed(media))));
  burner.SetSpeeds(0, kbs);
}

// Runs VerifyDisc on the burner that just burned, using whatever DigestWhileWriting was set to for
// that burn. Returns 0 when every file matches, 1 when any differs, and 130 when aborted.
int Verify(CommandContext& ctx, TDiscBurner& burner) {
  Completion done;
  std::mutex m;
  std::vector<int32_t> failedFiles;
  burner.OnVerifyDone = [&](const void*, uint8_t, int32_t fileId, bool failed) {
    // A negative fileId marks the end of verification and carries the overall result. Other ids
    // are files, recorded under m when they differ.
    if (fileId < 0) return done.Signal(failed);
    if (failed) {
      std::lock_guard lock(m);
      failedFiles.push_back(fileId);
    }
  };
  uint64_t total = 0;
  for (const auto& e : burner.Tree().Files())
    if (!e->SourcePath.empty()) total += data::SectorsFor(e->Size);
  ProgressLine progress(ctx.err, OnTerminal(ctx));
  const Stopwatch clock;
  const auto start = std::chrono::steady_clock::now();
  burner.VerifyDisc(0, false);
  const bool failed =
      done.Wait(burner, [&] { progress.Update("verifying", burner.GetVerifiedSectors(), total, clock()); });
  burner.WaitIdle();
  progress.Finish();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  uint32_t code = 0;
  const std::string text = burner.GetErrorText(code);
  // An aborted verification returns 130 before the per-file list is printed.
  if (code == data::OperationAborted) {
    ctx.out << "Verification aborted: the disc was written; its files were not all compared\n";
    return kInterrupted;
  }
  char took[96];
  std::snprintf(took, sizeof took, "Verification read %u sectors in %.2f s\n", burner.GetVerifiedSectors(), seconds);
  ctx.out << took;
  for (int32_t id : failedFiles) {
    // Each id indexes Tree().Files(). The path shown is the parent directory's path plus the long
    // name, converted from UTF-16.
    const data::TFileEntry& e = *burner.Tree().Files()[static_cast<std::size_t>(id)];
    ctx.out << "verify failed: " << data::Utf16ToUtf8(burner.Tree().DirectoryPath(e.Parent) + e.LongName) << " ("
            << e.SourcePath << ")\n";
  }
  ctx.out << (failed ? "Verification failed: " + std::to_string(failedFiles.size()) + " file(s) differ"
                     : std::string("Verification passed"))
          << "\n";
  return failed ? 1 : 0;
}

// The order matters. The drive is opened and held before the medium is checked, and the burner's
// options are set before ClearAll. An imported session goes in before the new paths. The image is
// prepared before its size is compared with the free space.
int Burn(CommandContext& ctx) {
  DriveOptions d;
  if (!TakeDriveOption(ctx.args, d, ctx.err, "burn")) return 2;
  BurnOptions o;
  if (!ParseBurn(d.rest, o, ctx.err)) return 2;
  Reproducibility reproducible;
  if (std::string error; !ReadReproducibility(false, reproducible, error)) {
    ctx.err << "qvr burn: " << error << "\n";
    return 2;
  }
  TDiscBurner burner;
  if (!OpenDrive(ctx, "burn", burner, d.drive)) return 1;
  platform::ExclusiveDrive hold;
  if (!HoldDrive(ctx, "burn", burner, hold)) return 1;
  const uint8_t media = burner.GetMediaType();
  if (media == data::MediaNone) return Fail(ctx, "burn", "no disc in the drive");
  if (!burner.IsDiscWritable()) return Fail(ctx, "burn", "the " + data::MediaTypeName(media) + " cannot be written");
  burner.JolietFileSystem = o.joliet;
  burner.RockRidge = RockRidgeWanted(o.rock);
  ApplyReproducibility(reproducible, burner);
  // Digests taken while writing serve only --verify (--verify-sources reads the sources again).
  burner.DigestWhileWriting = o.verify && !o.verifySources;
  burner.FinalizeDisc = o.finalize;
  burner.TestWrite = o.testWrite;
  burner.ClearAll();
  burner.SetReplaceFile(true);
  if (o.importSession) {
    const int sessions = burner.GetSessionCount();
    if (sessions == 0) return Fail(ctx, "burn", "the disc holds no session to import");
    // A session number above the count is refused; 0 (last) passes once a session exists.
    if (*o.importSession > sessions)
      return Fail(ctx, "burn", "the disc holds " + std::to_string(sessions) + " session(s)");
    const int used = burner.ImportSession(static_cast<uint8_t>(*o.importSession));
    // A damaged file system stops the job before anything is written. Import notes are shown but
    // do not stop it.
    if (burner.LastImportOutcome() == data::ImportOutcome::Damaged)
      return Fail(ctx, "burn", "the file system of session " + std::to_string(used) +
                                   " is damaged; nothing was imported and nothing written");
    for (const std::string& note : burner.LastImportNotes()) ctx.err << "qvr burn: " << note << "\n";
    ctx.err << "imported session " << used << ": " << burner.GetFileCount() << " entries\n";
  }
  data::SourceTreeWalker walker(burner, [&ctx](const std::string& text) { ctx.err << "qvr burn: " << text << "\n"; });
  for (const std::string& p : o.paths) {
    std::string error;
    if (!walker.AddPath(p, &error)) return Fail(ctx, "burn", error);
  }
  NameVolume(burner, o.volumeId, [&ctx](const std::string& note) { ctx.err << "qvr burn: " << note << "\n"; });
  burner.PrepareImage();
  const uint32_t needed = burner.GetImageSectors(), free = burner.GetFreeBlocks();
  // Without --overburn, a compilation larger than the free sectors is refused: 360000 needed
  // against 359847 free stops here.
  if (needed > free && !o.overburn)
    return Fail(ctx, "burn", "the compilation needs " + std::to_string(needed) + " sectors, the disc has " +
                                 std::to_string(free) + " free (--overburn writes anyway)");
  if (o.speed > 0) SetWriteSpeed(burner, o.speed, media);
  Completion done;
  // Set before the burn starts, so the engine's completion cannot be missed.
  burner.OnWriteDone = [&done](const void*, uint8_t, bool failed) { done.Signal(failed); };
  const InterruptScope interrupts;
  // A burn that does not start is waited out and reported here, without FinishBurn.
  if (!burner.BurnImageTree()) {
    burner.WaitIdle();
    ctx.out << "Burn failed: " << ErrorText(burner) << "\n";
    return 1;
  }
  const int result = FinishBurn(ctx, burner, done, media, {o.testWrite, o.finalize}, walker.Unreadable());
  // Only a real write that ended with status 0 or kExitFilesMissing goes on to the label counter
  // and verification. Test writes and failures return here.
  if ((result != 0 && result != kExitFilesMissing) || o.testWrite) return result;
  // The disc is written: the next label gets the next number, as in the
  // desktop program. A counter that cannot be saved does not undo the burn.
  if (std::string error; !AdvanceLabelCounter(error))
    ctx.err << "qvr burn: the label counter was not advanced: " << error << "\n";
  if (!o.verify) return result;
  const int verified = Verify(ctx, burner);
  // A verification failure or abort replaces the burn's status; otherwise the burn's status,
  // possibly kExitFilesMissing, stands.
  return verified != 0 ? verified : result;
}

// ---- qvr burn-image ----

int BurnImage(CommandContext& ctx) {
  DriveOptions d;
  if (!TakeDriveOption(ctx.args, d, ctx.err, "burn-image")) return 2;
  std::string file;
  double speed = 0;
  bool raw = false, testWrite = false;
  auto usage = [&ctx] {
    ctx.err << "Usage: qvr burn-image [-d NAME] [--speed X] [--test-write] [--raw] FILE (qvr burn-image --help)\n";
    return 2;
  };
  for (std::size_t i = 0; i < d.rest.size(); ++i) {
    const std::string& a = d.rest[i];
    // --speed takes its value only when one follows. Otherwise it falls through, like a second
    // file or an unknown option, to the usage and status 2.
    if (a == "--speed" && i + 1 < d.rest.size()) {
      char* end = nullptr;
      speed = std::strtod(d.rest[++i].c_str(), &end);
      if (*end != '\0' || speed < 0 || speed > 100) return usage();
    } else if (a == "--raw") {
      raw = true;
    } else if (a == "--test-write") {
      testWrite = true;
    } else if (file.empty() && (a.empty() || a[0] != '-')) {
      file = a;
    } else {
      return usage();
    }
  }
  if (file.empty()) return usage();
  // Checked before the drive is touched: a WAV file or a document burned by
  // mistake would waste a write-once disc.
  const data::ImageFileKind kind = data::ProbeImageFile(file);
  if (kind == data::ImageFileKind::NotAnImage && !raw)
    return Fail(ctx, "burn-image",
                file + " is not an ISO 9660 or UDF image; burn it as it is with --raw, or use qvr burn to write it "
                       "as a file");
  TDiscBurner burner;
  if (!OpenDrive(ctx, "burn-image", burner, d.drive)) return 1;
  platform::ExclusiveDrive hold;
  if (!HoldDrive(ctx, "burn-image", burner, hold)) return 1;
  const uint8_t media = burner.GetMediaType();
  if (media == data::MediaNone) return Fail(ctx, "burn-image", "no disc in the drive");
  if (speed > 0) SetWriteSpeed(burner, speed, media);
  burner.TestWrite = testWrite;
  Completion done;
  burner.OnWriteDone = [&done](const void*, uint8_t, bool failed) { done.Signal(failed); };
  const InterruptScope interrupts;
  if (!burner.BurnImageFile(file)) {
    ctx.out << "Burn failed: " << ErrorText(burner) << "\n";
    return 1;
  }
  // Image burns pass no unreadable-source list, and finalize is false, which only affects the
  // closing-state label.
  return FinishBurn(ctx, burner, done, media, {testWrite, false});
}

// ---- qvr erase ----

int Erase(CommandContext& ctx) {
  DriveOptions d;
  if (!TakeDriveOption(ctx.args, d, ctx.err, "erase")) return 2;
  bool full = false;
  for (const std::string& a : d.rest) {
    if (a == "--full") {
      full = true;
    } else {
      ctx.err << "Usage: qvr erase [-d NAME] [--full]\n";
      return 2;
    }
  }
  TDiscBurner burner;
  if (!OpenDrive(ctx, "erase", burner, d.drive)) return 1;
  platform::ExclusiveDrive hold;
  if (!HoldDrive(ctx, "erase", burner, hold)) return 1;
  const uint8_t media = burner.GetMediaType();
  if (media == data::MediaNone) return Fail(ctx, "erase", "no disc in the drive");
  if (!burner.IsErasable()) return Fail(ctx, "erase", "the " + data::MediaTypeName(media) + " cannot be erased");
  Completion done;
  burner.OnEraseDone = [&done](const void*, uint8_t, bool failed) { done.Signal(failed); };
  ProgressLine progress(ctx.err, OnTerminal(ctx));
  const Stopwatch clock;
  // The argument is true for a quick erase, the default, and false with --full.
  burner.EraseDisc(!full);
  const bool failed = done.Wait(burner, [&] {
    const bool formatting = burner.GetComponentStatus() == static_cast<uint16_t>(data::TComponentStatus::Formatting);
    progress.Update(formatting ? "formatting" : "erasing", 0, 0, clock());
  });
  burner.WaitIdle();
  progress.Finish();
  if (failed) {
    const uint16_t sense = burner.DriveFacts().last_sense;
    ctx.out << "Erase failed: " << ErrorText(burner);
    // When no sense code was recorded, the message adds that the drive refused the erase.
    if (sense == 0) ctx.out << " (the drive refused to erase the " << data::MediaTypeName(media) << ")";
    ctx.out << "\n";
    return 1;
  }
  ctx.out << "Erase complete: " << data::MediaTypeName(media) << (full ? " fully" : " quickly") << " erased\n";
  return 0;
}

// ---- qvr eject / load ----

int Tray(CommandContext& ctx, const std::string& command, bool eject) {
  DriveOptions d;
  if (!TakeDriveOption(ctx.args, d, ctx.err, command)) return 2;
  // Takes no option but -d, and moves the tray without HoldDrive.
  if (!d.rest.empty()) {
    ctx.err << "Usage: qvr " << command << " [-d NAME]\n";
    return 2;
  }
  TDiscBurner burner;
  if (!OpenDrive(ctx, command, burner, d.drive)) return 1;
  const bool ok = eject ? burner.EjectMedium(false) : burner.LoadMedium(false);
  if (!ok) {
    ctx.out << (eject ? "Eject failed: " : "Load failed: ") << ErrorText(burner) << "\n";
    return 1;
  }
  ctx.out << (eject ? "Ejected" : "Loaded") << "\n";
  return 0;
}

// ---- qvr verify ----

const char kVerifyUsage[] = "Usage: qvr verify [-d NAME] --md5-list FILE\n";

// Checks a disc against a digest list written when its image was made; reads
// only the disc.
int VerifyList(CommandContext& ctx) {
  DriveOptions d;
  if (!TakeDriveOption(ctx.args, d, ctx.err, "verify")) return 2;
  std::string listFile;
  for (std::size_t i = 0; i < d.rest.size(); ++i) {
    if (d.rest[i] == "--help" || d.rest[i] == "-h") {
      ctx.out << kVerifyUsage;
      return 0;
    }
    if (d.rest[i] == "--md5-list" && i + 1 < d.rest.size()) {
      listFile = d.rest[++i];
    } else {
      ctx.err << kVerifyUsage;
      return 2;
    }
  }
  if (listFile.empty()) {
    ctx.err << kVerifyUsage;
    return 2;
  }
  // The list is read and parsed before any drive is opened, so a bad list fails without touching
  // the drive.
  std::ifstream in(listFile, std::ios::binary);
  if (!in) return Fail(ctx, "verify", "cannot read " + listFile);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<data::DigestLine> lines;
  std::string error;
  if (!data::ParseDigestList(text, lines, &error)) return Fail(ctx, "verify", listFile + ": " + error);

  TDiscBurner burner;
  if (!OpenDrive(ctx, "verify", burner, d.drive)) return 1;
  platform::ExclusiveDrive hold;
  if (!HoldDrive(ctx, "verify", burner, hold)) return 1;
  if (burner.GetMediaType() == data::MediaNone) return Fail(ctx, "verify", "no disc in the drive");
  // ImportSession(0) asks for the last session; a result of 0 counts as no readable session.
  if (burner.GetSessionCount() == 0 || burner.ImportSession(0) == 0)
    return Fail(ctx, "verify", "the disc holds no readable session");
  std::atomic<bool> abort{false};
  std::atomic<uint32_t> sectors{0};
  // Compares each listed file, read from the disc, with its digest, and returns one result per
  // file once all are checked.
  const std::vector<data::ListCheck> results = data::CheckDigestList(burner.Device(), burner.Tree(), lines, abort, sectors);
  std::size_t bad = 0;
  for (const data::ListCheck& r : results) {
    // Indexed by the ListResult value, so this order has to follow the enum's values.
    static const char* const kText[] = {"OK", "FAILED", "MISSING", "UNREADABLE"};
    if (r.result != data::ListResult::Ok) ++bad;
    ctx.out << r.path << ": " << kText[static_cast<int>(r.result)] << "\n";
  }
  if (bad == 0) ctx.out << "Verification passed: " << results.size() << " file(s)\n";
  else ctx.out << "Verification failed: " << bad << " of " << results.size() << " file(s)\n";
  // Any file not Ok gives status 1.
  return bad == 0 ? 0 : 1;
}

int Eject(CommandContext& ctx) { return Tray(ctx, "eject", true); }
int Load(CommandContext& ctx) { return Tray(ctx, "load", false); }

// Each Registrar holds a command's name, its one-line summary, its handler and its help text.
const Registrar kDevices({"devices", "list the optical drives (and nodes that cannot be opened)", Devices, help::kDevices});
const Registrar kInfo({"info", "the drive, its disc and its capabilities", Info, help::kInfo});
const Registrar kBurn({"burn", "burn files and folders as a data disc", Burn, help::kBurn});
const Registrar kBurnImage({"burn-image", "burn an ISO image file", BurnImage, help::kBurnImage});
const Registrar kErase({"erase", "erase a rewritable disc", Erase, help::kErase});
const Registrar kVerify({"verify", "check a disc against a list of MD5 digests", VerifyList, help::kVerify});
const Registrar kEject({"eject", "open the tray", Eject, help::kEject});
const Registrar kLoad({"load", "close the tray", Load, help::kLoad});

}  // namespace

}  // namespace qvr::cli
