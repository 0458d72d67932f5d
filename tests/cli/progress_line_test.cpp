// The progress line of drive operations: the phase, the percentage, the time
// left, and the note when the drive keeps the operation waiting.

#include "qvr/cli/progress_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qvr::cli {
namespace {

TEST(ProgressLine, DescribesPercentTimeLeftAndWaits) {
  const struct {
    uint64_t done, total;
    double phaseSeconds, stalledSeconds;
    const char* text;
  } cases[] = {
      {0, 1000, 0.5, 0.5, "0%"},                                    // nothing moved: no estimate yet
      {250, 1000, 10, 0, "25%  0:30 left"},                         // the phase's own rate
      {999, 1000, 3600, 0, "99%  0:04 left"},
      {100, 10000, 40, 0, "1%  1:06:00 left"},                      // hours
      {1000, 1000, 40, 0, "100%"},
      {1200, 1000, 40, 0, "100%"},                                  // a count past the total
      {500, 1000, 30, 2.5, "50%  0:30 left  waiting for the drive (2 s)"},  // stalled mid-phase
      {0, 0, 1, 1, ""},                                             // a phase with no count, just begun
      {0, 0, 31, 31, "waiting for the drive (31 s)"},               // closing a CD-R session
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProgressLine::Describe(c.done, c.total, c.phaseSeconds, c.stalledSeconds), c.text)
        << c.done << "/" << c.total << " after " << c.phaseSeconds << " s";
}

TEST(ProgressLine, OffATerminalEachPhaseAndEachWaitIsOneLine) {
  std::ostringstream out;
  ProgressLine p(out, false);
  p.Update("writing", 0, 100, 0.0);
  p.Update("writing", 50, 100, 1.0);
  p.Update("writing", 100, 100, 2.0);
  p.Update("closing the session", 0, 0, 2.5);
  p.Update("closing the session", 0, 0, 4.0);
  p.Update("closing the session", 0, 0, 5.0);
  p.Update("closing the session", 0, 0, 9.0);
  p.Update("verifying", 10, 100, 9.5);
  p.Finish();
  EXPECT_EQ(out.str(),
            "writing\nclosing the session\nclosing the session: waiting for the drive\nverifying\n");
}

TEST(ProgressLine, OnATerminalOneLineIsRewritten) {
  std::ostringstream out;
  ProgressLine p(out, true);
  p.Update("writing", 0, 100, 0.0, "0.0/0.2 MB");
  p.Update("writing", 40, 100, 4.0, "0.1/0.2 MB");
  p.Finish();
  EXPECT_EQ(out.str(), "\rwriting  0%  0.0/0.2 MB\x1b[K\rwriting  40%  0:06 left  0.1/0.2 MB\x1b[K\n");
}

}  // namespace
}  // namespace qvr::cli
