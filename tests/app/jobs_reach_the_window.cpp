// Compiled with the jobs library's settings by jobs_cannot_include_the_window,
// which passes only when the compiler cannot find the window's headers.
#include "main_window/FormMasterQVR.h"
