/*
 * Turns a compilation of files, tracks and index lengths into a BurnPlan, which holds a cue sheet
 * of eight-byte entries with minute:second:frame positions and a read queue that tells the reader
 * which file bytes or silence to stream. BuildBurnPlan checks the shape first, then walks files
 * and tracks in order, advancing a frame position p that starts at 150. In disc-at-once each index
 * gets its own read entry, plus lead and pregap silence; track-at-once queues one entry per track
 * and leaves the pauses to the drive. CheckBurnLimits compares the plan's lead-out with the CD
 * limit and with the disc limit that LeadOutLimitFrames reads from disc information. CueSheetBytes
 * serialises the entries for sending.
 */
#include "qvr/audio/cue_sheet.h"

#include <cstdio>

namespace qvr::audio {

// Gives, for each track kind, the control byte, the sector size and the data forms the cue sheet
// needs for the track, the lead-in and the lead-out; audio and CD+G share one row, and any kind
// not listed falls back to the audio values.
TrackKindInfo TrackKindTable(TTrackType kind) {
  switch (kind) {
    case TTrackType::ttAudio:
    case TTrackType::ttCDG: return {0x01, 2352, 0x01, 0x00, 0x01};
    case TTrackType::ttMode1_2048: return {0x41, 2048, 0x14, 0x10, 0x14};
    case TTrackType::ttMode1_2352: return {0x41, 2352, 0x14, 0x10, 0x14};
    case TTrackType::ttMode2_2336: return {0x41, 2336, 0x24, 0x30, 0x24};  // only after another track
    case TTrackType::ttMode2_2352: return {0x41, 2352, 0x24, 0x20, 0x24};
    case TTrackType::ttCDI2336: return {0x41, 2336, 0x24, 0x20, 0x24};
    case TTrackType::ttCDI2352: return {0x41, 2336, 0x24, 0x21, 0x24};
  }
  return {0x01, 2352, 0x01, 0x00, 0x01};
}

bool IsAudioTrack(TTrackType kind) { return kind == TTrackType::ttAudio || kind == TTrackType::ttCDG; }

namespace {

// Converts an absolute frame position to MSF at 75 frames a second and 4500 a minute, so 150 gives
// 00:02:00; the SCMS byte is always 0.
CueEntry Entry(std::uint8_t ctl, std::uint8_t tno, std::uint8_t index, std::uint8_t form, std::uint64_t p) {
  return {ctl, tno, index, form, 0, static_cast<std::uint8_t>(p / 4500), static_cast<std::uint8_t>((p / 75) % 60),
          static_cast<std::uint8_t>(p % 75)};
}

// A silence entry has no file name or offset; count is the number of silent bytes the reader
// supplies.
ReadEntry Silence(std::uint64_t bytes, std::uint8_t kind, std::uint8_t track_kind, bool pregap) {
  ReadEntry e;
  e.kind = kind;
  e.track_kind = track_kind;
  e.count = bytes;
  e.pregap = pregap;
  return e;
}

}  // namespace

int BuildBurnPlan(const std::vector<TFiles>& files, bool track_at_once, BurnPlan& plan) {
  // The output is cleared first, so every error return leaves the caller with an empty plan.
  plan = BurnPlan{};
  if (files.empty()) return kPlanEmpty;
  std::size_t tracks = 0;
  for (const TFiles& file : files) {
    if (file.tracks.empty()) return kPlanFileWithoutTrack;
    for (const TTrack& track : file.tracks) {
      if (track.index_count <= 0) return kPlanTrackWithoutIndex;
    }
    tracks += file.tracks.size();
  }
  // Tracks are counted over all files against kMaxTracks, which the error text gives as 99.
  if (tracks > kMaxTracks) return kPlanTooManyTracks;
  const TTrack& first_track = files.front().tracks.front();
  if (first_track.kind == TTrackType::ttMode2_2336) return kPlanUnsupportedFirstTrack;

  BurnPlan built;
  auto& cue = built.cue_sheet;
  auto& queue = built.read_queue;
  const TrackKindInfo first = TrackKindTable(first_track.kind);
  if (!track_at_once) {
    // Disc-at-once opens the stream with kLeadSilenceBytes of silence, tagged with the first
    // file's kind and the first track's kind.
    queue.push_back(Silence(kLeadSilenceBytes, files.front().kind, static_cast<std::uint8_t>(first_track.kind), false));
  }
  // The lead-in entry (track 0) and track 1 index 0 both sit at position 0, with forms taken from
  // the first track's kind.
  cue.push_back(Entry(first.ctl_adr, 0, 0, first.lead_in_form, 0));
  cue.push_back(Entry(first.ctl_adr, 1, 0, first.track_form, 0));
  // Track data starts at frame 150, after the two-second pause that precedes track 1.
  std::uint64_t p = 150;
  std::uint64_t track_totals = 0;
  int tno = 1;
  bool first_of_disc = true;
  TTrackType last_kind = first_track.kind;

  for (const TFiles& file : files) {
    // The stream starts at the file's first index: what lies before it is not
    // part of any track and is neither read nor counted.
    const std::uint64_t base = file.kind == kFileWave ? file.data_offset : 0;
    const std::uint64_t data_end = base + file.data_bytes;
    std::size_t next_index = 0;
    for (const TTrack& track : file.tracks) {
      const TrackKindInfo info = TrackKindTable(track.kind);
      const auto track_kind = static_cast<std::uint8_t>(track.kind);
      // next_index counts indices across the whole file, so this is the byte start of the track's
      // first index; for a wave file with data_offset 44, an audio index at position 100 starts at
      // 44 + 100 × 2352 = 235244.
      std::uint64_t offset = base + std::uint64_t{file.index_positions[next_index]} * info.sector_size;
      const std::uint64_t track_start = offset;
      int n = 0;
      // A pregap adds pregap × sector-size bytes of silence in disc-at-once, and an index-0 cue
      // entry except on the disc's first track, whose index 0 already sits at 0; numbering of the
      // data indices then starts at 1.
      if (track.pregap != 0) {
        if (!track_at_once) {
          queue.push_back(Silence(std::uint64_t{track.pregap} * info.sector_size, kReadPregapSilence,
                                  kTrackKindSilence, true));
          queue.back().track = static_cast<std::uint8_t>(tno);
        }
        if (!first_of_disc) cue.push_back(Entry(info.ctl_adr, static_cast<std::uint8_t>(tno), 0, info.track_form, p));
        n = 1;
        p += track.pregap;
      } else {
        // Without a pregap, the first index is numbered 1 for the disc's first track, for wave
        // files and for single-index tracks; otherwise it becomes index 0, the pause.
        n = (first_of_disc || file.kind == kFileWave || track.index_count == 1) ? 1 : 0;
      }
      std::uint64_t track_bytes = 0;
      for (int i = 0; i < track.index_count; ++i) {
        const std::uint64_t length = file.index_lengths[next_index++];
        // Index lengths are in sectors; 300 audio sectors come to 300 × 2352 = 705600 bytes and
        // move p on by 300 frames.
        const std::uint64_t bytes = length * info.sector_size;
        if (!track_at_once) {
          ReadEntry e;
          e.file_name = file.name;
          e.kind = kReadDiscAtOnceData;
          e.track_kind = track_kind;
          e.offset = offset;
          e.count = bytes;
          e.data_end = data_end;
          e.track = static_cast<std::uint8_t>(tno);
          queue.push_back(e);
        }
        cue.push_back(Entry(info.ctl_adr, static_cast<std::uint8_t>(tno), static_cast<std::uint8_t>(n),
                            info.track_form, p));
        offset += bytes;
        p += length;
        ++n;
        track_bytes += bytes;
      }
      // Track-at-once reads from the track's first byte for the sum of its index bytes, so pregaps
      // add no bytes to the stream.
      if (track_at_once) {
        // One entry with the whole track's audio; the drive writes the pauses.
        ReadEntry e;
        e.file_name = file.name;
        e.kind = file.kind;
        e.track_kind = track_kind;
        e.offset = track_start;
        e.count = track_bytes;
        e.data_end = data_end;
        e.track = static_cast<std::uint8_t>(tno);
        queue.push_back(e);
      }
      // The last entry queued for the track (its final index, or the single track-at-once entry)
      // carries the end-of-track mark.
      queue.back().end_of_track = true;
      track_totals += track_bytes;
      last_kind = track.kind;
      ++tno;
      first_of_disc = false;
    }
  }
  const TrackKindInfo last = TrackKindTable(last_kind);
  // The lead-out entry uses track number 0xAA, index 1 and position p, with the last track's
  // control byte but the first track's lead-out form.
  cue.push_back(Entry(last.ctl_adr, 0xAA, 1, first.lead_out_form, p));

  // The size limits are checked only after the build, so a plan over them is discarded and the
  // output stays empty.
  if (cue.size() > kMaxCueEntries) return kPlanTooManyCueEntries;
  if (queue.size() > kMaxReadEntries) return kPlanTooManyReadEntries;
  // Track-at-once counts lead silence plus track bytes without pregaps; disc-at-once counts every
  // frame up to the lead-out at kSectorBytes each, including the 150-frame pause and any pregaps.
  built.total_bytes = track_at_once ? kLeadSilenceBytes + track_totals : p * kSectorBytes;
  built.lead_out = p;
  plan = std::move(built);
  return kPlanOk;
}

std::string PlanErrorText(int result) {
  switch (result) {
    case kPlanOk: return {};
    case kPlanEmpty: return "NO AUDIO FILES TO WRITE";
    case kPlanFileWithoutTrack: return "FILE WITHOUT TRACK";
    case kPlanTooManyCueEntries: return "TOO MANY CUE SHEET ENTRIES (MORE THAN 256)";
    case kPlanTooManyReadEntries: return "TOO MANY READ ENTRIES (MORE THAN 256)";
    case kPlanUnsupportedFirstTrack: return "MODE 2 (2336) CAN'T BE THE FIRST TRACK";
    case kPlanTrackWithoutIndex: return "TRACK WITHOUT INDEX";
    case kPlanTooManyTracks: return "TOO MANY TRACKS (MORE THAN 99)";
    default: return "INVALID COMPILATION";
  }
}

// Formats frames as M:SS:FF with unpadded minutes; 13655 gives "3:02:05".
std::string FramesText(std::uint64_t frames) {
  char text[48];
  std::snprintf(text, sizeof text, "%llu:%02u:%02u", static_cast<unsigned long long>(frames / 4500),
                static_cast<unsigned>(frames / 75 % 60), static_cast<unsigned>(frames % 75));
  return text;
}

// Bytes 21–23 of disc information hold the lead-out limit as M:S:F, and 0 means unknown: a short
// buffer, minute 0xFF, out-of-range seconds or frames, or all zeros; 79:59:74 gives 79 × 4500 + 59
// × 75 + 74 = 359999.
std::uint64_t LeadOutLimitFrames(const std::uint8_t* info, std::size_t length) {
  if (!info || length < 24) return 0;
  const unsigned m = info[21], s = info[22], f = info[23];
  if (m == 0xFF || s >= 60 || f >= 75 || (m == 0 && s == 0 && f == 0)) return 0;
  return std::uint64_t{m} * 4500 + s * 75 + f;
}

std::string CheckBurnLimits(const std::vector<TFiles>& files, const BurnPlan& plan, std::uint64_t leadOutLimit,
                            bool overburn) {
  // A wave file with no audio bytes is reported before any length check.
  for (const TFiles& file : files)
    if (file.kind == kFileWave && file.data_bytes == 0) return "WAVE FILE HAS NO AUDIO DATA: " + file.name;
  // Frame positions count the 2-second pause before track 1; the playing
  // time shown is the lead-out position less that pause.
  auto over = [&](std::uint64_t limit, const char* what) {
    // With lead_out 337650 and a limit of 333150, the text reads 75:00:00 exceeding 74:00:00 by
    // 1:00:00; the excess needs no 150-frame correction because it cancels out.
    return "TOTAL LENGTH " + FramesText(plan.lead_out - 150) + " EXCEEDS " + what + " OF " + FramesText(limit - 150) +
           " BY " + FramesText(plan.lead_out - limit);
  };
  // The fixed CD maximum is checked before the disc's own limit, and an unknown disc limit (0)
  // skips the second check.
  if (plan.lead_out > kMaxLeadOutFrames) return over(kMaxLeadOutFrames, "THE CD LIMIT");
  if (leadOutLimit != 0) {
    // Overburn adds kOverburnFrames of room past the reported lead-out limit.
    const std::uint64_t room = leadOutLimit + (overburn ? kOverburnFrames : 0);
    if (plan.lead_out > room) return over(room, overburn ? "THE DISC'S CAPACITY WITH OVERBURN" : "THE DISC'S CAPACITY");
  }
  return {};
}

// Each entry becomes eight bytes in field order, so n entries give 8n bytes.
std::vector<std::uint8_t> CueSheetBytes(const std::vector<CueEntry>& entries) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(entries.size() * 8);
  for (const CueEntry& e : entries) {
    bytes.insert(bytes.end(), {e.ctl_adr, e.tno, e.index, e.data_form, e.scms, e.minutes, e.seconds, e.frames});
  }
  return bytes;
}

}  // namespace qvr::audio
