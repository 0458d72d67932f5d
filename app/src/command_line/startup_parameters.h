#pragma once
#include <QString>
#include <QStringList>

namespace qvr::app {

// The process parameters (without the program name) as the command line
// works with them: a parameter naming an existing file or folder relative to
// the working folder becomes absolute, so a text handed to the running
// instance, whose working folder differs, still names the same files.
QStringList StartupParameters(const QStringList& arguments);

// True when the parameters ask for the command line help.
bool IsHelpRequest(const QStringList& parameters);

}  // namespace qvr::app
