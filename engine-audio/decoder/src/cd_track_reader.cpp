/*
 * Reads audio tracks named by ".cda" paths directly from a CD drive. ParseCdaPath splits such a
 * path into device and track, and SelectCdaDrive makes that device current. CdTrackSeconds and
 * ReadCdTrackToWave then work on the selected drive through TrackExtent, which reads the TOC again
 * on each call.
 */
#include "qvr/audio/decoder/cd_track_reader.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "qvr/audio/decoder/wave_writer.h"
#include "qvr/audio/scsi_device.h"

namespace qvr::audio::decoder {

namespace {

constexpr std::uint16_t kSectorsPerRead = 27;  // 63,504 bytes, below 64 KiB
constexpr std::size_t kCdSector = 2352;

// First and end LBA of an audio track; false when the disc has no such audio track.
bool TrackExtent(TSCSIDevice& drive, int track, std::int32_t& first, std::int32_t& end) {
  std::vector<TSCSIDevice::TocEntry> toc;
  if (!drive.ReadTocEntries(toc)) return false;
  for (std::size_t i = 0; i + 1 < toc.size(); ++i) {
    // Only entries that have a successor are searched, so a number found only in the last entry
    // yields false.
    if (toc[i].track != track) continue;
    if (!toc[i].audio) return false;
    first = toc[i].start;
    end = toc[i + 1].start;
    // The TOC gives index 1 of each track: the pause before the next track
    // stays with this one, as a CD player counts it.
    return end > first;
  }
  return false;
}

}  // namespace

// For example, "D:/Track07.CDA" gives device "D:" and track 7. "track00.cda", a name with no '/',
// and "/track01.cda" give nothing; the last would have an empty device part.
std::optional<CdaName> ParseCdaPath(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::nullopt;
  std::string name = path.substr(slash + 1);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  // "trackNN.cda": the track number is the two characters after "track".
  if (name.size() != 11 || name.compare(0, 5, "track") != 0 || name.compare(7, 4, ".cda") != 0 ||
      !std::isdigit(static_cast<unsigned char>(name[5])) || !std::isdigit(static_cast<unsigned char>(name[6]))) {
    return std::nullopt;
  }
  const int track = (name[5] - '0') * 10 + (name[6] - '0');
  if (track < 1 || track > 99 || slash == 0) return std::nullopt;
  return CdaName{path.substr(0, slash), track};
}

bool SelectCdaDrive(TSCSIDevice& drive, const std::string& device) {
  std::string letter = device;
  // "E:" and "E" both match by drive letter. Any other name must equal the id before the comma or,
  // for a "/dev/" path, the emulated node of that id.
  if (letter.size() == 2 && letter[1] == ':') letter.pop_back();
  for (const std::string& line : drive.Devices()) {
    // Lines are "H:T:L,X: vendor product revision".
    const std::string id = line.substr(0, line.find(','));
    const std::size_t comma = line.find(',');
    const bool letter_match = letter.size() == 1 && comma != std::string::npos && comma + 1 < line.size() &&
                              std::toupper(static_cast<unsigned char>(line[comma + 1])) ==
                                  std::toupper(static_cast<unsigned char>(letter[0]));
    bool node_match = false;
    if (!letter_match && id != device && device.rfind("/dev/", 0) == 0) {
      int h = 0, t = 0, l = 0;
      if (std::sscanf(id.c_str(), "%d:%d:%d", &h, &t, &l) == 3) {
        node_match = drive.layer().EmulatedNodeOf(static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(t),
                                                  static_cast<std::uint8_t>(l)) == device;
      }
    }
    // The first matching line decides: if selecting it fails, later lines are not tried.
    if (letter_match || id == device || node_match) return drive.SelectDevice(id) && drive.HasDevice();
  }
  return false;
}

// Returns -1 when the disc has no such audio track, so callers must check the value before using
// it as a length.
double CdTrackSeconds(TSCSIDevice& drive, int track) {
  std::int32_t first = 0, end = 0;
  if (!TrackExtent(drive, track, first, end)) return -1;
  return static_cast<double>(end - first) * kCdSector / (kCdRate * kCdFrameBytes);
}

DecodeResult ReadCdTrackToWave(TSCSIDevice& drive, int track, const std::string& wave_path,
                               const DecodeControl& control) {
  DecodeResult result;
  const std::string name = "track " + std::to_string(track) + " of " + drive.DeviceId();
  std::int32_t first = 0, end = 0;
  if (!TrackExtent(drive, track, first, end)) {
    result.status = DecodeStatus::kCannotOpen;
    result.error = name + ": no such audio track on the disc";
    return result;
  }
  WaveWriter out;
  std::string error;
  if (!out.Open(wave_path, error)) {
    result.status = DecodeStatus::kWriteFailed;
    result.error = error;
    return result;
  }
  std::vector<std::uint8_t> buffer(kSectorsPerRead * kCdSector);
  for (std::int32_t lba = first; lba < end;) {
    // Both flags are checked once per chunk, so a stop takes effect after at most one read of
    // kSectorsPerRead sectors.
    if ((control.cancel && control.cancel->load()) || (control.stop && control.stop->load())) {
      result.status = DecodeStatus::kCancelled;
      result.error = "cancelled";
      return result;
    }
    // For example, a 100-sector track is read as 27, 27, 27 and then 19 sectors; the min keeps the
    // last read from passing end.
    const auto count = static_cast<std::uint16_t>(std::min<std::int32_t>(kSectorsPerRead, end - lba));
    if (!drive.ReadCdAudio(lba, count, buffer.data())) {
      result.status = DecodeStatus::kBadData;
      result.error = name + ": read error at sector " + std::to_string(lba) + " (" + drive.LastErrorText() + ")";
      return result;
    }
    if (!out.Append(buffer.data(), count * kCdSector, error)) {
      result.status = DecodeStatus::kWriteFailed;
      result.error = error;
      return result;
    }
    lba += count;
    // Progress is the share of the track's sectors read so far and reaches 1.0 after the last
    // chunk.
    if (control.progress) control.progress(static_cast<double>(lba - first) / (end - first));
  }
  result.frames = out.data_bytes() / kCdFrameBytes;
  if (!out.Finish(error)) {
    result.status = DecodeStatus::kWriteFailed;
    result.error = error;
    return result;
  }
  result.status = DecodeStatus::kOk;
  return result;
}

}  // namespace qvr::audio::decoder
