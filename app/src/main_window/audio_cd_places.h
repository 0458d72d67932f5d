#pragma once
// The audio CDs in the machine's drives as the add-files window offers them:
// one line per drive with its tracks as "DEVICE/TrackNN.cda" files.

#include <QList>

#include "small/FormSelectFilesDirectories.h"

namespace qvr::app {

QList<TAudioCdPlace> AudioCdPlaces();

// True for the name of a CD track ("…/TrackNN.cda"), which is no file on disk.
bool IsCdTrackPath(const QString& path);

}  // namespace qvr::app
