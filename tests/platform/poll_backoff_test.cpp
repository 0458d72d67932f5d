/*
 * Checks that PollBackoff's waits start at the first value, double up to the longest, and stop
 * once their sum reaches the limit, with the last wait trimmed to fit.
 */
#include "qvr/platform/poll_backoff.h"

#include <gtest/gtest.h>

#include <vector>

namespace qvr::platform {
namespace {

// The backoff is taken by value, and waits are collected until Next returns a negative number; the
// 100-entry cap keeps an endless backoff from hanging the test.
std::vector<int> Waits(PollBackoff backoff) {
  std::vector<int> waits;
  for (int ms = backoff.Next(); ms >= 0 && waits.size() < 100; ms = backoff.Next()) waits.push_back(ms);
  return waits;
}

TEST(PollBackoff, StartsShortDoublesToTheCeilingAndStopsAtTheLimit) {
  const struct {
    int limit, first, longest;
    std::vector<int> waits;
  } cases[] = {
      {3000, 20, 1000, {20, 40, 80, 160, 320, 640, 1000, 740}},
      {50, 20, 1000, {20, 30}},
      {0, 20, 1000, {}},
      {5, 0, 0, {1, 1, 1, 1, 1}},  // no wait shorter than a millisecond, none endless
  };
  for (const auto& c : cases) EXPECT_EQ(Waits(PollBackoff(c.limit, c.first, c.longest)), c.waits) << c.limit;
}

}  // namespace
}  // namespace qvr::platform
