// READ DISC INFORMATION, READ TRACK INFORMATION, READ TOC/PMA/ATIP,
// READ CAPACITY and READ FORMAT CAPACITIES.

#include <algorithm>

#include "command.h"

namespace qvr::vdrive {

namespace {


// Writes a 4-byte address: a big-endian LBA via Put32, or with msf set a zero byte followed by
// minutes, seconds and frames from LbaToMsf.
void PutAddress(std::uint8_t* p, std::int64_t lba, bool msf) {
  if (!msf) return Put32(p, static_cast<std::uint32_t>(lba));
  Msf t = LbaToMsf(lba);
  p[0] = 0;
  p[1] = static_cast<std::uint8_t>(t.m);
  p[2] = static_cast<std::uint8_t>(t.s);
  p[3] = static_cast<std::uint8_t>(t.f);
}

// Keeps block counts from going negative, e.g. free space once the next writable address has
// passed the capacity.
std::int64_t Clamp0(std::int64_t v) { return std::max<std::int64_t>(0, v); }

}  // namespace

void CmdReadDiscInformation(Ctx& ctx) {
  const std::uint8_t* c = ctx.cdb.data();
  // Bits 0-2 of CDB byte 1 select the data type; only the standard disc information (0) is
  // answered.
  if ((c[1] & 0x07) != 0) return ctx.Check(sense::kInvalidFieldInCdb);
  if (!ctx.RequireMedium()) return;
  const Medium& m = ctx.Active();
  std::uint8_t d[34] = {};
  // The length field counts the bytes after itself, so 34 - 2 = 32.
  Put16(d, sizeof d - 2);
  // Packs the erasable bit (0x10), the last session state in bits 2-3 and the disc status in bits
  // 0-1; an erasable incomplete disc with an incomplete session gives 0x10 | 1 << 2 | 1 = 0x15.
  d[2] = static_cast<std::uint8_t>((m.Spec().erasable ? 0x10 : 0) | m.LastSessionState() << 2 | m.DiscStatus());
  d[3] = 1;
  int sessions = m.ReportedSessions();
  int first = m.FirstTrackInLastSession(), last = m.LastTrackInLastSession();
  // Low bytes go in 4-6 and high bytes in 9-11, so session and track numbers above 255 are kept.
  d[4] = static_cast<std::uint8_t>(sessions);
  d[5] = static_cast<std::uint8_t>(first);
  d[6] = static_cast<std::uint8_t>(last);
  d[9] = static_cast<std::uint8_t>(sessions >> 8);
  d[10] = static_cast<std::uint8_t>(first >> 8);
  d[11] = static_cast<std::uint8_t>(last >> 8);
  if (m.IsCd() && m.IsSequential()) d[7] = 0x20;  // unrestricted use
  if (m.kind == MediaKind::kDvdPlusRw && m.formatted) d[7] |= 0x03;  // background format complete
  d[8] = 0x00;
  // An appendable disc reports where the next session's lead-in starts and the last possible
  // lead-out start; any other disc reports all ones in both fields.
  if (m.CanAppend()) {
    if (m.IsCd()) {
      // A blank CD uses the ATIP lead-in; otherwise the open session's start less the 150-block
      // pregap and 4500 lead-in blocks, e.g. 11434 - 150 - 4500 = 6784.
      std::int64_t lead_in = m.IsBlank() ? MsfToLba(kAtipLeadIn.m, kAtipLeadIn.s, kAtipLeadIn.f)
                                         : m.OpenSessionStart() - kCdPregap - 4500;
      PutAddress(d + 16, lead_in, true);
      PutAddress(d + 20, m.Spec().capacity, true);
    } else {
      Put32(d + 16, static_cast<std::uint32_t>(m.OpenSessionStart()));
      Put32(d + 20, static_cast<std::uint32_t>(m.Spec().capacity));
    }
  } else {
    Put32(d + 16, 0xFFFFFFFF);
    Put32(d + 20, 0xFFFFFFFF);
  }
  // The host's allocation length from CDB bytes 7-8 is passed along with the full reply.
  ctx.ReplyIn(d, sizeof d, Be16(c + 7));
}

namespace {

// kRecorded is a closed track, kInvisible the blank track behind the last one or an open
// unreserved track, kReserved an open reserved track, kOverwrite the single track spanning an
// overwritable disc.
enum class TrackKind { kRecorded, kInvisible, kReserved, kOverwrite, kNone };

// Fills a 48-byte track information block whose length field counts the 46 bytes after itself.
void EncodeTrack(const Medium& m, const Track& t, TrackKind kind, std::uint8_t* d) {
  Put16(d, 46);
  d[2] = static_cast<std::uint8_t>(t.number);
  d[3] = static_cast<std::uint8_t>(t.session);
  d[32] = static_cast<std::uint8_t>(t.number >> 8);
  d[33] = static_cast<std::uint8_t>(t.session >> 8);
  bool cd = m.IsCd();
  bool dvd_sequential = !cd && m.IsSequential();
  // Track mode 0 for audio, 5 for incremental data or any sequential DVD-family track, else 4.
  int track_mode = t.audio ? 0 : (t.incremental || dvd_sequential) ? 5 : 4;
  d[5] = static_cast<std::uint8_t>(track_mode);
  int data_mode = t.audio ? 0x0F : (t.form == SectorForm::kMode1 ? 1 : 2);
  std::int64_t capacity = m.Capacity();
  // lra is the last recorded block; with nothing recorded it is start - 1, which the later lra >=
  // start test turns into "LRA not valid".
  std::int64_t start = t.start, size = t.Size(), nwa = 0, free = 0, lra = t.start + t.recorded - 1;
  bool nwa_v = false, blank = false;
  switch (kind) {
    case TrackKind::kInvisible:
      blank = t.recorded == 0;
      nwa = t.NextWritable();
      // The next writable address is valid only below capacity, and the size stretches to the end
      // of the disc; capacity 100, start 40, recorded 10 gives nwa 50, free 50, size 60.
      nwa_v = nwa < capacity;
      free = Clamp0(capacity - nwa);
      size = t.recorded + free;
      if (cd && blank) data_mode = 0x0F;
      break;
    case TrackKind::kReserved:
      d[6] |= 0x80;
      blank = t.recorded == 0;
      nwa = t.NextWritable();
      nwa_v = true;
      // Free space of a reserved track is what remains of its fixed length after the recorded
      // blocks.
      free = Clamp0(t.reserved - t.recorded);
      break;
    case TrackKind::kOverwrite:
      start = 0;
      if (m.restricted_overwrite) {
        // Restricted overwrite grows at written_end; an intermediate disc reports at least its
        // formatted end as size.
        size = std::max(m.written_end, m.intermediate ? m.formatted_blocks : m.written_end);
        nwa = m.written_end;
        nwa_v = true;
        free = Clamp0(capacity - m.written_end);
      } else {
        // Other overwritable media report the whole capacity as both size and free space, marked
        // blank until formatted.
        size = capacity;
        free = capacity;
        blank = !m.formatted;
      }
      lra = m.written_end - 1;
      break;
    case TrackKind::kRecorded:
    case TrackKind::kNone:
      break;
  }
  d[6] |= static_cast<std::uint8_t>((blank ? 0x40 : 0) | (dvd_sequential ? 0x20 : 0) | data_mode);
  // Bit 1 marks the last recorded address valid, bit 0 the next writable address valid.
  d[7] = static_cast<std::uint8_t>((lra >= start ? 0x02 : 0) | (nwa_v ? 0x01 : 0));
  Put32(d + 8, static_cast<std::uint32_t>(start));
  Put32(d + 12, static_cast<std::uint32_t>(nwa_v ? nwa : 0));
  Put32(d + 16, static_cast<std::uint32_t>(free));
  // Fixed packet size: 0 for CD, a 16-block ECC block otherwise.
  Put32(d + 20, cd ? 0 : static_cast<std::uint32_t>(kEccBlock));
  Put32(d + 24, static_cast<std::uint32_t>(size));
  Put32(d + 28, static_cast<std::uint32_t>(lra >= start ? lra : 0));
}

}  // namespace

void CmdReadTrackInformation(Ctx& ctx) {
  const std::uint8_t* c = ctx.cdb.data();
  // Address type 0 is an LBA, 1 a track number, 2 a session number; type 3 is refused.
  int type = c[1] & 0x03;
  std::uint32_t number = Be32(c + 2);
  if (type == 3) return ctx.Check(sense::kInvalidFieldInCdb);
  if (!ctx.RequireMedium()) return;
  const Medium& m = ctx.Active();
  std::uint8_t d[48] = {};
  // Accepted here: track 1 or 0xFF, session 1, or any LBA below capacity.
  if (m.IsOverwritable() || m.IsPressed()) {
    // One track spans the whole disc.
    bool ok = (type == 1 && (number == 1 || number == 0xFF)) || (type == 2 && number == 1) ||
              (type == 0 && static_cast<std::int64_t>(number) < m.Capacity());
    if (!ok) return ctx.Check(sense::kInvalidFieldInCdb);
    Track t;
    if (m.IsPressed()) {
      t = m.tracks.front();
      EncodeTrack(m, t, TrackKind::kRecorded, d);
    } else {
      EncodeTrack(m, t, TrackKind::kOverwrite, d);
    }
    return ctx.ReplyIn(d, sizeof d, Be16(c + 7));
  }
  const Track* found = nullptr;
  // found may point at this local copy, so it must outlive the EncodeTrack call below.
  Track invisible = m.InvisibleTrack();
  bool appendable = m.CanAppend();
  if (type == 1) {
    // 0xFF, or the invisible track's own number, names the blank track behind the last; on a disc
    // that cannot be appended to, 0xFF is refused.
    if (number == 0xFF || (appendable && static_cast<int>(number) == invisible.number)) {
      if (!appendable) return ctx.Check(sense::kInvalidFieldInCdb);
      found = &invisible;
    } else {
      found = m.FindTrack(static_cast<int>(number));
    }
  } else if (type == 2) {
    // A session number selects its first track; the open session with no tracks yet selects the
    // invisible track.
    for (const Track& t : m.tracks) {
      if (t.session == static_cast<int>(number)) {
        found = &t;
        break;
      }
    }
    if (!found && appendable && static_cast<int>(number) == m.OpenSession()) found = &invisible;
  } else {
    // The address is read as signed 32-bit so negative LBAs compare as negatives; when ranges
    // overlap the last matching track wins.
    auto lba = static_cast<std::int64_t>(static_cast<std::int32_t>(number));
    for (const Track& t : m.tracks) {
      if (lba >= t.pregap_start && lba < t.End()) found = &t;
    }
    if (!found && appendable && lba >= invisible.start && lba < m.Capacity()) found = &invisible;
  }
  if (!found) return ctx.Check(sense::kInvalidFieldInCdb);
  TrackKind kind = TrackKind::kRecorded;
  // An open track without a reservation is reported like the invisible track: blank space up to
  // capacity.
  if (found == &invisible || (!found->closed && found->reserved == 0)) {
    kind = TrackKind::kInvisible;
  } else if (!found->closed) {
    kind = TrackKind::kReserved;
  }
  EncodeTrack(m, *found, kind, d);
  ctx.ReplyIn(d, sizeof d, Be16(c + 7));
}

namespace {

// The tracks a TOC lists: those of closed sessions and closed tracks.
std::vector<Track> TocTracks(const Medium& m) {
  std::vector<Track> tracks;
  // A formatted overwritable disc lists one closed track of its whole capacity; unformatted lists
  // none, which CmdReadToc refuses.
  if (m.IsOverwritable()) {
    if (!m.formatted) return tracks;
    Track t;
    t.recorded = m.Capacity();
    t.closed = true;
    tracks.push_back(t);
    return tracks;
  }
  for (const Track& t : m.tracks) {
    // Tracks of closed sessions are all listed; of the open session only closed tracks.
    if (t.session <= m.closed_sessions || t.closed) tracks.push_back(t);
  }
  return tracks;
}

// ADR 1 with CTL 0 for audio or 4 for data.
std::uint8_t AdrCtl(const Track& t) { return t.audio ? 0x10 : 0x14; }

// The End of the last listed track of the session; 0 when the session has none.
std::int64_t LeadOut(const std::vector<Track>& tracks, int session) {
  std::int64_t end = 0;
  for (const Track& t : tracks) {
    if (t.session == session) end = t.End();
  }
  return end;
}

}  // namespace

void CmdReadToc(Ctx& ctx) {
  const std::uint8_t* c = ctx.cdb.data();
  bool msf = c[1] & 0x02;
  int format = c[2] & 0x0F;
  int start = c[6];
  std::size_t allocation = Be16(c + 7);
  if (!ctx.RequireMedium()) return;
  const Medium& m = ctx.Active();
  bool cd = m.IsCd();
  // Formats 3 and above 5 are refused; non-CD media answer only formats 0 and 1.
  if (format > 5 || format == 3 || (!cd && format >= 2)) return ctx.Check(sense::kInvalidFieldInCdb);
  std::vector<std::uint8_t> d(4, 0);
  if (format == 5) {
    // CD-TEXT: the packs the lead-in holds; a disc without any answers the header alone.
    d.insert(d.end(), m.cd_text.begin(), m.cd_text.end());
    Put16(d.data(), static_cast<std::uint32_t>(d.size() - 2));
    return ctx.ReplyIn(d, allocation);
  }
  if (format == 4) {
    if (m.IsPressed()) return ctx.Check(sense::kInvalidFieldInCdb);
    d.resize(28, 0);
    d[4] = 0x55;                                            // write power, reference speed
    d[5] = 0x40;                                            // unrestricted use
    // Bit 0x40 marks a rewritable CD in the ATIP.
    d[6] = static_cast<std::uint8_t>(0x80 | (m.kind == MediaKind::kCdRw ? 0x40 : 0));
    d[8] = kAtipLeadIn.m;
    d[9] = kAtipLeadIn.s;
    d[10] = kAtipLeadIn.f;
    Msf out = LbaToMsf(m.Spec().capacity);
    d[12] = static_cast<std::uint8_t>(out.m);
    d[13] = static_cast<std::uint8_t>(out.s);
    d[14] = static_cast<std::uint8_t>(out.f);
    Put16(d.data(), static_cast<std::uint32_t>(d.size() - 2));
    return ctx.ReplyIn(d, allocation);
  }
  std::vector<Track> tracks = TocTracks(m);
  if (tracks.empty()) return ctx.Check(sense::kInvalidFieldInCdb);
  int last_session = tracks.back().session;
  if (format == 0) {
    d[2] = static_cast<std::uint8_t>(tracks.front().number);
    d[3] = static_cast<std::uint8_t>(tracks.back().number);
    // 0xAA asks for the lead-out alone; a start past the last track is refused, and tracks below
    // start are skipped.
    if (start != 0xAA && start > tracks.back().number) return ctx.Check(sense::kInvalidFieldInCdb);
    for (const Track& t : tracks) {
      if (start == 0xAA || t.number < start) continue;
      std::uint8_t e[8] = {0, AdrCtl(t), static_cast<std::uint8_t>(t.number), 0};
      PutAddress(e + 4, t.start, msf);
      d.insert(d.end(), e, e + 8);
    }
    std::uint8_t e[8] = {0, AdrCtl(tracks.back()), 0xAA, 0};
    PutAddress(e + 4, LeadOut(tracks, last_session), msf);
    d.insert(d.end(), e, e + 8);
  } else if (format == 1) {
    d[2] = 1;
    d[3] = static_cast<std::uint8_t>(last_session);
    const Track* first = nullptr;
    for (const Track& t : tracks) {
      if (t.session == last_session) {
        first = &t;
        break;
      }
    }
    // first is never null here: last_session comes from tracks.back(), so that session has at
    // least one listed track.
    std::uint8_t e[8] = {0, AdrCtl(*first), static_cast<std::uint8_t>(first->number), 0};
    PutAddress(e + 4, first->start, msf);
    d.insert(d.end(), e, e + 8);
  } else {
    // Full TOC: each session gets A0 (first track, disc type 0x00 audio or 0x20 data), A1 (last
    // track), A2 (lead-out), then one 11-byte entry per track.
    d[2] = 1;
    d[3] = static_cast<std::uint8_t>(last_session);
    auto add = [&d](int session, std::uint8_t adr_ctl, std::uint8_t point, Msf at, Msf p) {
      std::uint8_t e[11] = {static_cast<std::uint8_t>(session), adr_ctl, 0, point,
                            static_cast<std::uint8_t>(at.m), static_cast<std::uint8_t>(at.s),
                            static_cast<std::uint8_t>(at.f), 0, static_cast<std::uint8_t>(p.m),
                            static_cast<std::uint8_t>(p.s), static_cast<std::uint8_t>(p.f)};
      d.insert(d.end(), e, e + 11);
    };
    for (int s = 1; s <= last_session; ++s) {
      std::vector<const Track*> in;
      for (const Track& t : tracks) {
        if (t.session == s) in.push_back(&t);
      }
      if (in.empty()) continue;
      std::uint8_t ctl = AdrCtl(*in.front());
      add(s, ctl, 0xA0, {}, Msf{in.front()->number, in.front()->audio ? 0x00 : 0x20, 0});
      add(s, ctl, 0xA1, {}, Msf{in.back()->number, 0, 0});
      add(s, ctl, 0xA2, {}, LbaToMsf(LeadOut(tracks, s)));
      for (const Track* t : in) add(s, AdrCtl(*t), static_cast<std::uint8_t>(t->number), {}, LbaToMsf(t->start));
      // A B0 entry names where the next session's program area may start (lead-out plus the gap
      // after this session) and the last possible lead-out.
      bool more_follow = s < m.closed_sessions || !m.finalized;
      if (more_follow && m.IsSequential()) {
        std::int64_t next = LeadOut(tracks, s) + m.GapAfterSession(s);
        add(s, 0x50, 0xB0, LbaToMsf(next), LbaToMsf(m.Spec().capacity));
      }
    }
  }
  Put16(d.data(), static_cast<std::uint32_t>(d.size() - 2));
  ctx.ReplyIn(d, allocation);
}

void CmdReadCapacity(Ctx& ctx) {
  if (!ctx.RequireMedium()) return;
  const Medium& m = ctx.Active();
  std::int64_t end = m.ReadableEnd();
  std::uint8_t d[8] = {};
  // READ CAPACITY reports the last readable block, end - 1, or 0 for a disc with nothing readable.
  Put32(d, static_cast<std::uint32_t>(end > 0 ? end - 1 : 0));
  Put32(d + 4, 2048);
  ctx.ReplyIn(d, sizeof d, sizeof d);
}

void CmdReadFormatCapacities(Ctx& ctx) {
  std::size_t allocation = Be16(ctx.cdb.data() + 7);
  if (!ctx.RequireMedium()) return;
  const Medium& m = ctx.Active();
  std::vector<std::uint8_t> d(4, 0);
  // Each 8-byte descriptor holds a 32-bit block count, byte 4 (format type shifted left 2, or
  // descriptor type in the first entry) and a 24-bit parameter.
  auto add = [&d](std::int64_t blocks, std::uint8_t byte4, std::uint32_t param) {
    std::uint8_t e[8];
    Put32(e, static_cast<std::uint32_t>(blocks));
    e[4] = byte4;
    Put24(e + 5, param);
    d.insert(d.end(), e, e + 8);
  };
  const MediaSpec& spec = m.Spec();
  switch (m.kind) {
    case MediaKind::kDvdPlusRw:
      // The first descriptor is the current capacity: type 2 when formatted, 1 when unformatted
      // with the maximum capacity.
      add(m.formatted ? m.formatted_blocks : spec.capacity, m.formatted ? 2 : 1, 2048);
      add(spec.capacity, 0x26 << 2, 0);
      break;
    case MediaKind::kDvdRam:
      add(m.formatted ? m.formatted_blocks : spec.capacity, m.formatted ? 2 : 1, 2048);
      add(spec.capacity, 0x00, 2048);
      break;
    case MediaKind::kDvdRw:
      add(spec.capacity, m.restricted_overwrite ? 2 : 1, 2048);
      add(spec.capacity, 0x00, 16);
      add(spec.capacity, 0x10 << 2, 16);
      if (m.restricted_overwrite) add(spec.capacity, 0x13 << 2, 16);
      add(spec.capacity, 0x15 << 2, 16);
      break;
    case MediaKind::kBdRe:
      add(m.formatted ? m.formatted_blocks : spec.capacity, m.formatted ? 2 : 1, 2048);
      add(11826176, 0x00, 0x003000);
      add(11826176, 0x30 << 2, 0x003000);
      add(11564032, 0x30 << 2, 0x005000);
      add(12088320, 0x30 << 2, 0x001000);
      add(12219392, 0x31 << 2, 0);
      break;
    default:
      // Other media get one formatted descriptor: the image's blocks for pressed discs, else the
      // spec capacity.
      add(m.IsPressed() ? m.image_blocks : spec.capacity, 2, 2048);
      break;
  }
  // The capacity list length is the bytes after the 4-byte header.
  d[3] = static_cast<std::uint8_t>(d.size() - 4);
  ctx.ReplyIn(d, allocation);
}

}  // namespace qvr::vdrive
