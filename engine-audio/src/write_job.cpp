/*
 * Drives one audio burn from drive setup to closing. Run prepares the drive and programs the write
 * parameters page. For disc-at-once it then sends the cue sheet and, when CD-TEXT packs exist,
 * writes them into the lead-in; for track-at-once it starts at the disc's next writable address.
 * It takes blocks from the shared CueReadAhead and writes each one with WRITE (10) at lba_,
 * advancing lba_ by whole 2352-byte sectors; in track-at-once an end-of-track block leads to
 * NextTrack. Every failure goes through Fail, which records the first error in the read-ahead and
 * aborts it, and Closing hands that text to FinishJob.
 */
#include "write_job.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <cstring>

#include "qvr/audio/cue_burner.h"
#include "qvr/audio/mode_pages.h"
#include "qvr/audio/read_ahead.h"
#include "qvr/platform/poll_backoff.h"

namespace qvr::audio {

namespace {

constexpr std::uint32_t kAudioSector = 2352;

}  // namespace

CueWriteJob::CueWriteJob(TCueBurner& burner, std::shared_ptr<CueReadAhead> read_ahead)
    : burner_(burner),
      read_ahead_(std::move(read_ahead)),
      track_at_once_(burner.WriteMethod == TWriteMethod::wmTAO) {}

// The text goes in before Abort, so the aborted notice the producer then records, which only fills
// an empty text, cannot replace the cause.
void CueWriteJob::Fail(const std::string& text) {
  read_ahead_->SetErrorText(text);
  read_ahead_->Abort();
}

bool CueWriteJob::SetWriteParameters(bool open_for_next_session, bool audio) {
  std::uint8_t answer[512];
  burner_.ModeSense10(0x05, false, answer, sizeof answer);
  std::uint8_t page[54];
  std::memcpy(page, answer + ModePageOffset(answer, 0x05, false), sizeof page);
  page[0] &= 0x3F;
  std::memset(page + 10, 0, 4);  // packet size
  // Write type is 1 for track-at-once and 2 otherwise; bit 0x40 is set only when underrun
  // protection is both asked for and reported by the drive.
  page[2] = track_at_once_ ? 0x01 : 0x02;
  if (burner_.UnderrunProtection && (burner_.Capabilities() & capability::kUnderrunProtection)) page[2] |= 0x40;
  page[3] = 0x04;
  page[4] = track_at_once_ ? 0x0D : 0x00;
  if (!track_at_once_) page[8] = audio ? 0x00 : 0x20;
  page[9] = 0;
  page[14] = 0x00;
  page[15] = 0x96;
  // This overrides bytes 3, 4 and 8 for track-at-once, and byte 3's top two bits are settled after
  // it. For example, with track-at-once audio, no test write and no next session, 0xC0 & 0x3F
  // leaves 0x00.
  if (track_at_once_) {
    if (audio) {
      page[3] = 0xC0;
      page[8] = 0x00;
      page[4] = 0x00;
    } else {
      page[8] = 0x20;
      page[3] = 0x04;
      page[4] = 0x0D;
    }
  }
  if (!burner_.TestWrite) {
    if (open_for_next_session) {
      page[3] |= 0xC0;
    } else {
      page[3] &= 0x3F;
    }
  } else {
    page[2] |= 0x10;
  }
  std::uint8_t parameters[8 + 54] = {};
  // page[1] counts the bytes after the first two and is capped at 52 so the copy fits the 54 bytes
  // taken. With page[1] = 50, 52 bytes follow the 8-byte header and 60 bytes are sent.
  const std::uint8_t page_length = std::min<std::uint8_t>(page[1], 52);
  std::memcpy(parameters + 8, page, page_length + 2u);
  return burner_.ModeSelect10(parameters, static_cast<std::uint8_t>(page_length + 10));
}

void CueWriteJob::Run() {
  TCueBurner& b = burner_;
  b.bytes_written_ = track_at_once_ ? kLeadSilenceBytes : 0;
  const bool open_next = track_at_once_ && !b.FinalizeDisc;

  medium_ = b.GetMediumType();
  b.TestUnitReady(5000);
  b.StartStopUnit(true);
  b.TestUnitReady(5000);
  b.RezeroUnit();
  b.SetCdSpeed(b.ReadSpeed(), b.WriteSpeed());
  b.ReadCapabilities();
  const std::uint16_t speed = b.CurrentWriteSpeed();
  SetWriteParameters(open_next, false);
  SetWriteParameters(open_next, false);
  b.ReadDiscInformation();
  b.Report(">>> STARTING WRITE PROCESS ON " + std::string(MediumTypeNames[medium_ & 0x0F]) + " AT " +
               std::to_string(speed) + "X ",
           1);
  if (b.TestWrite) b.Report(">>> TEST/DUMMY WRITE", 1);

  sector_size_ = kAudioSector;
  if (!track_at_once_) {
    b.ReadTrackInformation(0xFF);
    // Disc-at-once starts 150 sectors (two seconds) before LBA 0.
    lba_ = -150;
    const std::vector<std::uint8_t> cue = CueSheetBytes(b.plan_.cue_sheet);
    if (!b.SendCueSheet(cue.data(), static_cast<std::uint16_t>(cue.size()))) {
      b.Report(">>> BURN PROCESS START FAILED", 1);
      // Nothing has been written yet, so the job ends here without Closing; a lead-in failure
      // below does go to Closing.
      read_ahead_->Abort();
      b.FinishJob("SEND CUE SHEET FAILED", false);
      b.Sleep(1000);
      return;
    }
    b.Report(">>> BURN PROCESS STARTED", 1);
    if (!b.cd_text_packs_.empty() && !WriteLeadInText()) {
      Closing();
      return;
    }
  } else {
    SetWriteParameters(open_next, true);
    // A disc left open by an earlier job continues at its next writable address.
    lba_ = 0;
    if (b.ReadTrackInformation(0xFF)) {
      const TrackInformation info = b.LastTrackInformation();
      if (info.nwa_valid) lba_ = info.next_writable;
    }
  }

  b.layer().SetCloseAfterRequest(false);
  std::unique_ptr<CacheBlock> block;
  CueReadAhead::Take take;
  auto next_block = [&] {
    block.reset();
    take = read_ahead_->GetBlock(block, b.abort_);
    // kStopped with abort_ set is the user's stop and gets the aborted text; kStopped caused by an
    // error already has its text.
    if (take == CueReadAhead::Take::kStopped && b.abort_) Fail(kAbortedText);
  };
  next_block();
  if (track_at_once_ && b.PerformOPC) b.SendOpcInformation();
  while (take == CueReadAhead::Take::kBlock) {
    if (!WriteBlock(*block)) break;
    if (track_at_once_ && block->end_of_track) NextTrack();
    if (b.abort_) {
      Fail(kAbortedText);
      break;
    }
    next_block();
  }
  Closing();
}

// The CD-TEXT packs, repeated, in the R-W sub-code of the whole lead-in:
// from the lead-in start the disc's ATIP gives up to the first pregap.
bool CueWriteJob::WriteLeadInText() {
  TCueBurner& b = burner_;
  std::uint8_t atip[28] = {};
  if (!b.ReadTocPmaAtip(4, true, atip, sizeof atip) || atip[8] < 90) {
    Fail("CANNOT READ THE LEAD-IN START (ATIP) FOR CD-TEXT");
    return false;
  }
  // Minutes 90 and up count back from LBA 0: LBA = MSF frames - 450150.
  const std::int32_t start = (atip[8] * 60 + atip[9]) * 75 + atip[10] - 450150;
  constexpr int kSectorsPerWrite = 32;
  std::vector<std::uint8_t> buffer(kSectorsPerWrite * kLeadInSubcodeBytes);
  std::size_t pack = 0;
  // From -11037 up to -150, where the first pregap begins, there are 10887 sectors: 340 writes of
  // 32 sectors and one of 7.
  for (std::int32_t lba = start; lba < -150;) {
    const int count = std::min<std::int32_t>(kSectorsPerWrite, -150 - lba);
    for (int i = 0; i < count; ++i, pack += 4) {
      // Each sector carries four packs; the index wraps over the pack list, which Run has checked
      // is not empty.
      EncodeLeadInSector(b.cd_text_packs_, pack % b.cd_text_packs_.size(), buffer.data() + i * kLeadInSubcodeBytes);
    }
    const auto length = static_cast<std::uint32_t>(count * kLeadInSubcodeBytes);
    for (int attempt = 1;; ++attempt) {
      if (b.abort_) {
        Fail(kAbortedText);
        return false;
      }
      if (b.Write10(lba, static_cast<std::uint16_t>(count), buffer.data(), length)) break;
      const RequestOutcome outcome = b.LastOutcome();
      if (!(outcome.busy || outcome.asc() == 0x04) || attempt >= kMaxAttempts) {
        Fail("WRITER ERROR IN THE LEAD-IN [" + outcome.error_text + "]");
        return false;
      }
      b.Sleep(100);
    }
    lba += count;
  }
  b.Report(">>> CD-TEXT WRITTEN", 1);
  return true;
}

bool CueWriteJob::WriteBlock(CacheBlock& block) {
  TCueBurner& b = burner_;
  const auto length = static_cast<std::uint32_t>(block.data.size());
  // Silence (lead-in pause, pregaps) keeps the track shown before it.
  if (block.entry && !block.entry->file_name.empty()) b.SetCurrentFile(block.entry->file_name, block.entry->track);
  b.bytes_written_ += length;
  // Polls the drive buffer before every fifth block after the first; after one false answer from
  // ReadBufferCapacity, polling stops for the rest of the job.
  if (poll_buffer_ && blocks_written_ > 0 && blocks_written_ % 5 == 0) poll_buffer_ = b.ReadBufferCapacity();
  ++blocks_written_;

  for (int attempt = 1;; ++attempt) {
    if (b.abort_) {
      Fail(kAbortedText);
      b.Sleep(100);
      return false;
    }
    // A block must hold whole 2352-byte sectors: 47040 bytes is 20 sectors.
    if (b.Write10(lba_, static_cast<std::uint16_t>(length / sector_size_), block.data.data(), length)) break;
    const RequestOutcome outcome = b.LastOutcome();
    // Unlike in the lead-in, ASC 0x00 is retried as well; 5000 attempts with 100 ms sleeps wait on
    // a busy drive for at least 500 s.
    if (!(outcome.busy || outcome.asc() == 0x04 || outcome.asc() == 0x00)) {
      Fail("WRITER ERROR [" + outcome.error_text + "]");
      return false;
    }
    if (attempt >= kMaxAttempts) {
      Fail("WRITER BUSY/BUFFER FULL");
      return false;
    }
    b.Sleep(100);
  }
  // lba_ moves only after a successful write, so each retry writes to the same address.
  lba_ += static_cast<std::int32_t>(length / sector_size_);
  return true;
}

void CueWriteJob::NextTrack() {
  TCueBurner& b = burner_;
  b.SynchronizeCache(false, 300000);
  b.TestUnitReady(5000);
  b.RezeroUnit();
  b.ReadDiscInformation();
  SetWriteParameters(track_at_once_ && !b.FinalizeDisc, true);
  if (b.ReadTrackInformation(0xFF)) {
    const TrackInformation info = b.LastTrackInformation();
    if (info.nwa_valid) lba_ = info.next_writable;
  }
  if (b.PerformOPC) b.SendOpcInformation();
  sector_size_ = kAudioSector;
}

void CueWriteJob::CloseSession() {
  TCueBurner& b = burner_;
  SetWriteParameters(!b.FinalizeDisc, true);
  const bool immediate = !b.Quirks().close_without_immediate;
  // A drive still busy with the last track is asked again, for up to 1000 s.
  platform::PollBackoff waits(1000000);
  for (;;) {
    // A failure that is not busy is tried once more and then left; when PollBackoff runs out,
    // closing is given up with no error recorded.
    if (b.CloseTrackSession(true, immediate)) return;
    const RequestOutcome outcome = b.LastOutcome();
    if (!(outcome.busy || outcome.asc() == 0x04)) {
      b.CloseTrackSession(true, immediate);
      return;
    }
    const int ms = waits.Next();
    if (ms < 0) return;
    b.Sleep(ms);
  }
}

void CueWriteJob::Closing() {
  TCueBurner& b = burner_;
  b.layer().SetCloseAfterRequest(true);
  b.SynchronizeCache(true, 120000);
  if (track_at_once_) CloseSession();
  b.WaitUntilReady(240000, 1000);
  b.RestoreWriteParameters();
  b.StartStopUnit(true);
  b.PreventAllowRemoval(false);
  if (medium_ != 5 && medium_ != 6 && medium_ != 8 && medium_ != 9 && medium_ != 10) b.RezeroUnit();
  // The text is the first error recorded, and empty when there was none.
  b.FinishJob(read_ahead_->ErrorText(), true);
}

}  // namespace qvr::audio
