// The MMC commands of the audio engine's drive, one request each.
#include <algorithm>
#include <cstring>

#include "qvr/audio/scsi_device.h"

namespace qvr::audio {

namespace {

// B takes the byte at a bit shift and is used to lay out big-endian CDB fields.
std::uint8_t B(std::uint32_t value, int shift) { return static_cast<std::uint8_t>(value >> shift); }

// Reads a big-endian 32-bit value from four reply bytes.
std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

bool TSCSIDevice::TestUnitReady(std::uint32_t timeout_ms) {
  // The first argument is the CDB length, 6, 10 or 12, matching the opcode's group.
  return Send(6, {0x00}, kFlagsNoData, nullptr, 0, timeout_ms).ok();
}

bool TSCSIDevice::RezeroUnit() { return Send(6, {0x01}, kFlagsNoData, nullptr, 0, 10000).ok(); }

bool TSCSIDevice::RequestSense(std::uint8_t* buffer, std::uint8_t allocation) {
  // allocation is both CDB byte 4 and the transfer length, so at most 255 sense bytes are asked
  // for.
  return Send(6, {0x03, 0, 0, 0, allocation}, kFlagsDataIn, buffer, allocation, 10000).ok();
}

bool TSCSIDevice::Inquiry() {
  std::uint8_t answer[128] = {};
  bool ok = Send(6, {0x12, 0, 0, 0, 128}, kFlagsDataIn, answer, sizeof answer, 10000).ok();
  // inquiry_ is overwritten even on failure, taking whatever the zeroed buffer holds.
  std::memcpy(inquiry_.data(), answer, sizeof answer);
  return ok;
}

bool TSCSIDevice::StartStopUnit(bool load) {
  // The close-after-request setting is on only around this one command and is switched off again
  // whatever the outcome; load sends 3 and eject sends 2.
  layer_.SetCloseAfterRequest(true);
  bool ok = Send(6, {0x1B, 0, 0, 0, static_cast<std::uint8_t>(load ? 3 : 2)}, kFlagsNoData, nullptr, 0, 20000).ok();
  layer_.SetCloseAfterRequest(false);
  return ok;
}

bool TSCSIDevice::PreventAllowRemoval(bool prevent) {
  // Preventing removal is sent plainly; only allowing removal uses close-after-request.
  if (prevent) return Send(6, {0x1E, 0, 0, 0, 1}, kFlagsNoData, nullptr, 0, 10000).ok();
  layer_.SetCloseAfterRequest(true);
  bool ok = Send(6, {0x1E, 0, 0, 0, 0}, kFlagsNoData, nullptr, 0, 10000).ok();
  layer_.SetCloseAfterRequest(false);
  return ok;
}

bool TSCSIDevice::Write10(std::int32_t lba, std::uint16_t blocks, const std::uint8_t* data, std::uint32_t length,
                          std::uint8_t flags) {
  const auto a = static_cast<std::uint32_t>(lba);
  // The LBA fills bytes 2–5 and the block count bytes 7–8; flags come from the caller, and the
  // timeout is 120 s.
  return Send(10, {0x2A, 0, B(a, 24), B(a, 16), B(a, 8), B(a, 0), 0, B(blocks, 8), B(blocks, 0)}, flags,
              const_cast<std::uint8_t*>(data), length, 120000)
      .ok();
}

bool TSCSIDevice::SynchronizeCache(bool immediate, std::uint32_t timeout_ms) {
  return Send(10, {0x35, static_cast<std::uint8_t>(immediate ? 0x02 : 0x00)}, kFlagsNoData, nullptr, 0, timeout_ms)
      .ok();
}

bool TSCSIDevice::ReadTocPmaAtip(std::uint8_t format, bool msf, std::uint8_t* buffer, std::uint8_t allocation) {
  // msf sets bit 0x02 of byte 1, format goes in byte 2, and allocation goes in the last byte,
  // which caps the reply at 255 bytes.
  return Send(10, {0x43, static_cast<std::uint8_t>(msf ? 0x02 : 0x00), format, 0, 0, 0, 0, 0, allocation},
              kFlagsDataIn, buffer, allocation, 10000)
      .ok();
}

bool TSCSIDevice::ReadTocEntries(std::vector<TocEntry>& entries) {
  entries.clear();
  std::uint8_t reply[4 + 100 * 8] = {};
  const std::uint16_t n = sizeof reply;
  // Byte 6 = 1 asks for descriptors from track 1 on, with room for 100 eight-byte descriptors.
  if (!Send(10, {0x43, 0, 0, 0, 0, 0, 1, B(n, 8), B(n, 0)}, kFlagsDataIn, reply, n, 10000).ok()) return false;
  // The reply length is the header's data length plus 2, clamped to the buffer; a length of 26
  // gives 28 bytes, so descriptors are read at 4, 12 and 20.
  const std::size_t length = std::min<std::size_t>((reply[0] << 8 | reply[1]) + 2u, sizeof reply);
  for (std::size_t at = 4; at + 8 <= length; at += 8) {
    const std::uint8_t* d = reply + at;
    // Each descriptor gives the track number from byte 2, audio when bit 0x04 of byte 1 is clear,
    // and the start address from bytes 4–7.
    entries.push_back({d[2], (d[1] & 0x04) == 0,
                       static_cast<std::int32_t>(std::uint32_t{d[4]} << 24 | std::uint32_t{d[5]} << 16 |
                                                 std::uint32_t{d[6]} << 8 | d[7])});
  }
  // A successful command with no descriptors still returns false.
  return !entries.empty();
}

bool TSCSIDevice::ReadCdAudio(std::int32_t lba, std::uint16_t count, std::uint8_t* out) {
  const auto a = static_cast<std::uint32_t>(lba);
  // Expected sector type CD-DA, user data only.
  return Send(12, {0xBE, 0x04, B(a, 24), B(a, 16), B(a, 8), B(a, 0), 0, B(count, 8), B(count, 0), 0x10, 0, 0},
              kFlagsDataIn, out, count * 2352u, 30000)
      .ok();
}

bool TSCSIDevice::ReadCdTextPacks(std::vector<std::uint8_t>& packs) {
  packs.clear();
  // 8 blocks of 256 packs at most, behind the 4-byte header.
  std::vector<std::uint8_t> reply(4 + 8 * 256 * 18);
  // 4 + 8 × 256 × 18 = 36868 bytes, which fits the 16-bit allocation field.
  const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(reply.size(), 0xFFFF));
  if (!Send(10, {0x43, 0, 5, 0, 0, 0, 0, B(n, 8), B(n, 0)}, kFlagsDataIn, reply.data(), n, 10000).ok()) return false;
  const std::size_t length = std::min<std::size_t>((reply[0] << 8 | reply[1]) + 2u, reply.size());
  // A trailing partial pack is dropped: a length of 63 leaves 59 data bytes, and 59 % 18 = 5, so
  // 54 bytes (three packs) are kept; an empty reply still returns true.
  if (length > 4) packs.assign(reply.begin() + 4, reply.begin() + static_cast<std::ptrdiff_t>(length - (length - 4) % 18));
  return true;
}

bool TSCSIDevice::GetConfiguration(std::uint8_t rt, std::uint16_t feature, std::uint8_t* buffer,
                                   std::uint8_t allocation) {
  // rt goes in byte 1 and the feature number in bytes 2–3; the 8-bit allocation caps the reply at
  // 255 bytes.
  return Send(10, {0x46, rt, B(feature, 8), B(feature, 0), 0, 0, 0, 0, allocation}, kFlagsDataIn, buffer,
              allocation, 30000)
      .ok();
}

bool TSCSIDevice::ReadDiscInformation() {
  std::array<std::uint8_t, 56> answer{};
  // The cached disc information is replaced only on success, and under state_mutex_ so readers of
  // LastDiscInformation see a whole copy.
  if (!Send(10, {0x51, 0, 0, 0, 0, 0, 0, 0, 56}, kFlagsDataIn, answer.data(), 56, 10000).ok()) return false;
  std::lock_guard lock(state_mutex_);
  disc_information_ = answer;
  return true;
}

bool TSCSIDevice::ReadTrackInformation(std::uint8_t track) {
  std::uint8_t a[40] = {};
  // Byte 1 = 1 addresses the track by number; the timeout is 60 s.
  if (!Send(10, {0x52, 1, 0, 0, 0, track, 0, 0, 40}, kFlagsDataIn, a, sizeof a, 60000).ok()) return false;
  TrackInformation info;
  // The track and session numbers join the high byte at 32 or 33 with the low byte at 2 or 3.
  info.track_number = static_cast<std::uint16_t>(a[32] << 8 | a[2]);
  info.session_number = static_cast<std::uint16_t>(a[33] << 8 | a[3]);
  info.track_mode = a[5] & 0x0F;
  info.data_mode = a[6] & 0x0F;
  info.blank = (a[6] & 0x40) != 0;
  info.nwa_valid = (a[7] & 0x01) != 0;
  info.track_start = static_cast<std::int32_t>(Be32(a + 8));
  info.next_writable = static_cast<std::int32_t>(Be32(a + 12));
  info.free_blocks = Be32(a + 16);
  info.track_size = Be32(a + 24);
  std::lock_guard lock(state_mutex_);
  track_information_ = info;
  return true;
}

// This command is given 150 s to complete.
bool TSCSIDevice::SendOpcInformation() { return Send(10, {0x54, 1}, kFlagsNoData, nullptr, 0, 150000).ok(); }

bool TSCSIDevice::ModeSelect10(const std::uint8_t* data, std::uint8_t length) {
  // Byte 1 sets 0x10, and the 8-bit length caps the parameter list at 255 bytes.
  return Send(10, {0x55, 0x10, 0, 0, 0, 0, 0, 0, length}, kFlagsDataOut, const_cast<std::uint8_t*>(data), length,
              10000)
      .ok();
}

bool TSCSIDevice::ModeSense10(std::uint8_t page, bool defaults, std::uint8_t* buffer, std::uint16_t allocation) {
  // The caller's buffer is cleared first and filled only from a successful reply, so a failure
  // leaves zeros.
  std::memset(buffer, 0, allocation);
  std::vector<std::uint8_t> answer(allocation);
  const std::uint8_t page_byte = static_cast<std::uint8_t>(defaults ? page | 0x80 : page);
  if (!Send(10, {0x5A, 0, page_byte, 0, 0, 0, 0, B(allocation, 8), B(allocation, 0)}, kFlagsDataIn,
            answer.data(), allocation, 20000)
           .ok()) {
    return false;
  }
  std::memcpy(buffer, answer.data(), allocation);
  return true;
}

bool TSCSIDevice::CloseTrackSession(bool session, bool immediate) {
  // Closing a session sends close function 2 with track 0, and closing a track sends function 1
  // with track 0xFF; immediate sets bit 0 of byte 1, and the timeout is 180 s.
  return Send(10,
              {0x5B, static_cast<std::uint8_t>(immediate ? 1 : 0), static_cast<std::uint8_t>(session ? 2 : 1), 0, 0,
               static_cast<std::uint8_t>(session ? 0 : 0xFF)},
              kFlagsNoData, nullptr, 0, 180000)
      .ok();
}

bool TSCSIDevice::ReadBufferCapacity() {
  std::uint8_t a[32] = {};
  if (!Send(10, {0x5C, 0, 0, 0, 0, 0, 0, 0, 32}, kFlagsDataIn, a, sizeof a, 10000).ok()) {
    free_buffer_size_ = 0;
    return false;
  }
  const std::uint32_t size = Be32(a + 4);
  const std::uint32_t free = Be32(a + 8);
  buffer_size_ = size;
  // A free size of 0xFFFFFFFF is taken as the whole buffer free; a failed command zeroes only
  // free_buffer_size_.
  free_buffer_size_ = free == 0xFFFFFFFFu ? size : free;
  return true;
}

bool TSCSIDevice::SendCueSheet(const std::uint8_t* data, std::uint16_t length) {
  // The cue sheet length goes big-endian in bytes 7–8; the timeout is 30 s.
  return Send(10, {0x5D, 0, 0, 0, 0, 0, 0, B(length, 8), B(length, 0)}, kFlagsDataOut,
              const_cast<std::uint8_t*>(data), length, 30000)
      .ok();
}

bool TSCSIDevice::SetCdSpeed(std::uint16_t read_kbps, std::uint16_t write_kbps) {
  // A speed of 0 is sent as 0xFFFF in its big-endian field.
  const std::uint16_t r = read_kbps == 0 ? 0xFFFF : read_kbps;
  const std::uint16_t w = write_kbps == 0 ? 0xFFFF : write_kbps;
  return Send(12, {0xBB, 0, B(r, 8), B(r, 0), B(w, 8), B(w, 0)}, kFlagsNoData, nullptr, 0, 10000).ok();
}

}  // namespace qvr::audio
