/*
 * Prepares a drive and its medium for recording, then writes and closes a session through
 * DriveSink. PrepareDriveBurn runs first: it records the medium type in the device, sends write
 * parameters, formats sequential or restricted DVD-RW, and works out where the session starts and
 * where its volume space begins. DriveSink needs Begin before any Write and Close after the last
 * one. Begin sets speeds and streaming, and for DVD-R the time stamp and track reservation; it
 * also counts the existing sessions, which Close uses to number tracks. Write sends each slot with
 * retries, first_ makes the sector-0 copy happen on the first call only, and formatTried_ stops
 * WriteSlot from formatting twice.
 */
#include "qvr/data/drive_burn.h"

#include <ctime>
#include <cstring>

#include "qvr/data/byte_fields.h"
#include "qvr/data/drive_model.h"
#include "qvr/data/media_type.h"
#include "qvr/data/mmc_commands.h"
#include "qvr/data/write_parameters.h"

namespace qvr::data {

// Twelve-byte parameter lists handed to FormatUnit with 0x11; PrepareDriveBurn picks among the
// first three for DVD-RW, and FirstWriteFormat returns one of the last two.
const uint8_t kQuickFirst[12] = {0x00, 0xA2, 0x00, 0x08, 0x00, 0x00, 0x03, 0xE8, 0x54, 0x00, 0x00, 0x10};
const uint8_t kQuickSecond[12] = {0x00, 0x82, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x54, 0x00, 0x00, 0x10};
const uint8_t kGrowRestricted[12] = {0x00, 0x82, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x4C, 0x00, 0x00, 0x10};
const uint8_t kPlusRWFull[12] = {0x00, 0x82, 0x00, 0x08, 0x00, 0x23, 0x05, 0x40, 0x98, 0x00, 0x00, 0x00};
const uint8_t kBDREFormat[12] = {0x00, 0x82, 0x00, 0x08, 0x00, 0x00, 0x02, 0x80, 0xC0, 0x00, 0x10, 0x00};

uint32_t WriteBlocking(uint8_t mediaType) {
  // Restricted overwrite DVD-RW takes writes of whole 16-sector ECC blocks only.
  return mediaType == MediaDvdRwRestricted ? 16 : 1;
}

// A null result means the medium has no first-write format, and both callers then give up on
// formatting.
const uint8_t* FirstWriteFormat(uint8_t mediaType) {
  // Rewritable media that come unformatted refuse the first write with
  // 30h/05h until they are formatted.
  if (mediaType == MediaDvdPlusRw) return kPlusRWFull;
  if (mediaType == MediaBdRe) return kBDREFormat;
  return nullptr;
}

namespace {

// For these media a new session is placed at the end of the existing ISO 9660 volume rather than
// after the last track.
bool AppendsBehindVolume(uint8_t m) { return m == MediaDvdPlusRw || m == MediaDvdRam || m == MediaBdRe; }

// Media for which Begin sends a SET STREAMING descriptor; any medium not listed, CD and DVD-RAM
// among them, gets none.
bool UsesStreaming(uint8_t m) {
  switch (m) {
    case MediaDvdR: case MediaDvdRwRestricted: case MediaDvdRwSequential: case MediaDvdPlusRw: case MediaDvdPlusR:
    case MediaDvdPlusRDl: case MediaBdR: case MediaBdRRandom: case MediaBdRe: case MediaHdDvdR: case MediaHdDvdRam:
      return true;
    default:
      return false;
  }
}

// Reads only the 42-byte form of disc information; it is the command repeated through
// WhileNotReady while a format or close completes.
void DiscInfo42(TSCSIDevice& d) { ReadDiscInformation(d, d.DiscInfo.data(), 42); }

// With both counters at zero, GetDriveBufferUsed reports 0 until ReadBufferCapacity fills them
// again.
void ClearBufferCounters(TSCSIDevice& d) {
  d.DriveBufferLength.store(0);
  d.DriveBufferBlank.store(0);
}

// The time stamp of a DVD-R recording: header, then "YYYYMMDDhhmmss".
void TimeStamp(uint8_t* list22) {
  // The list is zeroed first, so every byte outside byte 1 and the 14 digits stays 0; the year is
  // taken modulo 10000 to keep four digits, and only the 14 digits are copied, without the
  // terminating NUL.
  std::memset(list22, 0, 22);
  list22[1] = 0x14;
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[40];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", (tm.tm_year + 1900) % 10000, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::memcpy(list22 + 8, text, 14);
}

}  // namespace

// MediaType is set first because helpers such as GetVolumeSize send write parameters for
// d.MediaType. When neither track query succeeds, sessionStart and volumeBase keep the values
// DrivePlacement starts with.
DrivePlacement PrepareDriveBurn(TSCSIDevice& d, uint8_t m) {
  d.MediaType = m;
  DrivePlacement p;
  p.parametersAccepted = SendWriteParameters(d, d.TestWrite, d.BurnProof, false, m);
  ReadDiscInformation(d, d.DiscInfo.data(), 64);
  if (m == MediaDvdRwSequential || m == MediaDvdRwRestricted) {
    if (m == MediaDvdRwSequential) {
      // Sequential DVD-RW gets the first list; the second is sent only if the drive refuses the
      // first.
      if (!FormatUnit(d, 0x11, kQuickFirst, 12)) FormatUnit(d, 0x11, kQuickSecond, 12);
    } else {
      FormatUnit(d, 0x11, kGrowRestricted, 12);
    }
    // Formatting can leave the drive not ready, so disc information is polled through
    // WhileNotReady before the placement below is read.
    WhileNotReady(d, false, [&d] { DiscInfo42(d); });
  }
  // Three placements: behind the volume (both values are its size, 0 when no volume descriptor is
  // found), at the last track's next writable address, or at track 1's start with volumeBase left
  // as it was.
  if (AppendsBehindVolume(m)) {
    p.sessionStart = p.volumeBase = GetVolumeSize(d);
  } else if (ReadTrackInformation(d, GetLastTrack(d))) {
    p.sessionStart = d.TrackInfo.NextWritable == 1000 ? 0 : d.TrackInfo.NextWritable;
    // A later session's volume space reaches from sector 0 to its own end
    // (ECMA-119: every extent lies inside the volume space).
    p.volumeBase = p.sessionStart;
  } else if (ReadTrackInformation(d, 1)) {
    p.sessionStart = d.TrackInfo.TrackStart;
  }
  // d.TrackInfo holds whatever the branch above last read; on the volume branch this function read
  // no track.
  p.udfSessionOffset = d.TrackInfo.TrackStart;
  return p;
}

// sessionStart is used only when burnFromFile is false; a file burn starts at sector 0 in Begin.
DriveSink::DriveSink(TSCSIDevice& device, EngineState& state, uint8_t mediaType, bool burnFromFile,
                     uint32_t sessionStart, uint32_t totalSectors)
    : d_(device),
      state_(state),
      media_(mediaType),
      burnFromFile_(burnFromFile),
      sessionStart_(sessionStart),
      totalSectors_(totalSectors) {}

// Must run before the first Write: it refreshes disc information and buffer capacity, sets speeds,
// and records sessions_, from which CloseByMedium numbers the tracks it closes.
void DriveSink::Begin() {
  ClearBufferCounters(d_);
  SynchronizeCache(d_, false);
  RezeroUnit(d_);
  SendWriteParameters(d_, d_.TestWrite, d_.BurnProof, false, media_);
  ReadDiscInformation(d_, d_.DiscInfo.data(), 64);
  ReadBufferCapacity(d_);
  const uint32_t lba = burnFromFile_ ? 0 : sessionStart_;
  // Sent a second time with the third flag set only for DVD+R when the disc is not to be
  // finalized; for every other medium that flag stays false.
  SendWriteParameters(d_, d_.TestWrite, d_.BurnProof, media_ == MediaDvdPlusR ? !d_.FinalizeDisc : false, media_);
  SetCDSpeed(d_, d_.ReadSpeed, d_.WriteSpeed);
  if (UsesStreaming(media_)) {
    // The end comes from the last track's size; when that query fails it is the image size plus
    // the start, e.g. 5000 sectors at 30000 give 35000, or 5000 for a file burn.
    const uint32_t end = ReadTrackInformation(d_, GetLastTrack(d_)) ? d_.TrackInfo.TrackSize : totalSectors_ + lba;
    uint8_t descriptor[28] = {};
    Put32BE(descriptor + 8, end);
    Put32BE(descriptor + 12, d_.CurrentReadSpeed);
    Put32BE(descriptor + 16, 1000);
    Put32BE(descriptor + 20, d_.CurrentWriteSpeed);
    Put32BE(descriptor + 24, 1000);
    SetStreaming(d_, descriptor, sizeof descriptor);
  }
  sessions_ = GetSessionCount(d_);
  // Only DVD-R gets a time stamp structure and a track reserved for totalSectors before writing.
  if (media_ == MediaDvdR) {
    uint8_t stamp[22];
    TimeStamp(stamp);
    SendDVDStructure(d_, 0x0F, stamp, sizeof stamp);
    ReserveTrack(d_, totalSectors_);
  }
  SetCloseAfterCommand(d_, false);
}

// Always returns false so write paths can end with return Failed(); a zero sense code leaves the
// state's error untouched.
bool DriveSink::Failed() {
  const uint32_t code = d_.SenseCode();
  // The failed write's sense code is the burn's error; the closing commands
  // that follow must not replace it.
  if (code != 0 && state_.Error() == 0) state_.SetError(code);
  return false;
}

bool DriveSink::FormatForFirstWrite() {
  // Set before the attempt, so WriteSlot will not format again even when this format fails.
  formatTried_ = true;
  const uint8_t* list = FirstWriteFormat(media_);
  if (!list || !FormatUnit(d_, 0x11, list, 12)) return false;
  WhileNotReady(d_, true, [this] { DiscInfo42(d_); });
  return true;
}

// Writes the slot a second time at LBA 0. A 30h/05h refusal on a formattable medium formats it;
// the first such refusal retries at once without a wait, while later ones go on to the checks
// below.
bool DriveSink::CopyFirstSlotToSectorZero(const uint8_t* data, uint32_t bytes) {
  const auto sectors = static_cast<uint16_t>(SectorsFor(bytes));
  // A busy drive is asked again for up to 1000 s, one that was reset or
  // said nothing for up to two minutes: short waits first, growing to a second.
  platform::PollBackoff busyWaits(1000000), retryWaits(120000);
  for (int k = 0;;) {
    if (Write10(d_, 0, sectors, sectors * kSectorBytes, data)) return true;
    const uint8_t asc = d_.Asc();
    if (asc == 0x30 && d_.Ascq() == 0x05 && FirstWriteFormat(media_)) {
      FormatForFirstWrite();
      if (k == 0) {
        ++k;
        continue;
      }
    }
    ++k;
    // Anything other than busy, not ready (04h), no sense (00h) or reset (29h) ends the copy at
    // once.
    if (!d_.Busy && asc != 0x04 && asc != 0x00 && asc != 0x29) return Failed();
    // Busy and not-ready waits draw on the longer budget and the rest on the shorter; Next gives a
    // negative delay once its budget is spent.
    const int ms = (d_.Busy || asc == 0x04 ? busyWaits : retryWaits).Next();
    if (ms < 0) return Failed();
    d_.Waits.Sleep(ms);
  }
}

// Retries a busy or not-ready drive up to 5000 times, 100 ms apart (about 500 s of sleeping), and
// stops at once when the state's error shows an abort.
bool DriveSink::WriteSlot(const uint8_t* data, uint32_t bytes, uint32_t lba) {
  // Whole sectors go out (whole ECC blocks where the medium takes no less);
  // the slot is zero behind a short last piece.
  const uint32_t unit = WriteBlocking(media_);
  // E.g. 20 sectors with a unit of 16 become (20 + 15) / 16 * 16 = 32; with a unit of 1 the count
  // is unchanged.
  const auto sectors = static_cast<uint16_t>((SectorsFor(bytes) + unit - 1) / unit * unit);
  for (int tries = 0; tries < 5000; ++tries) {
    if (Write10(d_, lba, sectors, sectors * kSectorBytes, data)) return true;
    if (state_.Error() == OperationAborted) return false;
    const uint8_t asc = d_.Asc();
    if (!d_.Busy && asc != 0x00 && asc != 0x04) {
      // A DVD+RW or BD-RE that was never formatted refuses writes; format it once.
      if (asc == 0x30 && d_.Ascq() == 0x05 && !formatTried_ && FormatForFirstWrite()) continue;
      return Failed();
    }
    d_.Waits.Sleep(100);
  }
  return Failed();
}

// Callers give each slot its LBA; only the first call may also copy the slot to sector 0 before
// writing it at lba.
bool DriveSink::Write(const uint8_t* data, uint32_t bytes, uint32_t lba) {
  if (first_) {
    first_ = false;
    const bool rewritesStart = media_ == MediaDvdPlusRw || media_ == MediaDvdRwRestricted ||
                               media_ == MediaDvdRwSequential || media_ == MediaDvdRam;
    // Only media that rewrite their start, and never a file burn; a session at lba 0 already is
    // sector 0, so no copy is made.
    if (!burnFromFile_ && rewritesStart) {
      SynchronizeCache(d_, false);
      // A session behind an existing volume: its descriptors also go to
      // sector 0, where readers look, so they describe the whole disc.
      if (lba != 0 && !CopyFirstSlotToSectorZero(data, bytes)) return false;
      SynchronizeCache(d_, false);
    }
  }
  if (!WriteSlot(data, bytes, lba)) return false;
  // countdown_ drops by one per write; once it is below zero the buffer is read and it restarts at
  // 5, so from then on one buffer read follows every sixth write.
  if (--countdown_ < 0) {
    ReadBufferCapacity(d_);
    countdown_ = 5;
  }
  return true;
}

// Closes what the sink wrote, by medium, numbering tracks from sessions_ as counted in Begin.
void DriveSink::CloseByMedium() {
  const int s = sessions_;
  const auto track = [](int n) { return static_cast<uint8_t>(n); };
  switch (media_) {
    case MediaDvdR:
      SynchronizeCache(d_, false);
      ClearBufferCounters(d_);
      // E.g. with s = 0, tracks 1 and 2 are closed with function 1, then function 2 is sent with
      // number 3.
      CloseTrackSession(d_, false, 1, track(s + 1));
      CloseTrackSession(d_, false, 1, track(s + 2));
      CloseTrackSession(d_, false, 2, track(s + 3));
      return;
    case MediaDvdPlusR:
    case MediaDvdPlusRDl:
      SynchronizeCache(d_, false);
      ClearBufferCounters(d_);
      CloseTrackSession(d_, false, 1, track(s + 1));
      // DVD+R drives ignore the multi-session field of page 05h: only close
      // function 6 finalizes the disc, on single and double layer alike.
      if (d_.FinalizeDisc) {
        CloseTrackSession(d_, false, 6, 0);
      } else {
        // Without finalizing, single-layer DVD+R sends 255 as the number and double layer sends 0.
        CloseTrackSession(d_, false, 2, media_ == MediaDvdPlusR ? 255 : 0);
      }
      return;
    case MediaDvdPlusRw:
      SynchronizeCache(d_, false);
      ClearBufferCounters(d_);
      CloseTrackSession(d_, false, 3, 255);
      return;
    case MediaDvdRwRestricted:
    case MediaDvdRwSequential:
      SynchronizeCache(d_, false);
      ClearBufferCounters(d_);
      CloseTrackSession(d_, false, 1, 1);
      CloseTrackSession(d_, true, 2, 0);
      WhileNotReady(d_, true, [this] { DiscInfo42(d_); });
      return;
    default:
      break;
  }
  // CD and every other medium not handled above: the cache is synchronized with the first flag set
  // and, except on DVD-RAM, WhileNotReady runs with disc information and then TEST UNIT READY.
  SynchronizeCache(d_, true);
  if (media_ != MediaDvdRam) {
    WhileNotReady(d_, false, [this] { DiscInfo42(d_); });
    WhileNotReady(d_, false, [this] { TestUnitReady(d_); });
  }
  ClearBufferCounters(d_);
  if (media_ == MediaCdR || media_ == MediaCdRw) {
    SendWriteParameters(d_, d_.TestWrite, d_.BurnProof, !d_.FinalizeDisc, media_);
    if (!CloseTrackSession(d_, true, 2, 0)) CloseTrackSession(d_, true, 1, 0);
  } else {
    // Each close is tried with the first flag one way and, if refused, the other; for CD the
    // session close comes first and the track close is only its fallback.
    if (!CloseTrackSession(d_, false, 1, 0)) CloseTrackSession(d_, true, 1, 0);
    SendWriteParameters(d_, d_.TestWrite, d_.BurnProof, !d_.FinalizeDisc, media_);
    if (!CloseTrackSession(d_, true, 2, 0)) CloseTrackSession(d_, false, 2, 0);
  }
}

// Reports true whatever the closing commands return; write errors reach the caller through Failed
// and the state. SetCloseAfterCommand is set true here, where Begin set it false.
bool DriveSink::Close(bool) {
  SetCloseAfterCommand(d_, true);
  CloseByMedium();
  if (media_ != MediaDvdRam) WhileNotReady(d_, false, [this] { DiscInfo42(d_); });
  AllowRemoval(d_);
  StartStopUnit(d_, false, 3);
  RezeroUnit(d_);
  TestUnitReady(d_);
  return true;
}

}  // namespace qvr::data
