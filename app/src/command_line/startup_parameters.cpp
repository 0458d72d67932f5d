/*
 * Builds the command line's parameters from the process arguments, skipping the program name and
 * making existing relative paths absolute, and recognises a lone help switch.
 */
#include "command_line/startup_parameters.h"

#include <QDir>
#include <QFileInfo>

namespace qvr::app {

QStringList StartupParameters(const QStringList& arguments) {
  QStringList parameters;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    const QFileInfo info(argument);
    // Empty, absolute and nonexistent arguments pass through unchanged.
    parameters.append(!argument.isEmpty() && info.isRelative() && info.exists() ? info.absoluteFilePath() : argument);
  }
  return parameters;
}


bool IsHelpRequest(const QStringList& parameters) {
  return parameters.size() == 1 &&
         (parameters.first() == QLatin1String("--help") || parameters.first() == QLatin1String("-h"));
}

}  // namespace qvr::app
