/*
 * Runs the single steps of an archive job between the set planner, the catalogue and the drives,
 * each returning a status or text for the caller to show. ResolveMedium and PlanPaths turn the
 * user's choices into a medium size and a plan. ChooseSetBurn settles which set and discs a burn
 * works on, adding a newly planned set to the catalogue. CheckDiscInDrive and RecordCheck read a
 * disc back and store the result, and BurnReport, CheckVerdict and FailedFileLines build the lines
 * shown afterwards.
 */
#include "qvr/archive/set_tasks.h"

#include <unistd.h>

#include <filesystem>
#include <utility>

#include "qvr/data/disc_burner.h"
#include "qvr/data/media_type.h"

namespace qvr::archive {

namespace {

// Fewer free sectors than this hold not even the file system of a disc.
constexpr uint32_t kLeastUsefulSectors = 200;

// A negative waitScale keeps the burner's own wait scale.
bool OpenScaled(data::TDiscBurner& burner, const std::string& drive, const std::string& aspiLibrary, double waitScale,
                std::string& shown, std::string* error) {
  if (waitScale >= 0) burner.SetWaitScale(waitScale);
  return OpenDrive(burner, drive, aspiLibrary, shown, error);
}

// A disc written but failing verification with error "x" reads "disc 2: written, x"; one never
// written reads "disc 2: not written: x".
std::string OutcomeText(const DiscOutcome& d) {
  return "disc " + std::to_string(d.disc) + ": " +
         (d.verified ? "written and verified on " + d.drive : (d.written ? "written, " : "not written: ") + d.error);
}

}  // namespace

std::optional<MediumSize> ResolveMedium(const std::string& medium, const std::string& drive,
                                        const std::string& aspiLibrary, double waitScale, std::string* error) {
  // Any other medium is a named size, parsed without touching a drive.
  if (medium != kDiscInDrive) {
    std::optional<MediumSize> m = ParseMedium(medium);
    if (!m && error) *error = "unknown medium \"" + medium + "\"; use " + MediumNames();
    return m;
  }
  data::TDiscBurner burner;
  std::string shown;
  if (!OpenScaled(burner, drive, aspiLibrary, waitScale, shown, error)) return std::nullopt;
  // An empty drive counts as 0 free sectors without asking the drive, so it fails the threshold
  // below.
  const uint32_t free = burner.GetMediaType() == data::MediaNone ? 0 : burner.GetFreeBlocks();
  if (free < kLeastUsefulSectors) {
    if (error) *error = "the drive " + shown + " holds no disc with free space";
    return std::nullopt;
  }
  return MediumSize{kDiscInDrive, free};
}

PathsPlanOutcome PlanPaths(const std::vector<std::string>& paths, const PlanOptions& options, SetPlan& plan,
                           std::string* error, const Warn& warn) {
  SetSources sources;
  if (!CollectSources(paths, sources, error, warn)) return PathsPlanOutcome::Unreadable;
  // Every PlanSet outcome other than Planned and FileTooLarge maps to NothingToPlan.
  switch (PlanSet(std::move(sources), options, plan, error)) {
    case PlanOutcome::Planned: return PathsPlanOutcome::Planned;
    case PlanOutcome::FileTooLarge: return PathsPlanOutcome::FileTooLarge;
    default: return PathsPlanOutcome::NothingToPlan;
  }
}

SetBurnStart ChooseSetBurn(Catalogue& catalogue, const SetBurnRequest& request, const PlanNewSet& plan, int64_t created,
                           SetBurnChoice& out, std::string* error) {
  out = {};
  const bool known = catalogue.HasSet(request.name);
  // Resume always loads the stored plan; a one-disc burn does so only when the set exists, and
  // otherwise plans it like a new set.
  if (request.kind == SetBurnKind::Resume || (request.kind == SetBurnKind::OneDisc && known)) {
    if (!catalogue.LoadSet(request.name, out.plan, &out.medium, error)) return SetBurnStart::Failed;
  } else {
    if (known) {
      if (error) *error = "the catalogue holds a set named \"" + request.name + "\" already";
      return SetBurnStart::NameTaken;
    }
    // plan fills out.plan and out.medium; on false the call ends with NotPlanned and error left as
    // plan set it.
    if (!plan(out.plan, out.medium)) return SetBurnStart::NotPlanned;
    out.planned = true;
  }
  const int discs = static_cast<int>(out.plan.discs.size());
  // Disc numbers start at 1: for a set of 3 discs only 1 to 3 pass.
  if (request.kind == SetBurnKind::OneDisc && (request.disc < 1 || request.disc > discs)) {
    if (error) *error = "the set " + request.name + " has " + std::to_string(discs) + " disc(s)";
    return SetBurnStart::NoSuchDisc;
  }
  // A new set is added only after the disc number is checked, so a one-disc request for a missing
  // disc leaves the catalogue untouched.
  if (out.planned && !catalogue.AddSet(out.plan, out.medium, created, error)) return SetBurnStart::Failed;
  if (request.kind == SetBurnKind::OneDisc) {
    // A one-disc request burns that disc even when the catalogue has it verified already.
    out.discs.push_back(request.disc);
  } else {
    // Otherwise every disc not marked Verified is burned, so a resumed set retries only what is
    // left, and a set with all discs verified gives NothingLeft.
    for (const CatalogueDisc& d : catalogue.Discs(request.name))
      if (d.state != DiscState::Verified) out.discs.push_back(d.number);
    if (out.discs.empty()) return SetBurnStart::NothingLeft;
  }
  return SetBurnStart::Ready;
}

SetBurnOptions SetBurnOptionsIn(const std::string& programFolder, std::vector<std::string> drives,
                                std::vector<int> discs, int64_t date) {
  SetBurnOptions options;
  options.catalogue = programFolder + kCatalogueName;
  options.drives = std::move(drives);
  options.discs = std::move(discs);
  options.date = date;
  // programFolder must end with a separator, since names are appended directly; the process id,
  // say 4321, gives "temp/archive-4321", so two running instances never share a work folder.
  options.workFolder = programFolder + "temp/archive-" + std::to_string(::getpid());
  std::error_code ec;
  std::filesystem::create_directories(options.workFolder, ec);
  return options;
}

DiscCheck CheckDiscInDrive(const std::string& drive, const std::string& aspiLibrary, double waitScale,
                           const std::atomic<bool>& abort, std::atomic<uint64_t>& readBytes) {
  DiscCheck check;
  data::TDiscBurner burner;
  std::string shown;
  // On a failed open or an empty drive the DiscCheck comes back with its error set and no disc
  // read.
  if (!OpenScaled(burner, drive, aspiLibrary, waitScale, shown, &check.error)) return check;
  if (burner.GetMediaType() == data::MediaNone) {
    check.error = "no disc in " + shown;
    return check;
  }
  return CheckDisc(burner, abort, readBytes);
}

CheckRecord RecordCheck(const std::string& catalogueFile, const DiscCheck& check, int64_t at, std::string* error) {
  std::unique_ptr<Catalogue> catalogue = Catalogue::Open(catalogueFile, error);
  if (!catalogue) return CheckRecord::NotRecorded;
  const Manifest& m = check.manifest;
  // A disc is recorded only against a catalogued set of the same name and the same number of
  // discs; anything else reports UnknownSet.
  if (!catalogue->HasSet(m.setName) || static_cast<int>(catalogue->Discs(m.setName).size()) != m.discs)
    return CheckRecord::UnknownSet;
  // The disc passes only when no file failed; the file count is the number of manifest entries.
  const Verification v{m.disc, at, check.failed.empty(), static_cast<uint32_t>(m.entries.size()), check.failed};
  return catalogue->RecordVerification(m.setName, v, error) ? CheckRecord::Recorded : CheckRecord::NotRecorded;
}

std::vector<std::string> BurnReport(const std::string& set, const std::vector<DiscOutcome>& outcomes,
                                    std::size_t discsAsked) {
  std::vector<std::string> out;
  std::size_t verified = 0;
  for (const DiscOutcome& d : outcomes) {
    if (d.verified) ++verified;
    out.push_back(OutcomeText(d));
    for (const std::string& f : d.failed) out.push_back("  failed: " + f);
  }
  // discsAsked, not the number of outcomes, is the total: 2 verified outcomes for 3 discs asked
  // give "Set s: 2 of 3 disc(s) written and verified".
  out.push_back("Set " + set + ": " + std::to_string(verified) + " of " + std::to_string(discsAsked) +
                " disc(s) written and verified");
  return out;
}

std::string CheckVerdict(const DiscCheck& check) {
  // An unrecognised disc reports only its error, and an aborted read gives no pass or fail count.
  if (!check.recognised) return "Verification failed: " + check.error;
  if (check.aborted) return "Verification aborted: not every file was read";
  const Manifest& m = check.manifest;
  const std::string which = "set " + m.setName + ", disc " + std::to_string(m.disc) + " of " + std::to_string(m.discs);
  const std::string files = std::to_string(m.entries.size()) + " file(s)";
  if (check.failed.empty()) return "Verification passed: " + which + ", " + files;
  // With 2 failures among 10 entries the line ends "2 of 10 file(s)".
  return "Verification failed: " + which + ", " + std::to_string(check.failed.size()) + " of " + files;
}

std::vector<std::string> FailedFileLines(const DiscCheck& check) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < check.failed.size(); ++i)
    out.push_back(check.failed[i] + ": FAILED (" + (i < check.failedReason.size() ? check.failedReason[i] : "") + ")");
  return out;
}

}  // namespace qvr::archive
