#pragma once
// Burner calls that talk to the drive and wait for a cache to fill take from
// milliseconds on the virtual recorder to seconds on a real drive (power
// calibration, cue sheet). They run on a helper thread while the window's
// thread keeps painting and serving its timers.

#include <functional>

namespace qvr::app {

// Runs `job` on a helper thread and returns its result. The window's events
// are served meanwhile except user input, which waits until the job has
// returned: nothing can start another job or change the compilation.
bool RunAside(const std::function<bool()>& job);

}  // namespace qvr::app
