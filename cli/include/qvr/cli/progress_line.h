#pragma once
// The progress of a long drive operation as the user follows it: the phase
// ("writing", "closing the session", "finalizing", "verifying", "erasing"),
// the percentage and the time left, and a note when the phase waits on the
// drive (no progress for a while, or a phase the drive does not report on).
//
// On a terminal it is one line rewritten in place; otherwise each phase and
// each wait is written once as a line of its own, so logs stay readable.

#include <cstdint>
#include <iosfwd>
#include <string>

namespace qvr::cli {

class ProgressLine {
 public:
  // Seconds without progress before a phase counts as waiting on the drive.
  static constexpr double kWaitAfter = 2.0;

  ProgressLine(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}

  // done of total units at time now (seconds, any origin); total 0 when the
  // phase reports no progress. extra is appended on a terminal (speed, buffers).
  void Update(const std::string& phase, uint64_t done, uint64_t total, double now, const std::string& extra = {});
  // Ends the line on a terminal.
  void Finish();

  // "42%  1:05 left" and the like; exposed for tests.
  static std::string Describe(uint64_t done, uint64_t total, double phaseSeconds, double stalledSeconds);

 private:
  std::ostream& out_;
  const bool terminal_;
  std::string phase_;
  double phaseStart_ = 0, lastMove_ = 0;
  uint64_t lastDone_ = 0;
  bool waitingShown_ = false, drawn_ = false;
};

}  // namespace qvr::cli
