#pragma once
// The work behind the archive sets window, without widgets, so that it runs
// and is checked without clicking: the plan shown (made from paths for a
// medium, or a catalogued set with the state of each disc), one job at a time
// on a worker thread (burning discs of the set, or checking the disc in a
// drive) whose state the window polls, and searches of the catalogue.
//
// Every call comes from one thread (the window's); only the job runs on its own.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qvr/archive/catalogue.h"
#include "qvr/archive/disc_check.h"
#include "qvr/archive/set_burner.h"
#include "qvr/archive/set_plan.h"
#include "qvr/archive/set_tasks.h"

// What the program hands over when it opens the window.
struct TArchiveSetsInputs {
  std::vector<std::string> paths;   // the compilation's top-level files and folders
  std::vector<std::string> drives;  // the drives' names as the program knows them
  std::string programFolder;        // holds the catalogue and the work folders; ends with "/"
  std::string aspiLibrary;          // empty: the drives as the engine finds them
  double waitScale = -1;            // tests: the scale of the engine's waits (< 0: as is)
};

// One line of the plan list.
struct TPlannedDiscRow {
  int disc = 0;
  std::size_t files = 0;
  uint64_t bytes = 0;      // the files' bytes
  uint64_t freeBytes = 0;  // what the disc leaves unused
  double freeShare = 0;    // of the disc's capacity, 0..1
  qvr::archive::DiscState state = qvr::archive::DiscState::Planned;
  bool catalogued = false;  // state comes from the catalogue
};

enum class TSetJobKind { None, Burn, Check };

struct TSetJobState {
  TSetJobKind kind = TSetJobKind::None;
  bool running = false;
  std::vector<qvr::archive::DriveStatus> drives;  // one per drive the job uses
  std::vector<std::string> messages;              // lines told since the previous poll
  // As far as known (complete once the job ended):
  bool succeeded = false, cancelled = false;
  std::vector<qvr::archive::DiscOutcome> outcomes;  // a burn's discs
  qvr::archive::DiscCheck check;                    // a check's result
  qvr::archive::CheckRecord recorded = qvr::archive::CheckRecord::NotRecorded;
};

class TArchiveSetsController {
 public:
  explicit TArchiveSetsController(TArchiveSetsInputs inputs);
  // Cancels a running job and waits for it.
  ~TArchiveSetsController();
  TArchiveSetsController(const TArchiveSetsController&) = delete;
  TArchiveSetsController& operator=(const TArchiveSetsController&) = delete;

  const TArchiveSetsInputs& Inputs() const { return inputs_; }
  std::string CatalogueFile() const;

  // Plans paths for medium (a name, a size, or kDiscInDrive: the disc in
  // drive) as the shown plan; on anything but Planned the shown plan is gone
  // and error says why (for FileTooLarge: which file, and what a disc holds).
  qvr::archive::PathsPlanOutcome Plan(const std::string& name, const std::string& medium, const std::string& drive,
                                      bool split, const std::vector<std::string>& paths, std::string* error);
  // What the last walk of paths skipped.
  const std::vector<std::string>& PlanWarnings() const { return warnings_; }
  // Shows a set of the catalogue, as planned when it was first burned.
  bool OpenSet(const std::string& name, std::string* error);
  bool HasPlan() const { return shown_ != nullptr; }
  const qvr::archive::SetPlan& Shown() const { return *shown_; }
  const std::string& ShownMedium() const { return medium_; }
  // The shown plan's discs, with their state when the catalogue holds the set.
  std::vector<TPlannedDiscRow> Rows();
  std::vector<std::string> SetNames();

  // Starts burning the shown set on drives (several burn at once; one asks
  // for each next blank): WholeSet stores a new set and burns every disc,
  // Resume burns the discs not written and verified, OneDisc the disc given.
  // False with error when a job runs, there is no plan, or the set cannot
  // start (its name is taken, every disc is verified, ...).
  bool StartBurn(qvr::archive::SetBurnKind kind, int disc, const std::vector<std::string>& drives, std::string* error);
  // Starts checking the disc in drive: recognises its set and disc, reads every
  // file, records the outcome in the catalogue and names the files that fail.
  bool StartCheck(const std::string& drive, std::string* error);
  void Cancel();
  bool Running() const;
  // The job's state now; the window's timer calls it.
  TSetJobState Poll();

  std::vector<qvr::archive::FoundFile> Find(const std::string& pattern, std::string* error);

 private:
  struct Job;
  void Tell(const std::string& line);
  void EndJob();

  const TArchiveSetsInputs inputs_;
  std::shared_ptr<const qvr::archive::SetPlan> shown_;
  std::string medium_;
  bool catalogued_ = false;  // the shown plan is the catalogue's set of its name
  std::vector<std::string> warnings_;
  std::unique_ptr<Job> job_;
};
