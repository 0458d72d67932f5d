#pragma once
// Burning the discs of an archive set: on one drive, one disc after the other
// (waiting for each next blank disc to arrive), or on several drives at once,
// each drive with its own burner (its own image producer reading that disc's
// sources, its own writer). Every written disc is read back whole and checked
// against its lists before it counts; the catalogue records both steps, so an
// interrupted set resumes at the first disc not written and verified.
//
// Run blocks; Snapshot and Cancel may be called from any other thread (a
// progress window polls Snapshot; Cancel is the abort button).

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qvr/archive/set_plan.h"
#include "qvr/data/disc_burner.h"

namespace qvr::archive {

// Finds the drives (through aspiLibrary when given) and selects the one named
// by its letter ("D", "D:"), device node or a part of its description; an
// empty name takes the first recorder. shown receives the name to show;
// error, when no drive was selected, says so.
bool OpenDrive(data::TDiscBurner& burner, const std::string& name, const std::string& aspiLibrary, std::string& shown,
               std::string* error = nullptr);

enum class DrivePhase { Starting, WaitingForBlank, Preparing, Writing, Closing, Verifying, Idle, Failed };
const char* DrivePhaseName(DrivePhase p);

// What one drive does now, for a progress display.
struct DriveStatus {
  std::string drive;  // the name the caller gave (or the recorder found)
  int disc = 0;       // 1-based; 0 between discs
  DrivePhase phase = DrivePhase::Starting;
  uint64_t done = 0, total = 0;  // sectors written while writing, bytes read while verifying
};

struct DiscOutcome {
  int disc = 0;
  bool written = false, verified = false;
  std::string drive;
  std::string error;                // why the disc was not written or not checked
  std::vector<std::string> failed;  // files that did not read back
};

struct SetBurnOptions {
  std::string catalogue;            // the catalogue file
  std::vector<std::string> drives;  // names, letters or device nodes; empty: the first recorder
  std::vector<int> discs;           // 1-based, burned in this order
  std::string workFolder;           // parts of split files and the lists are made here
  int64_t date = 0;                 // the date the lists carry
  double blankWaitSeconds = -1;     // how long a drive waits for a blank disc; < 0: until cancelled
  bool eject = true;                // open the tray when a disc is done
  // Tests and tools: an ASPI library to use, and the scale of the engine's waits for the drive (< 0: as is).
  std::string aspiLibrary;
  double waitScale = -1;
};

class SetBurner {
 public:
  SetBurner(const SetPlan& plan, SetBurnOptions options);
  // True when every disc asked for was written and verified.
  bool Run();
  void Cancel() { cancel_.store(true); }
  bool Cancelled() const { return cancel_.load(); }
  std::vector<DriveStatus> Snapshot() const;
  std::vector<DiscOutcome> Outcomes() const;
  // Lines worth telling the user ("disc 3: insert a blank disc into D:"),
  // called on the drives' threads, one at a time.
  std::function<void(const std::string&)> OnMessage;

 private:
  void DriveLoop(std::size_t slot);
  bool NextDisc(int& disc);
  void Tell(const std::string& text);
  void SetStatus(std::size_t slot, int disc, DrivePhase phase, uint64_t done = 0, uint64_t total = 0);
  void Finish(const DiscOutcome& outcome);

  const SetPlan& plan_;
  const SetBurnOptions options_;
  std::atomic<bool> cancel_{false};
  mutable std::mutex m_;
  std::vector<DriveStatus> status_;
  std::unique_ptr<std::atomic<uint64_t>[]> readBytes_;  // per drive, while it verifies
  std::vector<DiscOutcome> outcomes_;
  std::size_t nextDisc_ = 0;
};

}  // namespace qvr::archive
