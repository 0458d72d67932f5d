#pragma once
// Drive names as the data engine gives them: "h:t:l,X: VENDOR PRODUCT REV".

#include <QString>

namespace qvr::app {

// The letter after the first ",", upper case; empty without a ",".
QString DriveLetterOf(const QString& name);
// The configured drive's letter: the letter after the first ",", or the first character.
QString ConfiguredDriveLetter(const QString& name);

}  // namespace qvr::app
