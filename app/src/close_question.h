#pragma once
// Closing the window with a compilation changed since it was last saved or
// opened: Yes saves it and closes, No closes without saving, Cancel stays.
// The don't-ask box remembers the answer it was ticked with, so from then on
// Yes saves and No closes without a question. Cancel, or closing the
// question, decides nothing: nothing is remembered and the window stays.

#include <functional>

#include "config/settings.h"
#include "small/FormWarning.h"

namespace qvr::app {

struct TSaveOnClose {
  // Shows the question with the box ticked as given; returns the answer and the box.
  std::function<TWarningAnswer(bool& box)> Ask;
  // Saves the compilation; false when the user gave up choosing a file or the save failed.
  std::function<bool()> Save;
};

// True when the window may close.
bool MayCloseWithCompilation(bool changed, qvr::config::TConfirmationKeys& keys, const TSaveOnClose& steps);

}  // namespace qvr::app
