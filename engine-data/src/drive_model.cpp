/*
 * Reads what the selected drive is and can do, and what medium it holds, and stores the answers in
 * the TSCSIDevice. SelectDevice copies a slot's addressing into the device, reads the INQUIRY
 * strings and always ends in RefreshCapabilities. That fills CapsPage and the Caps flags from the
 * capabilities mode page and from GET CONFIGURATION features. The medium queries share the
 * device's DiscInfo, TrackInfo, ConfigData and DataBuffer, so each result is read right after the
 * command that filled it, and a later query overwrites it. Several queries send write parameters
 * before asking for track information.
 */
#include "qvr/data/drive_model.h"

#include <algorithm>
#include <cstring>

#include "qvr/data/byte_fields.h"
#include "qvr/data/media_type.h"
#include "qvr/data/mmc_commands.h"
#include "qvr/data/write_parameters.h"

namespace qvr::data {

namespace {

// Control bytes become spaces and trailing spaces are dropped, while leading ones stay: e.g. the
// bytes A, B, NUL, space give "AB".
std::string Trimmed(const uint8_t* p, std::size_t n) {
  std::string s(reinterpret_cast<const char*>(p), n);
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The capabilities page in a MODE SENSE answer (at byte 8 or 16), or null.
const uint8_t* CapsPageIn(const uint8_t* answer) {
  // The MODE SENSE (10) header is 8 bytes, so the page sits at byte 8 without a block descriptor
  // and at byte 16 behind one; masking with 0x3F drops the top two bits of the page code byte.
  if ((answer[8] & 0x3F) == 0x2A) return answer + 8;
  if ((answer[16] & 0x3F) == 0x2A) return answer + 16;
  return nullptr;
}

// Asks for the configuration from feature on and compares the first descriptor's code in bytes 8
// and 9; byte 12, which callers test, is that descriptor's first data byte. Unless codeMustMatch
// is set, a current profile of 0 counts as present whatever the code.
bool FeaturePresent(TSCSIDevice& d, uint16_t feature, bool codeMustMatch) {
  if (!GetConfiguration(d, feature, 112)) return false;
  const uint16_t profile = static_cast<uint16_t>(d.ConfigData[6] << 8 | d.ConfigData[7]);
  const uint16_t code = static_cast<uint16_t>(d.ConfigData[8] << 8 | d.ConfigData[9]);
  if (codeMustMatch) return code == feature;
  return profile == 0 || code == feature;
}

bool DiscInfoOk(TSCSIDevice& d) { return ReadDiscInformation(d, d.DiscInfo.data(), 64); }

}  // namespace

// The address fields are set to 255 and '?' before the index is checked, so a bad index leaves no
// drive addressed and returns false; SelectedSlot changes only for a valid index.
bool SelectDevice(TSCSIDevice& d, int index) {
  d.HostAdapter = d.Target = d.Lun = 255;
  d.DriveLetter = '?';
  d.DriveType = 255;
  if (index < 0 || index >= d.DeviceCount) return false;
  const TDeviceSlot& slot = d.Slots[static_cast<std::size_t>(index)];
  d.SelectedSlot = index;
  d.HostAdapter = slot.HostAdapter;
  d.Target = slot.Target;
  d.Lun = slot.Lun;
  d.DriveLetter = slot.DriveLetter;
  d.DriveType = slot.DriveType;
  d.Node.reset();
  ClearTransferRing(d);
  uint8_t answer[256] = {};
  if (!Inquiry(d, answer)) {
    RefreshCapabilities(d);
    return false;
  }
  // Standard INQUIRY data: vendor at bytes 8-15, product at 16-31, revision at 32-35. These are
  // updated only when INQUIRY succeeds.
  d.Vendor = Trimmed(answer + 8, 8);
  d.Product = Trimmed(answer + 16, 16);
  d.Revision = Trimmed(answer + 32, 4);
  RefreshCapabilities(d);
  return true;
}

// Caps come only from the first MODE SENSE answer, kept in CapsPage together with the default
// speeds; the second answer fills the maximum and current speeds and the buffer size. If the first
// fails, every page-derived capability stays false.
void RefreshCapabilities(TSCSIDevice& d) {
  d.CapsPage.fill(0);
  d.Caps.fill(false);
  uint8_t* b = d.DataBuffer.data();
  if (ModeSense10(d, 0x2A, true, b, 128)) {
    if (const uint8_t* page = CapsPageIn(b)) {
      std::memcpy(d.CapsPage.data(), page, 64);
      d.DefaultMaxReadSpeed = static_cast<uint16_t>(page[8] << 8 | page[9]);
      d.DefaultMaxWriteSpeed = static_cast<uint16_t>(page[18] << 8 | page[19]);
    }
  }
  if (ModeSense10(d, 0x2A, false, b, 128)) {
    if (const uint8_t* page = CapsPageIn(b)) {
      d.MaxReadSpeed = static_cast<uint16_t>(page[8] << 8 | page[9]);
      d.BufferSizeKB = static_cast<uint16_t>(page[12] << 8 | page[13]);
      d.CurrentReadSpeed = static_cast<uint16_t>(page[14] << 8 | page[15]);
      d.MaxWriteSpeed = static_cast<uint16_t>(page[18] << 8 | page[19]);
      d.CurrentWriteSpeed = static_cast<uint16_t>(page[20] << 8 | page[21]);
    }
  }
  const uint8_t read = d.CapsPage[2], write = d.CapsPage[3];
  d.Caps[CapCdRRead] = read & 0x01;
  d.Caps[CapCdRwRead] = read & 0x02;
  d.Caps[CapDvdRRead] = read & 0x10;
  d.Caps[CapDvdRamRead] = read & 0x20;
  d.Caps[CapCdRWrite] = write & 0x01;
  d.Caps[CapCdRwWrite] = write & 0x02;
  d.Caps[CapTestWrite] = write & 0x04;
  d.Caps[CapDvdRWrite] = write & 0x10;
  d.Caps[CapDvdRamWrite] = write & 0x20;
  // Underrun protection counts when bit 7 of page byte 4 is set or when the drive answers a MODE
  // SENSE for page 30h at all.
  d.Caps[CapUnderrunProtection] = (d.CapsPage[4] & 0x80) != 0 || ModeSense10(d, 0x30, true, b, 128);

  // Features add capabilities the mode page has no bits for; where byte 12 is tested, the bit
  // decides the write capabilities. Only the DVD+R DL feature must match its code exactly.
  if (FeaturePresent(d, 0x002A, false)) {
    d.Caps[CapDvdPlusRwRead] = d.Caps[CapDvdPlusRRead] = true;
    if (d.ConfigData[12] & 0x01) d.Caps[CapDvdPlusRwWrite] = d.Caps[CapDvdPlusRWrite] = true;
  }
  if (FeaturePresent(d, 0x003B, true)) {
    d.Caps[CapDvdPlusRDlRead] = true;
    if (d.ConfigData[12] & 0x01) d.Caps[CapDvdPlusRDlWrite] = true;
  }
  if (FeaturePresent(d, 0x002F, false) && (d.ConfigData[12] & 0x02))
    d.Caps[CapDvdRwRead] = d.Caps[CapDvdRwWrite] = true;
  if (FeaturePresent(d, 0x0040, false)) d.Caps[CapBdRomRead] = d.Caps[CapBdRRead] = d.Caps[CapBdReRead] = true;
  if (FeaturePresent(d, 0x0041, false)) d.Caps[CapBdRWrite] = d.Caps[CapBdReWrite] = true;
  if (FeaturePresent(d, 0x0050, false))
    d.Caps[CapHdDvdRomRead] = d.Caps[CapHdDvdRRead] = d.Caps[CapHdDvdRamRead] = true;
  if (FeaturePresent(d, 0x0051, false)) d.Caps[CapHdDvdRWrite] = d.Caps[CapHdDvdRamWrite] = true;
}

// Codes 72, 73 and 77 open or close the command log or set SeekQuirk; any other code is answered
// from Caps only inside the listed ranges, e.g. 5 returns Caps[5] and 15 returns 0.
uint8_t QueryDevice(TSCSIDevice& d, uint8_t code, const std::string& logPath) {
  switch (code) {
    case 72: return OpenCommandLog(d, logPath, false) ? 1 : 0;
    case 73: CloseCommandLog(d); return 1;
    case 77: d.SeekQuirk = true; return 1;
    default: break;
  }
  const bool known = (code >= 1 && code <= 14) || (code >= 21 && code <= 32) || code == 41 || code == 42;
  return known && d.Caps[code] ? 1 : 0;
}

// When GET CONFIGURATION fails there are three fallbacks: ATIP from READ TOC format 4, then the
// erasable bit of disc information, then TEST UNIT READY, which picks CD-ROM or no medium.
uint8_t GetMediaType(TSCSIDevice& d) {
  if (GetConfiguration(d, 0, 114)) {
    const auto profile = static_cast<uint16_t>(d.ConfigData[6] << 8 | d.ConfigData[7]);
    // Some drives go on naming the last medium's profile once the tray is
    // open; TEST UNIT READY's own "medium not present" (ASC 3A) is what
    // counts. The probe leaves the last sense as it was: the window asks this
    // during jobs, whose errors are read from it afterwards.
    if (profile != 0) {
      const uint16_t lastSense = d.LastSense.load();
      const bool absent = !TestUnitReady(d) && d.Asc() == 0x3A;
      // Only what the probe stored is undone, not a newer sense of a job.
      uint16_t probed = d.LastSense.load();
      if (probed != lastSense) d.LastSense.compare_exchange_strong(probed, lastSense);
      if (absent) return MediaNone;
    }
    return MediaTypeOfProfile(profile);
  }
  uint8_t* b = d.DataBuffer.data();
  std::memset(b, 0, 30);
  if (ReadTocPmaAtip(d, 4, 0, true, b, 30)) {
    // Byte 6 is the first ATIP data byte after the 4-byte header; with bit 7 clear the disc is
    // taken as CD-ROM, otherwise bit 6 separates rewritable from write-once.
    if ((b[6] & 0x80) == 0) return MediaCdRom;
    return (b[6] & 0x40) ? MediaCdRw : MediaCdR;
  }
  if (DiscInfoOk(d)) return (d.DiscInfo[2] & 0x10) ? MediaCdRw : MediaCdR;
  return TestUnitReady(d) ? MediaCdRom : MediaNone;
}

bool IsRecorder(const TSCSIDevice& d) { return d.CapsPage[3] != 0; }

// The range test relies on the numeric order of the media constants from MediaDvdRam to
// MediaDvdPlusRw.
bool IsErasable(TSCSIDevice& d) {
  const uint8_t m = GetMediaType(d);
  if (m >= MediaDvdRam && m <= MediaDvdPlusRw) return true;
  return DiscInfoOk(d) && (d.DiscInfo[2] & 0x10);
}

// The listed randomly writable media count as writable without asking. Otherwise disc status 0 or
// 1 means yes and 2 means no, while status 3 or a failed read goes on to the track probe, which
// needs nonzero free blocks.
bool IsDiscWritable(TSCSIDevice& d) {
  const uint8_t m = GetMediaType(d);
  if (m == MediaDvdRam || m == MediaDvdRwRestricted || m == MediaDvdPlusRw || m == MediaBdRe) return true;
  if (DiscInfoOk(d)) {
    const int status = d.DiscInfo[2] & 0x03;
    if (status == 0 || status == 1) return true;
    if (status == 2) return false;
  }
  SendWriteParameters(d, false, false, false, m);
  // Track 255 is asked first, then the track after the last; either answer fills TrackInfo.
  const bool ok = ReadTrackInformation(d, 255) || ReadTrackInformation(d, static_cast<uint8_t>(GetLastTrack(d) + 1));
  return ok && d.TrackInfo.FreeBlocks != 0;
}

// A last session whose state bits 2-3 are zero is not counted: byte 4 = 3 with such a session
// gives 2. Without disc information, DVD-RAM counts 1 and every other medium 0.
int GetSessionCount(TSCSIDevice& d) {
  if (!DiscInfoOk(d)) return d.MediaType == MediaDvdRam ? 1 : 0;
  int sessions = d.DiscInfo[4];
  if (((d.DiscInfo[2] >> 2) & 0x03) == 0) --sessions;
  return std::max(0, sessions);
}

uint8_t GetLastTrack(TSCSIDevice& d) { return DiscInfoOk(d) ? d.DiscInfo[6] : 0; }

// Looks in sectors base+16 to base+31 for a "CD001" descriptor, first of type 2 and then of type
// 1, ending each scan at type 255; unreadable sectors are skipped. Returns the absolute sector or
// -1; descriptor must hold a whole sector.
int64_t FindVolumeDescriptor(TSCSIDevice& d, uint32_t base, uint8_t* descriptor, uint8_t* foundType) {
  for (uint8_t wanted : {uint8_t{2}, uint8_t{1}}) {
    for (uint32_t s = 16; s <= 31; ++s) {
      if (!Read10(d, base + s, 1, descriptor)) continue;
      if (std::memcmp(descriptor + 1, "CD001", 5) == 0 && descriptor[0] == wanted) {
        if (foundType) *foundType = wanted;
        return base + s;
      }
      if (std::memcmp(descriptor + 1, "CD001", 5) == 0 && descriptor[0] == 255) break;
    }
  }
  return -1;
}

uint32_t GetVolumeSize(TSCSIDevice& d) {
  SendWriteParameters(d, false, false, false, d.MediaType);
  uint8_t descriptor[2048];
  if (FindVolumeDescriptor(d, 0, descriptor, nullptr) < 0) return 0;
  // Bytes 80-83 of whichever descriptor was found hold the volume space size in little-endian
  // order.
  return Get32LE(descriptor + 80);
}

// Only up to four 8-byte descriptors after the 4-byte header are examined, e.g. b[3] = 24 gives
// three. One with byte 4 zero and 2048-byte blocks wins; otherwise the first descriptor's block
// count is returned.
uint32_t GetFormatCapacity(TSCSIDevice& d) {
  uint8_t b[124] = {};
  if (!ReadFormatCapacities(d, b)) return 0;
  const int listed = std::min(4, b[3] / 8);
  if (listed == 0) return 0;
  for (int i = 0; i < listed; ++i) {
    const uint8_t* e = b + 4 + 8 * i;
    const uint32_t blockLength = static_cast<uint32_t>(e[5] << 16 | e[6] << 8 | e[7]);
    if (e[4] == 0 && blockLength == 2048) return Get32BE(e);
  }
  return Get32BE(b + 4);
}

// Sets d.MediaType as a side effect. Space left is track size minus volume size for media written
// behind a volume, format capacity minus track size for restricted DVD-RW, and otherwise the
// larger of free blocks and track size; a size of all ones gives 0.
uint32_t GetFreeBlocks(TSCSIDevice& d) {
  if (!IsDiscWritable(d)) return 0;
  const uint8_t m = GetMediaType(d);
  d.MediaType = m;
  SendWriteParameters(d, false, false, false, m);
  const bool ok = DiscInfoOk(d) && ReadTrackInformation(d, GetLastTrack(d));
  if (ok) {
    const uint32_t size = d.TrackInfo.TrackSize;
    if (size == 0xFFFFFFFF) return 0;
    if (m == MediaDvdRam || m == MediaDvdPlusRw || m == MediaBdRe) {
      const uint32_t used = GetVolumeSize(d);
      return size > used ? size - used : 0;
    }
    if (m == MediaDvdRwRestricted) {
      const uint32_t capacity = GetFormatCapacity(d);
      return capacity > size ? capacity - size : 0;
    }
    return std::max(d.TrackInfo.FreeBlocks, size);
  }
  // Without track information, DVD-RAM and DVD+RW fall back to format capacity minus volume size.
  if (m == MediaDvdRam || m == MediaDvdPlusRw) {
    const uint32_t capacity = GetFormatCapacity(d), used = GetVolumeSize(d);
    return capacity > used ? capacity - used : 0;
  }
  return 0;
}

// With bit 4 of track byte 6 clear, the capacity is the last track's start plus its size, e.g.
// 1000 + 5000 = 6000; with it set, the format capacity is used unless the size is all ones.
uint32_t GetDiscCapacity(TSCSIDevice& d) {
  SendWriteParameters(d, false, false, false, d.MediaType);
  if (DiscInfoOk(d) && ReadTrackInformation(d, GetLastTrack(d))) {
    if ((d.TrackInfo.raw[6] & 0x10) == 0) return d.TrackInfo.TrackStart + d.TrackInfo.TrackSize;
    return d.TrackInfo.TrackSize == 0xFFFFFFFF ? 0 : GetFormatCapacity(d);
  }
  return GetFormatCapacity(d);
}

// The speeds are stored even when the drive refuses them; Begin sends them again.
bool SetSpeeds(TSCSIDevice& d, uint16_t readSpeed, uint16_t writeSpeed) {
  d.ReadSpeed = readSpeed;
  d.WriteSpeed = writeSpeed;
  return SetCDSpeed(d, readSpeed, writeSpeed);
}

// Clamped at 0 when blank exceeds length; both counters read 0 after they are cleared.
uint32_t GetDriveBufferUsed(const TSCSIDevice& d) {
  const uint32_t length = d.DriveBufferLength.load(), blank = d.DriveBufferBlank.load();
  return length > blank ? length - blank : 0;
}

}  // namespace qvr::data
