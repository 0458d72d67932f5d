/*
 * Takes the character after the first comma, upper-cased; without a comma DriveLetterOf gives
 * empty, ConfiguredDriveLetter the first character.
 */
#include "drive/drive_names.h"

namespace qvr::app {

QString DriveLetterOf(const QString& name) {
  const int comma = name.indexOf(QLatin1Char(','));
  if (comma < 0 || comma + 1 >= name.size()) return {};
  return name.mid(comma + 1, 1).toUpper();
}

QString ConfiguredDriveLetter(const QString& name) {
  const int comma = name.indexOf(QLatin1Char(','));
  return name.mid(comma < 0 ? 0 : comma + 1, 1).toUpper();
}

}  // namespace qvr::app
