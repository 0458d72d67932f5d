#pragma once
// The steps around the set engine that qvr and the desktop program both take:
// the capacity of the disc in a drive, planning the paths a user named, what
// a burn of a set starts from (a new plan, or the catalogue's for a resume or
// one disc again), the burn's options, recording the check of a disc, and the
// lines that tell the user how a disc or a check came out.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qvr/archive/catalogue.h"
#include "qvr/archive/disc_check.h"
#include "qvr/archive/set_burner.h"
#include "qvr/archive/set_plan.h"
#include "qvr/archive/set_sources.h"

namespace qvr::archive {

// The name of the medium that is the disc in a drive.
inline constexpr const char* kDiscInDrive = "disc";

// A medium by name or size (ParseMedium), or kDiscInDrive: the free sectors of
// the disc in the named drive (empty: the first recorder). Nothing, with error
// set, for a name that means no medium, a drive not found or a disc without
// room.
std::optional<MediumSize> ResolveMedium(const std::string& medium, const std::string& drive,
                                        const std::string& aspiLibrary, double waitScale, std::string* error);

enum class PathsPlanOutcome { Planned, FileTooLarge, NothingToPlan, Unreadable };

// Walks paths (CollectSources) and plans them (PlanSet). Unreadable: the walk
// failed; error names the path. warn receives what the walk skipped.
PathsPlanOutcome PlanPaths(const std::vector<std::string>& paths, const PlanOptions& options, SetPlan& plan,
                           std::string* error, const Warn& warn);

enum class SetBurnKind { WholeSet, Resume, OneDisc };

struct SetBurnRequest {
  std::string name;
  SetBurnKind kind = SetBurnKind::WholeSet;
  int disc = 0;  // OneDisc: 1-based
};

struct SetBurnChoice {
  SetPlan plan;
  std::string medium;
  std::vector<int> discs;  // to burn, in this order
  bool planned = false;    // a new plan was stored; otherwise the catalogue's was loaded
};

enum class SetBurnStart {
  Ready,
  NothingLeft,  // every disc of the set is written and verified
  NameTaken,    // a whole new set under a name the catalogue holds
  NoSuchDisc,   // the set has fewer discs than the one asked for
  NotPlanned,   // plan said no; the caller knows why
  Failed,       // the catalogue could not load or store the set; error says why
};

// Makes the plan of a set the catalogue does not hold yet, and its medium's
// name; false when that cannot be done.
using PlanNewSet = std::function<bool(SetPlan& plan, std::string& medium)>;

// A resume, and one disc again of a catalogued set, load the set's plan; a
// whole set, or one disc of a set the catalogue does not know yet, is planned
// by plan and stored (as of created). The discs: the one asked for, or every
// disc not yet verified, in order.
SetBurnStart ChooseSetBurn(Catalogue& catalogue, const SetBurnRequest& request, const PlanNewSet& plan, int64_t created,
                           SetBurnChoice& out, std::string* error);

// The options of a burn whose catalogue and work folder are in programFolder
// (which ends with "/"). The work folder is made here, one per process; the
// caller removes it when the burn is over.
SetBurnOptions SetBurnOptionsIn(const std::string& programFolder, std::vector<std::string> drives,
                                std::vector<int> discs, int64_t date);

// Opens the named drive (empty: the first recorder) and checks the disc in it
// (CheckDisc). A drive not found or without a disc gives a check that is not
// recognised, its error saying so.
DiscCheck CheckDiscInDrive(const std::string& drive, const std::string& aspiLibrary, double waitScale,
                           const std::atomic<bool>& abort, std::atomic<uint64_t>& readBytes);

enum class CheckRecord { Recorded, UnknownSet, NotRecorded };

// Records the complete check of a recognised disc in the catalogue file,
// when the catalogue holds its set (with as many discs). NotRecorded: the
// catalogue failed; error says why.
CheckRecord RecordCheck(const std::string& catalogueFile, const DiscCheck& check, int64_t at, std::string* error);

// What a burn of the set came to: a line for each disc ("disc 2: written and
// verified on D:", "disc 3: not written: no blank disc arrived in D:") with
// the files that did not read back, then "Set NAME: 2 of 3 disc(s) written and verified".
std::vector<std::string> BurnReport(const std::string& set, const std::vector<DiscOutcome>& outcomes,
                                    std::size_t discsAsked);
// "Verification passed: set Photos, disc 1 of 3, 120 file(s)", "Verification failed: ..." or
// "Verification aborted: ..." for a check that ran.
std::string CheckVerdict(const DiscCheck& check);
// "photos/a.jpg: FAILED (differs)" for each file that failed.
std::vector<std::string> FailedFileLines(const DiscCheck& check);

}  // namespace qvr::archive
