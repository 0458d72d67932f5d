/*
 * Lists the audio CDs the decoder finds as places for the add-files window, with device and track
 * paths converted through the file-name codec, and tells CD track names apart from files on disk.
 */
#include "main_window/audio_cd_places.h"

#include <QFile>

#include "qvr/audio/decoder/cd_track_listing.h"
#include "qvr/audio/decoder/cd_track_reader.h"

namespace qvr::app {

QList<TAudioCdPlace> AudioCdPlaces() {
  QList<TAudioCdPlace> places;
  for (const audio::decoder::AudioCdEntry& disc : audio::decoder::ListAudioCds()) {
    TAudioCdPlace place;
    place.Device = QFile::decodeName(disc.device.c_str());
    // The caption is the device, two spaces, the description with its whitespace collapsed, then
    // the track count in brackets, so a disc of 12 tracks ends in "(12)".
    place.Caption = QStringLiteral("%1  %2 (%3)")
                        .arg(place.Device, QString::fromStdString(disc.description).simplified())
                        .arg(disc.tracks.size());
    for (const audio::decoder::CdTrackEntry& track : disc.tracks)
      place.Tracks.append({QFile::decodeName(track.path.c_str()), track.seconds});
    places.append(place);
  }
  return places;
}

bool IsCdTrackPath(const QString& path) {
  // The name is converted back to local encoding before parsing; it is a track only when the
  // parser returns a value.
  return audio::decoder::ParseCdaPath(QFile::encodeName(path).toStdString()).has_value();
}

}  // namespace qvr::app
