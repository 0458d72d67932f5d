#pragma once
// Tracks of an audio CD as sources: "DEVICE/TrackNN.cda" names track NN of the
// drive DEVICE (its node such as /dev/sr0, its letter such as "D:", or its
// id "1:0:0"). The audio is read with READ CD through the audio engine's own
// drive access, so the virtual recorder serves it as well as a real drive.

#include <optional>
#include <string>

#include "qvr/audio/decoder/audio_file_decoder.h"

namespace qvr::audio {
class TSCSIDevice;
}

namespace qvr::audio::decoder {

struct CdaName {
  std::string device;  // what stands before "/TrackNN.cda"
  int track = 0;
};

// The drive and track of a ".cda" path; nothing for any other name.
std::optional<CdaName> ParseCdaPath(const std::string& path);

// Selects the drive `device` names on `drive` (whose device layer is set up);
// false when no drive matches.
bool SelectCdaDrive(TSCSIDevice& drive, const std::string& device);

// Playing time of track `track` of the disc in `drive`; -1 when there is no
// such audio track.
double CdTrackSeconds(TSCSIDevice& drive, int track);

// Reads track `track` into a CD WAVE file; cancellable and with progress like
// the decoding of files.
DecodeResult ReadCdTrackToWave(TSCSIDevice& drive, int track, const std::string& wave_path,
                               const DecodeControl& control = {});

}  // namespace qvr::audio::decoder
