/*
 * Carries out the archive sets window's work: it keeps the plan shown (planned from paths or
 * loaded from the catalogue), runs at most one burn or disc check on a worker thread, and answers
 * catalogue searches. A job lives in a Job that the worker fills and the window's thread reads
 * through Poll. Messages pass through a mutex-guarded list and progress through atomics. Results
 * written before done is set are read only after done reads true. EndJob joins the thread before a
 * job is dropped, and the catalogue is opened afresh by each call that needs it.
 */
#include "archive/archive_sets_controller.h"

#include <ctime>
#include <filesystem>
#include <utility>

#include "qvr/archive/manifest.h"

using namespace qvr::archive;

namespace {

// Seconds since the epoch; the time given to burn options, burn choices and recorded checks.
int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

// One job's state, shared by the window's thread and the worker; only the fields of its kind are
// used.
struct TArchiveSetsController::Job {
  TSetJobKind kind = TSetJobKind::None;
  std::thread thread;
  // Set by the worker once Burn or Check has returned, so burned, check and recorded are complete
  // whenever this reads true.
  std::atomic<bool> done{false};

  std::mutex m;
  std::vector<std::string> messages;  // guarded by m
  // Poll swaps the whole list out under the same mutex, so each line is delivered exactly once.
  void Tell(const std::string& line) {
    std::lock_guard lock(m);
    messages.push_back(line);
  }

  // A burn. The plan stays alive while the burner uses it.
  std::shared_ptr<const SetPlan> plan;
  SetBurnOptions options;
  // Declared after plan, so it is destroyed before the plan it was built on.
  std::unique_ptr<SetBurner> burner;
  bool burned = false;  // written by the job's thread before done

  // A check.
  std::string drive;
  // Cancel sets abort for either kind; abort and read are handed to CheckDiscInDrive, which stops
  // on the one and counts progress in the other.
  std::atomic<bool> abort{false};
  std::atomic<uint64_t> read{0};
  DiscCheck check;  // written by the job's thread before done
  CheckRecord recorded = CheckRecord::NotRecorded;

  // The work folder is removed whatever the outcome, and a removal error is ignored through ec.
  void Burn() {
    burned = burner->Run();
    std::error_code ec;
    std::filesystem::remove_all(options.workFolder, ec);
    for (const std::string& line : BurnReport(plan->setName, burner->Outcomes(), options.discs.size())) Tell(line);
    if (burner->Cancelled()) Tell("Stopped; resuming the set continues at its first disc not verified");
  }

  // Failed-file lines and the verdict are told for any outcome. Only a recognised disc whose check
  // was not aborted is recorded in the catalogue.
  void Check(const TArchiveSetsInputs& in) {
    check = CheckDiscInDrive(drive, in.aspiLibrary, in.waitScale, abort, read);
    if (check.recognised) {
      const Manifest& m = check.manifest;
      Tell("set " + m.setName + ", disc " + std::to_string(m.disc) + " of " + std::to_string(m.discs) + " (label " +
           check.label + ", written " + UtcText(m.date) + " UTC)");
    }
    for (const std::string& line : FailedFileLines(check)) Tell(line);
    Tell(CheckVerdict(check));
    if (!check.recognised || check.aborted) return;
    std::string error;
    recorded = RecordCheck(in.programFolder + kCatalogueName, check, Now(), &error);
    if (recorded == CheckRecord::UnknownSet)
      Tell("The set " + check.manifest.setName + " is not in this catalogue; nothing was recorded");
    else if (recorded == CheckRecord::NotRecorded)
      Tell("The catalogue was not updated: " + error);
  }
};

TArchiveSetsController::TArchiveSetsController(TArchiveSetsInputs inputs) : inputs_(std::move(inputs)) {}

// Cancelling first makes the join in EndJob wait only for the job to stop, not for it to finish.
TArchiveSetsController::~TArchiveSetsController() {
  Cancel();
  EndJob();
}

std::string TArchiveSetsController::CatalogueFile() const { return inputs_.programFolder + kCatalogueName; }

PathsPlanOutcome TArchiveSetsController::Plan(const std::string& name, const std::string& medium,
                                              const std::string& drive, bool split,
                                              const std::vector<std::string>& paths, std::string* error) {
  // Cleared before any check, so every failure leaves no plan shown.
  shown_.reset();
  catalogued_ = false;
  warnings_.clear();
  if (!ValidSetName(name, error)) return PathsPlanOutcome::NothingToPlan;
  if (paths.empty()) {
    if (error) *error = "there are no files or folders to archive";
    return PathsPlanOutcome::NothingToPlan;
  }
  const std::optional<MediumSize> size = ResolveMedium(medium, drive, inputs_.aspiLibrary, inputs_.waitScale, error);
  if (!size) return PathsPlanOutcome::NothingToPlan;
  auto plan = std::make_shared<SetPlan>();
  const PathsPlanOutcome outcome = PlanPaths(paths, {name, size->sectors, split}, *plan, error,
                                             [this](const std::string& w) { warnings_.push_back(w); });
  // The new plan replaces the shown one only when planning succeeded; warnings arrive through the
  // callback either way.
  if (outcome == PathsPlanOutcome::Planned) {
    shown_ = std::move(plan);
    medium_ = size->name;
  }
  return outcome;
}

// On failure the shown plan stays as it was, unlike Plan.
bool TArchiveSetsController::OpenSet(const std::string& name, std::string* error) {
  std::unique_ptr<Catalogue> catalogue = Catalogue::Open(CatalogueFile(), error);
  if (!catalogue) return false;
  auto plan = std::make_shared<SetPlan>();
  std::string medium;
  if (!catalogue->LoadSet(name, *plan, &medium, error)) return false;
  shown_ = std::move(plan);
  medium_ = medium;
  catalogued_ = true;
  warnings_.clear();
  return true;
}

// States are matched by position: disc i+1 takes states[i]. When the catalogue cannot be opened,
// the rows carry no state.
std::vector<TPlannedDiscRow> TArchiveSetsController::Rows() {
  std::vector<TPlannedDiscRow> rows;
  if (!shown_) return rows;
  std::vector<CatalogueDisc> states;
  if (catalogued_) {
    std::string ignored;
    if (std::unique_ptr<Catalogue> catalogue = Catalogue::Open(CatalogueFile(), &ignored))
      states = catalogue->Discs(shown_->setName);
  }
  const SetPlan& plan = *shown_;
  for (std::size_t i = 0; i < plan.discs.size(); ++i) {
    TPlannedDiscRow row;
    row.disc = static_cast<int>(i + 1);
    row.files = plan.discs[i].files.size();
    row.bytes = plan.discs[i].bytes;
    // Waste is in sectors; for example, a capacity of 1000 sectors with 250 unused gives a
    // freeShare of 0.25. A zero capacity gives 0.
    row.freeBytes = uint64_t{plan.Waste(i)} * kSectorBytes;
    row.freeShare = plan.capacity ? static_cast<double>(plan.Waste(i)) / plan.capacity : 0;
    if (i < states.size()) {
      row.state = states[i].state;
      row.catalogued = true;
    }
    rows.push_back(row);
  }
  return rows;
}

// An empty list when the catalogue cannot be opened; the reason is dropped.
std::vector<std::string> TArchiveSetsController::SetNames() {
  std::string ignored;
  std::unique_ptr<Catalogue> catalogue = Catalogue::Open(CatalogueFile(), &ignored);
  return catalogue ? catalogue->SetNames() : std::vector<std::string>{};
}

bool TArchiveSetsController::StartBurn(SetBurnKind kind, int disc, const std::vector<std::string>& drives,
                                       std::string* error) {
  if (Running()) {
    if (error) *error = "a job runs already";
    return false;
  }
  if (!shown_) {
    if (error) *error = "plan the set first";
    return false;
  }
  // Joins a finished previous job before starting a new one.
  EndJob();
  std::unique_ptr<Catalogue> catalogue = Catalogue::Open(CatalogueFile(), error);
  if (!catalogue) return false;
  const std::string name = shown_->setName;
  const auto planned = [this](SetPlan& plan, std::string& medium) {
    plan = *shown_;
    medium = medium_;
    return true;
  };
  SetBurnChoice chosen;
  // The planned callback hands ChooseSetBurn the shown plan and medium for a set that still needs
  // storing.
  switch (ChooseSetBurn(*catalogue, {name, kind, disc}, planned, Now(), chosen, error)) {
    case SetBurnStart::Ready: break;
    case SetBurnStart::NothingLeft:
      if (error) *error = "every disc of the set " + name + " is written and verified";
      return false;
    case SetBurnStart::NameTaken:
      // ChooseSetBurn has already written the reason into error; this only appends a hint.
      if (error) *error += "; open it to resume it or to burn one of its discs again";
      return false;
    default: return false;
  }
  catalogue.reset();
  // What burns is what the list shows: the catalogue's plan when the set was there already.
  shown_ = std::make_shared<const SetPlan>(std::move(chosen.plan));
  medium_ = chosen.medium;
  catalogued_ = true;

  auto job = std::make_unique<Job>();
  Job* j = job.get();
  j->kind = TSetJobKind::Burn;
  // The job's own reference keeps the plan alive if a later Plan or OpenSet replaces shown_ during
  // the burn.
  j->plan = shown_;
  j->options = SetBurnOptionsIn(inputs_.programFolder, drives, chosen.discs, Now());
  j->options.aspiLibrary = inputs_.aspiLibrary;
  j->options.waitScale = inputs_.waitScale;
  j->burner = std::make_unique<SetBurner>(*j->plan, j->options);
  j->burner->OnMessage = [j](const std::string& line) { j->Tell(line); };
  if (chosen.planned) j->Tell("Set " + name + ": " + std::to_string(shown_->discs.size()) + " disc(s) planned");
  if (kind == SetBurnKind::Resume)
    j->Tell("Set " + name + ": resuming at disc " + std::to_string(chosen.discs.front()));
  // job_ owns the Job before the thread starts, so Running sees it at once. The raw pointer j
  // stays valid until EndJob joins.
  job_ = std::move(job);
  j->thread = std::thread([j] {
    j->Burn();
    j->done.store(true);
  });
  return true;
}

bool TArchiveSetsController::StartCheck(const std::string& drive, std::string* error) {
  if (Running()) {
    if (error) *error = "a job runs already";
    return false;
  }
  EndJob();
  auto job = std::make_unique<Job>();
  Job* j = job.get();
  j->kind = TSetJobKind::Check;
  j->drive = drive;
  j->Tell("Checking the disc in " + (drive.empty() ? std::string("the first recorder") : drive));
  job_ = std::move(job);
  // The thread reads inputs_ through this; the destructor joins it before the controller goes.
  j->thread = std::thread([j, this] {
    j->Check(inputs_);
    j->done.store(true);
  });
  return true;
}

// Only asks the job to stop and returns at once; EndJob or Poll does the waiting.
void TArchiveSetsController::Cancel() {
  if (!job_) return;
  if (job_->burner) job_->burner->Cancel();
  job_->abort.store(true);
}

bool TArchiveSetsController::Running() const { return job_ && !job_->done.load(); }

void TArchiveSetsController::EndJob() {
  if (job_ && job_->thread.joinable()) job_->thread.join();
  job_.reset();
}

// Joins the thread once it is done. A check is reported as a single Verifying drive with read as
// progress; when it ends, the drive becomes Idle on success (recognised, not aborted, no failed
// files) and Failed otherwise.
TSetJobState TArchiveSetsController::Poll() {
  TSetJobState s;
  if (!job_) return s;
  Job& j = *job_;
  s.kind = j.kind;
  s.running = !j.done.load();
  if (!s.running && j.thread.joinable()) j.thread.join();
  {
    std::lock_guard lock(j.m);
    s.messages.swap(j.messages);
  }
  if (j.kind == TSetJobKind::Burn) {
    s.drives = j.burner->Snapshot();
    s.outcomes = j.burner->Outcomes();
    s.cancelled = j.burner->Cancelled();
    s.succeeded = !s.running && j.burned;
    return s;
  }
  qvr::archive::DriveStatus d;
  d.drive = j.drive;
  d.phase = DrivePhase::Verifying;
  d.done = j.read.load();
  s.cancelled = j.abort.load();
  if (!s.running) {
    s.check = j.check;
    s.recorded = j.recorded;
    s.succeeded = j.check.recognised && !j.check.aborted && j.check.failed.empty();
    d.disc = j.check.manifest.disc;
    d.phase = s.succeeded ? DrivePhase::Idle : DrivePhase::Failed;
  }
  s.drives.push_back(d);
  return s;
}

// An empty result when the catalogue cannot be opened, with error saying why.
std::vector<FoundFile> TArchiveSetsController::Find(const std::string& pattern, std::string* error) {
  std::unique_ptr<Catalogue> catalogue = Catalogue::Open(CatalogueFile(), error);
  return catalogue ? catalogue->Find(pattern) : std::vector<FoundFile>{};
}
