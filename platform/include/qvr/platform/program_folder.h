#pragma once
// Where the program keeps its configuration, work folders and logs.
//
// The program folder is the executable's folder when that folder is writable
// and not an installed layout (portable use); otherwise the user's data folder
// (UserDataFolder below). QUORVELLA_HOME overrides both; tests use it.
// Every folder returned here ends with '/'.

#include <string>

namespace qvr::platform {

// Folder of the running executable, from /proc/self/exe.
std::string ExecutableFolder();

// Where an installed program's private libraries live, relative to the
// folder of its executables (bin/../lib/quorvella).
inline constexpr const char* kInstalledLibraryFolder = "../lib/quorvella";

// True when the executable sits in an installed layout (its private library
// folder holds the virtual recorder's library). An installed program never
// keeps its files beside the executable, even when root can write there.
bool IsInstalledLayout(const std::string& executable_folder);

// The program folder as described above; created when missing.
std::string ProgramFolder();

// The folder of an installed program: $XDG_DATA_HOME/Quorvella/ (an absolute
// XDG_DATA_HOME only), else ~/.local/share/Quorvella/ in the user's own home
// (HOME when it is an absolute path to a folder of this user, else the
// account's home). Without such a home, or when that folder belongs to
// someone else, a private folder made for this run (mkdtemp, said on
// standard error). Empty only when not even that can be made.
std::string UserDataFolder();

// Appends a trailing '/' when missing.
std::string WithTrailingSlash(std::string path);

}  // namespace qvr::platform
