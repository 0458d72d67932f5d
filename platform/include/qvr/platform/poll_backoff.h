#pragma once
// The waits between polls of a drive busy with a long operation (formatting,
// flushing its cache, closing a track or session): short at first, because
// most operations end soon after they start, then doubling up to a ceiling so
// that a long one is not asked too often, until the caller's overall limit has
// been waited.

#include <algorithm>

namespace qvr::platform {

class PollBackoff {
 public:
  explicit PollBackoff(int limit_ms, int first_ms = 20, int longest_ms = 1000)
      : left_ms_(limit_ms), next_ms_(std::max(1, first_ms)), longest_ms_(std::max(next_ms_, longest_ms)) {}

  // The next wait in milliseconds, or -1 once the limit has been waited (the
  // last wait is cut to what is left of it).
  int Next() {
    if (left_ms_ <= 0) return -1;
    const int wait = std::min(next_ms_, left_ms_);
    left_ms_ -= wait;
    next_ms_ = std::min(longest_ms_, next_ms_ * 2);
    return wait;
  }

 private:
  int left_ms_;
  int next_ms_;
  int longest_ms_;
};

}  // namespace qvr::platform
