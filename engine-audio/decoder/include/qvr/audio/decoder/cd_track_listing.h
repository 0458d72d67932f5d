#pragma once
// The audio CDs in the machine's drives, listed as the ".cda" sources the
// decoder reads ("DEVICE/TrackNN.cda"), for windows that offer them as files.

#include <string>
#include <vector>

namespace qvr::audio {
class TSCSIDevice;
}

namespace qvr::audio::decoder {

struct CdTrackEntry {
  int number = 0;
  std::string path;     // "DEVICE/TrackNN.cda"
  double seconds = 0;   // up to the next track's start, as a player counts it
};

struct AudioCdEntry {
  std::string device;       // the drive's node ("/dev/sr0"), else its letter ("E:")
  std::string description;  // the drive's vendor, product and revision
  std::vector<CdTrackEntry> tracks;
};

// The drives of `drive`'s device list (its layer set up) that hold a disc
// with audio tracks, in list order. Data tracks are left out; the drive
// selected before is selected again at the end.
std::vector<AudioCdEntry> ListAudioCds(TSCSIDevice& drive);

// The same through a device of its own on the machine's drives (the virtual
// recorder's when there is no optical drive).
std::vector<AudioCdEntry> ListAudioCds();

}  // namespace qvr::audio::decoder
