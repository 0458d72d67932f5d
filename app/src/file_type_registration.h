#pragma once
#include <QString>

namespace qvr::app {

// Makes project files (".qvr") open with the program: a MIME type and a
// desktop entry under the user's data folder ($XDG_DATA_HOME, default
// ~/.local/share), then tells the desktop databases. Failures are ignored.
// Only a program run from its build tree writes them (MayRegisterFileType).
void RegisterFileType(const QString& executable);
bool InstalledSystemWide();
// Registrations belong to a program run from its build tree: not with
// QUORVELLA_HOME set (a test or a portable folder keeps to its own folder),
// not for an installed program, and not when a package put them in a system
// data folder.
bool MayRegisterFileType(bool home_overridden, bool installed_layout, bool installed_system_wide);

}  // namespace qvr::app
