/*
 * Finds every drive that holds audio tracks. ListAudioCds selects each listed device in turn and
 * reads its TOC through AudioTracks. It then reselects the device that was current before, so the
 * caller's selection survives the scan.
 */
#include "qvr/audio/decoder/cd_track_listing.h"

#include <cstdio>

#include "qvr/audio/decoder/cd_track_reader.h"
#include "qvr/audio/scsi_device.h"

namespace qvr::audio::decoder {

namespace {

// 75 sectors of 2352 bytes make one second, so a track spanning 22,500 sectors lasts 22,500 × 2352
// / 176400 = 300 s.
constexpr double kBytesPerSector = 2352, kCdBytesPerSecond = 176400;
constexpr std::uint8_t kLeadOut = 0xAA;

// The name a ".cda" path gives the drive of a device-list line
// ("H:T:L,X: vendor product revision"): its node when it has one, else its letter.
std::string DeviceName(TSCSIDevice& drive, const std::string& line) {
  int h = 0, t = 0, l = 0;
  if (std::sscanf(line.c_str(), "%d:%d:%d", &h, &t, &l) == 3) {
    const std::string node = drive.layer().EmulatedNodeOf(static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(t),
                                                           static_cast<std::uint8_t>(l));
    if (!node.empty()) return node;
  }
  const std::size_t comma = line.find(',');
  // A '?' or nothing after the comma means the line gives no letter; the empty name makes the
  // caller skip that device.
  if (comma == std::string::npos || comma + 1 >= line.size() || line[comma + 1] == '?') return {};
  return std::string(1, line[comma + 1]) + ":";
}

std::vector<CdTrackEntry> AudioTracks(TSCSIDevice& drive, const std::string& device) {
  std::vector<CdTrackEntry> tracks;
  std::vector<TSCSIDevice::TocEntry> toc;
  if (!drive.ReadTocEntries(toc)) return tracks;
  // Each track runs to the start of the next entry (the lead-out after the last).
  for (std::size_t i = 0; i + 1 < toc.size(); ++i) {
    const TSCSIDevice::TocEntry& entry = toc[i];
    // Data tracks, entries numbered outside 1 to 99, and (next line) tracks whose following entry
    // does not start later are left out.
    if (!entry.audio || entry.track < 1 || entry.track > 99 || entry.track == kLeadOut) continue;
    if (toc[i + 1].start <= entry.start) continue;
    char name[16];
    // The path has the form ParseCdaPath accepts, so a listed track can be handed back as a
    // source.
    std::snprintf(name, sizeof name, "/Track%02d.cda", entry.track);
    tracks.push_back({entry.track, device + name,
                      static_cast<double>(toc[i + 1].start - entry.start) * kBytesPerSector / kCdBytesPerSecond});
  }
  return tracks;
}

}  // namespace

std::vector<AudioCdEntry> ListAudioCds(TSCSIDevice& drive) {
  std::vector<AudioCdEntry> discs;
  const std::string selected = drive.DeviceId();
  for (const std::string& line : drive.Devices()) {
    const std::string device = DeviceName(drive, line);
    if (device.empty() || !SelectCdaDrive(drive, device)) continue;
    std::vector<CdTrackEntry> tracks = AudioTracks(drive, device);
    // Description is read while this device is selected, so it describes this disc's drive.
    if (!tracks.empty()) discs.push_back({device, drive.Description(), std::move(tracks)});
  }
  drive.SelectDevice(selected);
  return discs;
}

std::vector<AudioCdEntry> ListAudioCds() {
  TSCSIDevice drive;
  // If InitializeASPI fails, no drive can be asked and the result is an empty list.
  if (!drive.InitializeASPI(true, {})) return {};
  return ListAudioCds(drive);
}

}  // namespace qvr::audio::decoder
