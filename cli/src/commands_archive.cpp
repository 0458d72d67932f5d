// qvr plan-set, burn-set, verify-set, find-in-sets: archive sets from the
// shell. A set packs files onto several discs that each carry a manifest and
// a SHA-256 list at their root; the catalogue in the program folder keeps
// every set, disc, file and verification.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qvr/archive/catalogue.h"
#include "qvr/archive/disc_check.h"
#include "qvr/archive/disc_image.h"
#include "qvr/archive/manifest.h"
#include "qvr/archive/set_burner.h"
#include "qvr/archive/set_plan.h"
#include "qvr/archive/set_sources.h"
#include "qvr/archive/set_tasks.h"
#include "qvr/cli/cli.h"
#include "qvr/cli/interrupt_scope.h"
#include "qvr/platform/program_folder.h"

namespace qvr::cli {

namespace {

using namespace qvr::archive;

// Exit status for an interrupted run, the shell's value for a process ended by Ctrl-C (128 + 2).
constexpr int kInterrupted = 130;

const char kPlanHelp[] =
    "Usage: qvr plan-set --medium MEDIUM [--name NAME] [--split] [--check] [-d DRIVE] PATH...\n"
    "Plans an archive set: packs the files below PATH... whole onto discs of the\n"
    "medium (each disc holds the folders of its files and reads alone) and prints\n"
    "one line per disc, \"disc N: BYTES bytes, FILES files\". The free space of each\n"
    "disc goes to standard error.\n"
    "Options:\n"
    "  --medium MEDIUM   cd-r, dvd+r, dvd-r, dvd+r-dl, bd-r (25 GB), bd-r50, bd-r100,\n"
    "                    a size (4700M, 2G, 300000s for sectors), or \"disc\": the\n"
    "                    free space of the blank disc in the drive (-d)\n"
    "  --name NAME       the set's name, as burn-set will write it on every disc\n"
    "  --split           cut a file larger than a disc into numbered parts\n"
    "                    (NAME.part001, ...) that join again with cat\n"
    "  --check           lay every disc out as its image and confirm it fits\n"
    "Exit status: 0; 2 when a file is larger than a disc and --split was not given\n"
    "(or the command line is wrong); 1 when a path cannot be read.\n"
    "Example:\n"
    "  qvr plan-set --medium bd-r ~/Photos ~/Recordings\n";

const char kBurnHelp[] =
    "Usage: qvr burn-set --name NAME --medium MEDIUM [-d DRIVE]... [OPTIONS] PATH...\n"
    "       qvr burn-set --name NAME --resume [-d DRIVE]...\n"
    "       qvr burn-set --name NAME --disc N [-d DRIVE]...\n"
    "Plans the set, records it in the catalogue and burns its discs: with one\n"
    "drive one after the other (insert the next blank disc when asked), with\n"
    "several drives (-d more than once) on all of them at once. Every disc is\n"
    "read back and checked against its SHA-256 list before it counts.\n"
    "Options:\n"
    "  -d, --drive DRIVE a drive (letter, device node or part of its name); repeat\n"
    "                    for several; default: the first recorder\n"
    "  --medium MEDIUM   as for qvr plan-set\n"
    "  --split           cut files larger than a disc into parts\n"
    "  --resume          continue the set at the first disc not written and verified\n"
    "  --disc N          burn disc N of the set again (alone)\n"
    "  --wait SECONDS    give up when no blank disc arrives within this time\n"
    "                    (default: wait until interrupted)\n"
    "  --no-eject        leave each finished disc in its drive\n"
    "Exit status: 0 when every disc was written and verified; 1 when one was\n"
    "not; 2 for a wrong command line or a file larger than a disc; 130 when\n"
    "interrupted (--resume continues).\n"
    "Example:\n"
    "  qvr burn-set --name Photos-2026 --medium bd-r -d D -d E ~/Photos\n";

const char kVerifyHelp[] =
    "Usage: qvr verify-set [-d DRIVE]\n"
    "Recognises the disc of an archive set in the drive by its manifest, reads\n"
    "every file it lists once, compares each SHA-256 digest, records the outcome\n"
    "in the catalogue and names the files that no longer read back.\n"
    "Exit status: 0 when every file matches; 1 when one does not, or the disc is\n"
    "not a disc of an archive set.\n"
    "Example:\n"
    "  qvr verify-set -d D\n";

const char kFindHelp[] =
    "Usage: qvr find-in-sets PATTERN\n"
    "Prints SET<TAB>DISC<TAB>PATH for every catalogued file whose path contains\n"
    "PATTERN (any case), or, when PATTERN holds * ? or [, whose path or name\n"
    "matches it as a shell pattern.\n"
    "Exit status: 0 when a file was found, 1 when none was.\n"
    "Example:\n"
    "  qvr find-in-sets 'IMG_2041*'\n";

std::string CatalogueFile() { return platform::ProgramFolder() + kCatalogueName; }

// Always returns 2, so a caller can return it as the exit status; ParseSetOptions pairs it with
// false through the comma operator.
int Usage(CommandContext& ctx, const std::string& command, const std::string& message) {
  ctx.err << "qvr " << command << ": " << message << " (qvr " << command << " --help)\n";
  return 2;
}

// Gives -1 when QVR_WAIT_SCALE is unset or empty. Otherwise atof parses it, so text that is not a
// number gives 0.
double WaitScale() {
  const char* scale = std::getenv("QVR_WAIT_SCALE");
  return scale && *scale ? std::atof(scale) : -1;
}

// A disc of 0 means no --disc was given, and a wait of -1 means no time limit.
struct SetOptions {
  std::string name, medium;
  std::vector<std::string> drives, paths;
  bool split = false, check = false, resume = false, eject = true;
  int disc = 0;
  double wait = -1;
};

// Reads the options of plan-set and burn-set; false (usage printed) on a wrong command line.
bool ParseSetOptions(CommandContext& ctx, const std::string& command, SetOptions& o) {
  const std::vector<std::string>& a = ctx.args;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Takes the next word as the option's value. When there is none, it prints the usage and
    // returns false.
    auto value = [&](std::string& into) {
      if (i + 1 >= a.size()) return Usage(ctx, command, a[i] + " needs a value"), false;
      into = a[++i];
      return true;
    };
    std::string v;
    if (a[i] == "-d" || a[i] == "--drive") {
      if (!value(o.drives.emplace_back())) return false;
    } else if (a[i] == "--medium") {
      if (!value(o.medium)) return false;
    } else if (a[i] == "--name") {
      if (!value(o.name)) return false;
    } else if (a[i] == "--split") {
      o.split = true;
    } else if (a[i] == "--check" && command == "plan-set") {
      o.check = true;
    } else if (a[i] == "--resume" && command == "burn-set") {
      o.resume = true;
    } else if (a[i] == "--no-eject" && command == "burn-set") {
      o.eject = false;
    } else if ((a[i] == "--disc" || a[i] == "--wait") && command == "burn-set") {
      const std::string option = a[i];
      if (!value(v)) return false;
      char* end = nullptr;
      // The whole word must parse as a number from 0 to 1e6. For --disc it must also be a whole
      // number of at least 1, so "2.5", "0" and "3x" are rejected while "3" passes. --wait accepts
      // fractions such as "0.5".
      const double n = std::strtod(v.c_str(), &end);
      if (v.empty() || *end != '\0' || n < 0 || n > 1e6 || (option == "--disc" && (n < 1 || n != static_cast<int>(n))))
        return Usage(ctx, command, option + " takes " + (option == "--disc" ? "a disc number" : "seconds")), false;
      if (option == "--disc") o.disc = static_cast<int>(n);
      else o.wait = n;
    } else if (a[i] == "--") {
      o.paths.insert(o.paths.end(), a.begin() + static_cast<long>(i) + 1, a.end());
      break;
    } else if (!a[i].empty() && a[i][0] == '-') {
      return Usage(ctx, command, "unknown option " + a[i]), false;
    } else {
      o.paths.push_back(a[i]);
    }
  }
  return true;
}

// Walks the paths and plans; returns the exit status for a failure, or -1 when planned.
int Plan(CommandContext& ctx, const std::string& command, const SetOptions& o, const std::string& name,
         SetPlan& plan, std::string& medium) {
  // Returns -1 when planning succeeds, so that the failure statuses 1 and 2 stay distinct from it.
  if (o.paths.empty()) return Usage(ctx, command, "name the files and folders to archive");
  if (o.medium.empty()) return Usage(ctx, command, "--medium is needed");
  std::string error;
  const std::string drive = o.drives.empty() ? std::string() : o.drives.front();
  // Only the first drive given is used to resolve the medium.
  const std::optional<MediumSize> size = ResolveMedium(o.medium, drive, {}, WaitScale(), &error);
  if (!size) {
    // With the "disc" medium, the failure comes from the drive and ends with status 1. Any other
    // failure means the medium text was wrong, which is a usage error with status 2.
    if (o.medium != kDiscInDrive) return Usage(ctx, command, error);
    ctx.err << "qvr " << command << ": " << error << "\n";
    return 1;
  }
  medium = size->name;
  const Warn warn = [&](const std::string& w) { ctx.err << "qvr " << command << ": " << w << "\n"; };
  const PathsPlanOutcome planned = PlanPaths(o.paths, {name, size->sectors, o.split}, plan, &error, warn);
  if (planned == PathsPlanOutcome::Planned) return -1;
  // A file larger than a disc gives status 2, with the --split hint only when splitting was not
  // asked for. Every other planning failure gives 1.
  if (planned == PathsPlanOutcome::FileTooLarge && !o.split) error += " (allow splitting it into parts with --split)";
  ctx.err << "qvr " << command << ": " << error << "\n";
  return planned == PathsPlanOutcome::FileTooLarge ? 2 : 1;
}

// Runs work while Ctrl-C and termination requests call stop instead of ending the process.
template <typename Work, typename Stop>
void RunStoppable(Work work, Stop stop) {
  // The work runs on the calling thread while a watcher polls for an interrupt every 100 ms. The
  // watcher calls stop from its own thread, and again on each poll for as long as the request
  // stands, so stop must tolerate both. Setting finished after the work lets the watcher end
  // within about 100 ms.
  const InterruptScope interrupts;
  std::atomic<bool> finished{false};
  std::thread watch([&] {
    while (!finished.load()) {
      if (InterruptScope::Requested()) stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  work();
  finished.store(true);
  watch.join();
}

// Two decimals, for example 1 of 8 gives "12.50%"; a whole of 0 gives "0.00%".
std::string Percent(uint64_t part, uint64_t whole) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f%%", whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0);
  return text;
}

// ---- qvr plan-set ----

int PlanSetCommand(CommandContext& ctx) {
  SetOptions o;
  if (!ParseSetOptions(ctx, "plan-set", o)) return 2;
  SetPlan plan;
  std::string medium;
  // The set's name takes room in the lists of every disc.
  if (std::string why; !o.name.empty() && !ValidSetName(o.name, &why)) return Usage(ctx, "plan-set", why);
  // Without --name, the plan uses "SET" as the name, so the lists still leave room for a name.
  if (const int failed = Plan(ctx, "plan-set", o, o.name.empty() ? "SET" : o.name, plan, medium); failed >= 0)
    return failed;
  for (std::size_t i = 0; i < plan.discs.size(); ++i) {
    std::size_t files = plan.discs[i].files.size();
    ctx.out << "disc " << i + 1 << ": " << plan.discs[i].bytes << " bytes, " << files << " files\n";
  }
  // The sector figures go to standard error, so standard output keeps exactly one line per disc.
  for (std::size_t i = 0; i < plan.discs.size(); ++i)
    ctx.err << "disc " << i + 1 << ": " << plan.discs[i].sectors << " of " << plan.capacity << " sectors, "
            << Percent(plan.Waste(i), plan.capacity) << " free\n";
  if (!o.check) return 0;
  // Each disc laid out by the data engine, as burn-set will make it.
  const std::string work = platform::ProgramFolder() + "temp";
  std::filesystem::create_directories(work);
  int result = 0;
  // Each disc gets a fresh burner. A disc that fails to compose is reported and the loop moves on,
  // so every disc is checked, and any failure or overflow gives status 1.
  for (std::size_t i = 0; i < plan.discs.size(); ++i) {
    data::TDiscBurner burner;
    DiscImage image(plan, static_cast<int>(i + 1), std::time(nullptr), work);
    std::string error;
    if (!image.Compose(burner, &error)) {
      ctx.err << "qvr plan-set: disc " << i + 1 << ": " << error << "\n";
      result = 1;
      continue;
    }
    const bool fits = image.Sectors() <= plan.capacity;
    ctx.err << "disc " << i + 1 << ": image " << image.Sectors() << " sectors, " << (fits ? "fits" : "DOES NOT FIT")
            << "\n";
    if (!fits) result = 1;
  }
  return result;
}

// ---- qvr burn-set ----

int BurnSetCommand(CommandContext& ctx) {
  SetOptions o;
  if (!ParseSetOptions(ctx, "burn-set", o)) return 2;
  // An empty name is reported as a missing --name rather than with ValidSetName's reason.
  if (std::string why; !ValidSetName(o.name, &why)) return Usage(ctx, "burn-set", o.name.empty() ? "--name is needed" : why);
  if (o.resume && o.disc) return Usage(ctx, "burn-set", "--resume and --disc go separately");
  std::string error;
  std::unique_ptr<Catalogue> catalogue = Catalogue::Open(CatalogueFile(), &error);
  if (!catalogue) {
    ctx.err << "qvr burn-set: " << error << "\n";
    return 1;
  }
  // --resume and --disc cannot both be set after the previous check, so at most one of them
  // chooses the kind.
  const SetBurnKind kind = o.resume ? SetBurnKind::Resume : o.disc ? SetBurnKind::OneDisc : SetBurnKind::WholeSet;
  const SetBurnRequest request{o.name, kind, o.disc};
  // ChooseSetBurn calls plan only when the set needs planning, and the lambda stores Plan's status
  // here. NotPlanned returns that status, which stays 1 if Plan never ran.
  int planFailure = 1;
  const auto plan = [&](SetPlan& planned, std::string& medium) {
    planFailure = Plan(ctx, "burn-set", o, o.name, planned, medium);
    return planFailure < 0;
  };
  SetBurnChoice chosen;
  switch (ChooseSetBurn(*catalogue, request, plan, std::time(nullptr), chosen, &error)) {
    case SetBurnStart::Ready: break;
    case SetBurnStart::NothingLeft:
      ctx.out << "Set " << o.name << ": every disc is written and verified\n";
      return 0;
    case SetBurnStart::NameTaken:
      ctx.err << "qvr burn-set: " << error << " (--resume continues it, --disc N burns one disc again)\n";
      return 1;
    case SetBurnStart::NoSuchDisc:
      ctx.err << "qvr burn-set: " << error << "\n";
      return 2;
    case SetBurnStart::NotPlanned: return planFailure;
    case SetBurnStart::Failed:
      ctx.err << "qvr burn-set: " << error << "\n";
      return 1;
  }
  catalogue.reset();
  // When the set came from the catalogue rather than a new plan, any paths given are ignored and
  // the user is told so.
  if (chosen.planned) ctx.err << "set " << o.name << ": " << chosen.plan.discs.size() << " disc(s) planned\n";
  else if (!o.paths.empty()) ctx.err << "qvr burn-set: the set keeps its planned files; the paths given are not used\n";
  // Resuming starts at the first disc of chosen.discs.
  if (o.resume) ctx.err << "set " << o.name << ": resuming at disc " << chosen.discs.front() << "\n";
  SetBurnOptions options = SetBurnOptionsIn(platform::ProgramFolder(), o.drives, chosen.discs, std::time(nullptr));
  options.blankWaitSeconds = o.wait;
  options.eject = o.eject;
  options.waitScale = WaitScale();

  SetBurner burner(chosen.plan, options);
  burner.OnMessage = [&ctx](const std::string& text) { ctx.err << text << "\n" << std::flush; };
  bool ok = false;
  // Ctrl-C cancels the burner instead of ending the process. The work folder is then removed with
  // an error_code, so a failed removal is ignored, and the report is printed even after a cancel.
  RunStoppable([&] { ok = burner.Run(); }, [&] { burner.Cancel(); });
  std::error_code ec;
  std::filesystem::remove_all(options.workFolder, ec);
  for (const std::string& line : BurnReport(o.name, burner.Outcomes(), options.discs.size())) ctx.out << line << "\n";
  // A cancel gives 130, whatever Run returned.
  if (burner.Cancelled()) return kInterrupted;
  return ok ? 0 : 1;
}

// ---- qvr verify-set ----

int VerifySetCommand(CommandContext& ctx) {
  std::string drive;
  // Only -d or --drive with a value is accepted; the last one given wins. A trailing -d with no
  // value is reported as unexpected.
  for (std::size_t i = 0; i < ctx.args.size(); ++i) {
    if ((ctx.args[i] == "-d" || ctx.args[i] == "--drive") && i + 1 < ctx.args.size()) drive = ctx.args[++i];
    else return Usage(ctx, "verify-set", "unexpected \"" + ctx.args[i] + "\"");
  }
  std::atomic<bool> abort{false};
  std::atomic<uint64_t> read{0};
  DiscCheck check;
  // Ctrl-C sets abort, which CheckDiscInDrive receives along with the read counter. An empty drive
  // is passed on as given.
  RunStoppable([&] { check = CheckDiscInDrive(drive, {}, WaitScale(), abort, read); }, [&] { abort.store(true); });
  // A disc without a manifest that can be read gets its verdict on standard output and status 1,
  // or 130 when the check was interrupted.
  if (!check.recognised) {
    ctx.out << CheckVerdict(check) << "\n";
    return check.aborted ? kInterrupted : 1;
  }
  const Manifest& m = check.manifest;
  ctx.err << "set " << m.setName << ", disc " << m.disc << " of " << m.discs << " (label " << check.label << ", written "
          << UtcText(m.date) << " UTC)\n";
  // An interrupted check of a recognised disc records nothing in the catalogue.
  if (check.aborted) {
    ctx.out << CheckVerdict(check) << "\n";
    return kInterrupted;
  }
  for (const std::string& line : FailedFileLines(check)) ctx.out << line << "\n";
  std::string error;
  // A catalogue that cannot be updated, or does not know the set, only warns. The exit status
  // depends only on the files that failed.
  switch (RecordCheck(CatalogueFile(), check, std::time(nullptr), &error)) {
    case CheckRecord::Recorded: break;
    case CheckRecord::UnknownSet:
      ctx.err << "qvr verify-set: the set " << m.setName << " is not in this catalogue; nothing was recorded\n";
      break;
    case CheckRecord::NotRecorded:
      ctx.err << "qvr verify-set: the catalogue was not updated: " << error << "\n";
      break;
  }
  ctx.out << CheckVerdict(check) << "\n";
  return check.failed.empty() ? 0 : 1;
}

// ---- qvr find-in-sets ----

int FindInSetsCommand(CommandContext& ctx) {
  // The command takes exactly one non-empty pattern. A catalogue that will not open gives 2, which
  // keeps it apart from 1, "nothing found".
  if (ctx.args.size() != 1 || ctx.args[0].empty()) return Usage(ctx, "find-in-sets", "give one PATTERN");
  std::string error;
  std::unique_ptr<Catalogue> catalogue = Catalogue::Open(CatalogueFile(), &error);
  if (!catalogue) {
    ctx.err << "qvr find-in-sets: " << error << "\n";
    return 2;
  }
  const std::vector<FoundFile> found = catalogue->Find(ctx.args[0]);
  for (const FoundFile& f : found) ctx.out << f.set << "\t" << f.disc << "\t" << f.path << "\n";
  return found.empty() ? 1 : 0;
}

// Each Registrar at namespace scope registers its command during static initialisation. Passing
// the help text lets Run answer --help without calling the command.
const Registrar kPlanSet({"plan-set", "plan an archive set: files packed onto several discs", PlanSetCommand, kPlanHelp});
const Registrar kBurnSet({"burn-set", "burn an archive set on one or several drives", BurnSetCommand, kBurnHelp});
const Registrar kVerifySet({"verify-set", "check a disc of an archive set against its SHA-256 list", VerifySetCommand,
                            kVerifyHelp});
const Registrar kFindInSets({"find-in-sets", "which disc of which archive set holds a file", FindInSetsCommand,
                             kFindHelp});

}  // namespace

}  // namespace qvr::cli
