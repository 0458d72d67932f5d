/*
 * Runs a series of SCSI commands from the input against drive 0 of a virtual drive set. The set is
 * built once per process, with a settings file in the scratch folder. Each input starts from an
 * ejected drive with its faults cleared, and the chosen medium is then inserted unless it is a
 * pressed one. Each command is executed against a 64 KiB buffer that is zeroed before it. The loop
 * stops after 64 commands or when the input runs out.
 */
#include <memory>
#include <vector>

#include "../fuzz_targets.h"
#include "../input_files.h"
#include "qvr/vdrive/drive.h"
#include "qvr/vdrive/drive_set.h"
#include "qvr/vdrive/media.h"

namespace qvr::fuzz {

// Byte 0 picks the medium; then each command is: CDB length (6, 10, 12 or 16
// by its low bits), the CDB, a direction byte, a 16-bit length and, for
// data-out, that many bytes.
int VdriveCommands(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  // Static so that the drive set outlives each input. The eject and fault clearing below undo
  // whatever the previous input left in the drive.
  static std::unique_ptr<vdrive::DriveSet> set;
  if (!set) {
    const std::string folder = ScratchFolder() + "/vdrive";
    std::filesystem::create_directories(folder);
    const std::string ini = "[settings]\ntime_scale=0\n[drive0]\n";
    WriteInput("vdrive/drives.ini", reinterpret_cast<const std::uint8_t*>(ini.data()), ini.size());
    set = std::make_unique<vdrive::DriveSet>(folder);
  }
  vdrive::Drive& drive = *set->At(0);
  drive.Eject();
  drive.ClearFaults();
  const auto& kinds = vdrive::AllMediaKinds();
  const vdrive::MediaKind kind = kinds[data[0] % kinds.size()];
  std::string error;
  if (vdrive::SpecOf(kind).recording != vdrive::Recording::kPressed) drive.Insert(kind, {}, &error);
  std::size_t at = 1;
  std::vector<std::uint8_t> buffer(65536);
  static const std::size_t kCdbLengths[] = {6, 10, 12, 16};
  for (int commands = 0; at < size && commands < 64; ++commands) {
    const std::size_t cdbLength = kCdbLengths[data[at++] & 3];
    // A command needs its CDB plus the direction byte and two length bytes, and a command cut
    // short ends the run. For example, a 10-byte CDB with 12 bytes left gives 12 < 13, so it
    // breaks.
    if (size - at < cdbLength + 3) break;
    const std::vector<std::uint8_t> cdb(data + at, data + at + cdbLength);
    at += cdbLength;
    const std::uint8_t dir = data[at++] % 3;
    const std::size_t length = std::size_t{data[at]} << 8 | data[at + 1];
    at += 2;
    const auto direction = dir == 0 ? vdrive::DataDirection::kNone
                           : dir == 1 ? vdrive::DataDirection::kIn
                                      : vdrive::DataDirection::kOut;
    std::fill(buffer.begin(), buffer.end(), 0);
    if (direction == vdrive::DataDirection::kOut) {
      // Data-out copies only what the input still holds, and the rest of the buffer stays zero. A
      // length of at most 65535 always fits the 65536-byte buffer, even though Execute gets the
      // full length.
      const std::size_t take = std::min(length, size - at);
      std::copy(data + at, data + at + take, buffer.begin());
      at += take;
    }
    drive.Execute(cdb, direction == vdrive::DataDirection::kNone ? nullptr : buffer.data(),
                  direction == vdrive::DataDirection::kNone ? 0 : length, direction);
  }
  return 0;
}

}  // namespace qvr::fuzz
