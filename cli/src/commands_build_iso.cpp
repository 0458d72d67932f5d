// qvr build-iso: builds an ISO image from files and folders, as the
// compilation would hand them to the data engine.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qvr/cli/cli.h"
#include "qvr/cli/engine_errors.h"
#include "qvr/cli/interrupt_scope.h"
#include "qvr/data/digest_list.h"
#include "qvr/data/disc_burner.h"
#include "qvr/data/source_tree.h"
#include "qvr/data/text.h"
#include "desktop_settings.h"
#include "help_texts.h"
#include "reproducible_build.h"
#include "volume_label.h"

namespace qvr::cli {

namespace {

using data::TDiscBurner;
using data::TDirEntry;


// Builds an ISO 9660 image file from paths, with no drive involved. ParseOptions fills Options,
// and the TDiscBurner is given the file systems, reproducibility and cache size. SourceTreeWalker
// then adds the paths and NameVolume sets the label. PrepareImage lays out the image and
// SaveImageFile writes it on the engine's thread, while BuildIso polls every 250 ms for Ctrl-C and
// progress until OnWriteDone sets done under the mutex. When --md5-list is given, the digests
// taken while writing are saved afterwards by WriteDigestList.
struct Options {
  std::string output;
  std::optional<std::string> volumeId;  // none: the configured label template
  bool joliet = true, iso1999 = false, udf = false, reproducible = false, quiet = false;
  std::optional<bool> rock;  // none: the desktop program's setting
  std::string boot;
  std::string md5List;
  uint32_t cacheMiB = 32;
  std::vector<std::string> paths;
};

const char kUsage[] =
    "Usage: qvr build-iso -o FILE [--volume-id TEXT] [--no-joliet] [--iso9660-1999] [--udf]\n"
    "                     [--rock|--no-rock] [--reproducible] [--md5-list FILE] [--boot FILE] [--cache-mb N]\n"
    "                     [--quiet] PATH...\n"
    "With SOURCE_DATE_EPOCH set (or --reproducible) the same files give the same image bytes.\n";

// Options that take a value use the next argument. "--" makes every later argument a path, and a
// lone "-" is a path too. Without -o or without any path, the usage is printed and parsing fails,
// giving exit status 2.
bool ParseOptions(const std::vector<std::string>& args, Options& o, std::ostream& err) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) {
        err << "qvr build-iso: " << a << " needs a value\n";
        return false;
      }
      into = args[++i];
      return true;
    };
    if (a == "-o" || a == "--output") {
      if (!value(o.output)) return false;
    } else if (a == "--volume-id") {
      if (!value(o.volumeId.emplace())) return false;
    } else if (a == "--boot") {
      if (!value(o.boot)) return false;
    } else if (a == "--md5-list") {
      if (!value(o.md5List)) return false;
    } else if (a == "--cache-mb") {
      std::string n;
      if (!value(n)) return false;
      char* end = nullptr;
      const unsigned long mib = std::strtoul(n.c_str(), &end, 10);
      // The whole text must be a number from 1 to 625; "0", "32M" and "" are refused.
      if (n.empty() || *end != '\0' || mib == 0 || mib > 625) {
        err << "qvr build-iso: --cache-mb takes a number from 1 to 625\n";
        return false;
      }
      o.cacheMiB = static_cast<uint32_t>(mib);
    } else if (a == "--no-joliet") {
      o.joliet = false;
    } else if (a == "--iso9660-1999") {
      o.iso1999 = true;
    } else if (a == "--udf") {
      o.udf = true;
    } else if (a == "--rock" || a == "--no-rock") {
      // Sets rock either way; leaving it unset defers to the desktop program's setting.
      o.rock = a == "--rock";
    } else if (a == "--reproducible") {
      o.reproducible = true;
    } else if (a == "--quiet" || a == "-q") {
      o.quiet = true;
    } else if (a == "--") {
      o.paths.insert(o.paths.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      err << "qvr build-iso: unknown option " << a << "\n";
      return false;
    } else {
      o.paths.push_back(a);
    }
  }
  if (o.output.empty() || o.paths.empty()) {
    err << kUsage;
    return false;
  }
  return true;
}

// Draws a 30-character bar with the percentage, the rate in decimal MB/s and the time left at that
// rate. 5000 of 10000 sectors after 10 s gives 50%, 15 '#', 10.24 MB at 1.0 MB/s and 0:10 left.
// The carriage return redraws the same line.
void ShowProgress(std::ostream& err, uint32_t written, uint32_t total, double seconds) {
  const double fraction = total ? static_cast<double>(written) / total : 0;
  const double mb = written * 2048.0 / 1e6;
  const double rate = seconds > 0 ? mb / seconds : 0;
  const double left = rate > 0 ? (total - written) * 2048.0 / 1e6 / rate : 0;
  const int bar = static_cast<int>(fraction * 30);
  char line[160];
  std::snprintf(line, sizeof line, "\r[%-30s] %3d%%  %7.1f MB/s  %d:%02d left ", std::string(bar, '#').c_str(),
                static_cast<int>(fraction * 100), rate, static_cast<int>(left) / 60, static_cast<int>(left) % 60);
  err << line << std::flush;
}

// Writes the digests taken while the image was written, in md5sum format,
// through a side file renamed over the target (an old list is never left half
// overwritten).
bool WriteDigestList(TDiscBurner& burner, const std::string& file, std::string& error) {
  std::vector<data::DigestLine> lines;
  // TreeDigests needs a digest for every file, so DigestWhileWriting must be set before the image
  // is written.
  if (!data::TreeDigests(burner.Tree(), lines)) {
    error = "a file has no digest";
    return false;
  }
  const std::string text = data::FormatDigestList(lines);
  const std::string side = file + ".part";
  {
    // The stream is closed at the end of this block, before the rename.
    std::ofstream out(side, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      std::remove(side.c_str());
      error = "cannot write " + file;
      return false;
    }
  }
  // rename replaces the target in one step. On any failure the side file is removed, so no .part
  // file is left behind.
  if (std::rename(side.c_str(), file.c_str()) != 0) {
    std::remove(side.c_str());
    error = "cannot write " + file;
    return false;
  }
  return true;
}

int BuildIso(CommandContext& ctx) {
  Options o;
  // Exit status is 2 for option or reproducibility errors, 1 for a failed build, kExitFilesMissing
  // when files were left out, and 0 otherwise.
  if (!ParseOptions(ctx.args, o, ctx.err)) return 2;
  Reproducibility reproducible;
  if (std::string error; !ReadReproducibility(o.reproducible, reproducible, error)) {
    ctx.err << "qvr build-iso: " << error << "\n";
    return 2;
  }

  TDiscBurner burner;
  burner.JolietFileSystem = o.joliet;
  burner.ISO9660v1999FS = o.iso1999;
  burner.UDFBridge = o.udf;
  burner.RockRidge = RockRidgeWanted(o.rock);
  ApplyReproducibility(reproducible, burner);
  burner.DigestWhileWriting = !o.md5List.empty();
  burner.SetCacheSize(o.cacheMiB);
  // The tree is cleared after the settings are made and before the boot image and sources go in.
  burner.ClearAll();
  if (!o.boot.empty()) {
    burner.SetBootImage(o.boot);
    // A boot image path that reads back different from the one given means the burner refused the
    // file.
    if (burner.BootImage() != o.boot) {
      ctx.err << "qvr build-iso: boot image " << o.boot
              << " must be a file of 2048, 1228800, 1474560 or 2949120 bytes\n";
      return 1;
    }
  }
  data::SourceTreeWalker walker(burner, [&](const std::string& text) {
    if (!o.quiet) ctx.err << "qvr build-iso: " << text << "\n";
  });
  walker.Exclude(o.output);  // a second build into a source folder must not take in the first image
  for (const std::string& p : o.paths) {
    std::string error;
    if (!walker.AddPath(p, &error)) {
      ctx.err << "qvr build-iso: " << error << "\n";
      return 1;
    }
  }

  NameVolume(burner, o.volumeId, [&](const std::string& note) {
    if (!o.quiet) ctx.err << "qvr build-iso: " << note << "\n";
  });
  // Lays out the image once every entry and the volume name are in; SaveImageFile writes that
  // layout.
  burner.PrepareImage();
  std::mutex m;
  std::condition_variable cv;
  bool done = false, failed = false;
  // Runs on the engine's thread when writing ends; writeFailed reports whether it went wrong.
  burner.OnWriteDone = [&](const void*, uint8_t, bool writeFailed) {
    std::lock_guard lock(m);
    done = true;
    failed = writeFailed;
    cv.notify_all();
  };
  const InterruptScope interrupts;
  const auto start = std::chrono::steady_clock::now();
  // The progress bar is drawn only when errors go to the process's own stderr, that stream is a
  // terminal, and --quiet is not given.
  const bool progress = !o.quiet && &ctx.err == &std::cerr && ::isatty(STDERR_FILENO);
  if (!burner.SaveImageFile(o.output)) {
    ctx.err << "qvr build-iso: " << EngineFailureText(burner) << "\n";
    return 1;
  }
  {
    std::unique_lock lock(m);
    // The predicate catches a completion signalled before the wait. ShowProgress runs with the
    // lock held, so OnWriteDone waits until it finishes.
    while (!cv.wait_for(lock, std::chrono::milliseconds(250), [&] { return done; })) {
      if (InterruptScope::Requested()) burner.Abort();
      if (progress)
        ShowProgress(ctx.err, burner.GetWrittenSectors(), burner.GetImageSectors(),
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  // Waits until the engine is idle before its error text, tree or counts are read.
  burner.WaitIdle();
  if (progress) ctx.err << "\n";
  if (failed) {
    ctx.err << "qvr build-iso: " << EngineFailureText(burner) << "\n";
    return 1;
  }
  if (!o.md5List.empty()) {
    std::string error;
    if (!WriteDigestList(burner, o.md5List, error)) {
      ctx.err << "qvr build-iso: the image is written, but not the digest list: " << error << "\n";
      return 1;
    }
  }
  if (!o.quiet) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The speed is taken over the whole run. At least 1 ms of time is assumed, so an instant build
    // does not divide by zero.
    ctx.out << "Wrote " << o.output << ": " << burner.GetImageSectors() << " sectors, " << burner.GetFileCount()
            << " entries, " << (burner.GetImageSectors() * 2048.0 / 1e6) / std::max(seconds, 1e-3)
            << " MB/s\n";
  }
  // Named even with --quiet: the image is not what was asked for.
  if (!walker.Unreadable().empty()) {
    ctx.err << "qvr build-iso: ";
    ListFiles(ctx.err, "left out of the image (cannot be read)", walker.Unreadable());
    // The image exists, but status 0 is withheld; each unreadable file is listed just above.
    return kExitFilesMissing;
  }
  return 0;
}

const Registrar kBuildIso({"build-iso", "build an ISO 9660/Joliet image from files and folders", BuildIso, help::kBuildIso});

}  // namespace

}  // namespace qvr::cli
