/*
 * Draws the progress of a long drive operation. On a terminal it is one line, redrawn in place,
 * with the percentage, the time left and a waiting note; elsewhere it is one line per phase and
 * one per stall. Update tracks when the phase began and when the count last moved, and Finish ends
 * a drawn line.
 */
#include "qvr/cli/progress_line.h"

#include <cstdio>
#include <ostream>

namespace qvr::cli {

namespace {

std::string Clock(double seconds) {
  // Rounds to whole seconds: 3725.4 s becomes 3725, printed as 1:02:05, and 125 s under an hour
  // prints as 2:05.
  const auto s = static_cast<long>(seconds + 0.5);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

}  // namespace

std::string ProgressLine::Describe(uint64_t done, uint64_t total, double phaseSeconds, double stalledSeconds) {
  std::string text;
  if (total > 0) {
    const uint64_t shown = done > total ? total : done;
    text = std::to_string(shown * 100 / total) + "%";
    // The rate of the phase so far; no estimate before anything moved.
    if (shown > 0 && shown < total && phaseSeconds > 0)
      text += "  " + Clock(phaseSeconds * static_cast<double>(total - shown) / static_cast<double>(shown)) + " left";
  }
  // With no total, the time of the phase itself counts as waiting.
  if (stalledSeconds >= kWaitAfter || (total == 0 && phaseSeconds >= kWaitAfter)) {
    if (!text.empty()) text += "  ";
    text += "waiting for the drive (" + std::to_string(static_cast<long>(total == 0 ? phaseSeconds : stalledSeconds)) +
            " s)";
  }
  return text;
}

void ProgressLine::Update(const std::string& phase, uint64_t done, uint64_t total, double now,
                          const std::string& extra) {
  // A new phase restarts both clocks, so neither a stall nor the estimate carries over from the
  // previous phase.
  if (phase != phase_) {
    phase_ = phase;
    phaseStart_ = lastMove_ = now;
    lastDone_ = done;
    waitingShown_ = false;
    if (!terminal_) out_ << phase << "\n" << std::flush;
  }
  if (done != lastDone_) {
    lastDone_ = done;
    lastMove_ = now;
    waitingShown_ = false;
  }
  const double stalled = now - lastMove_, elapsed = now - phaseStart_;
  if (!terminal_) {
    const bool waiting = stalled >= kWaitAfter || (total == 0 && elapsed >= kWaitAfter);
    if (waiting && !waitingShown_) {
      out_ << phase << ": waiting for the drive\n" << std::flush;
      waitingShown_ = true;
    }
    return;
  }
  std::string line = "\r" + phase;
  const std::string state = Describe(done, total, elapsed, stalled);
  if (!state.empty()) line += "  " + state;
  if (!extra.empty()) line += "  " + extra;
  out_ << line << "\x1b[K" << std::flush;  // clear what a longer line left behind
  drawn_ = true;
}

void ProgressLine::Finish() {
  if (terminal_ && drawn_) out_ << "\n" << std::flush;
  drawn_ = false;
}

}  // namespace qvr::cli
