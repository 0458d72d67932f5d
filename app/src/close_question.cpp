#include "close_question.h"

namespace qvr::app {

bool MayCloseWithCompilation(bool changed, qvr::config::TConfirmationKeys& keys, const TSaveOnClose& steps) {
  if (!changed) return true;
  if (!keys.DontAsk) {
    bool box = keys.BoxTicked;
    const TWarningAnswer answer = steps.Ask(box);
    if (answer != TWarningAnswer::Yes && answer != TWarningAnswer::No) return false;
    keys.LastAnswer = answer == TWarningAnswer::Yes;
    keys.DontAsk = box;
  }
  // A save that did not happen keeps the window open: the compilation is not lost.
  return !keys.LastAnswer || steps.Save();
}

}  // namespace qvr::app
