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

double FamilyOneX(int code) {
  if (code >= 4 && code <= 12) return 1385.0;
  if (code >= 13 && code <= 19) return 4495.5;
  return 176.46;
}

}  // namespace qvr::app
