// READ (10), READ (12), READ CD and VERIFY (10). Reads always see the disc as
// recorded (a running test write changes nothing on it).

#include <cstring>

#include "command.h"

namespace qvr::vdrive {

namespace {

// Finds what holds lba and how its data sits; a sense when it holds none.
struct Located {
  // Has no error when the block can be read.
  Sense sense;
  bool audio = false;
  SectorForm form = SectorForm::kMode1;
};

// Negative addresses are out of range. Pressed and overwritable discs read up to ReadableEnd,
// though an unformatted overwritable disc cannot be read at all. Other discs read only inside a
// track, and the track gives the audio flag and sector form.
Located Locate(const Medium& m, std::int64_t lba) {
  Located at;
  if (lba < 0) {
    at.sense = sense::kLbaOutOfRange;
  } else if (m.IsPressed() || m.IsOverwritable()) {
    if (m.IsOverwritable() && !m.formatted) at.sense = sense::kCannotReadIncompatible;
    else if (lba >= m.ReadableEnd()) at.sense = sense::kLbaOutOfRange;
  } else if (const Track* t = m.TrackAt(lba)) {
    at.audio = t->audio;
    at.form = t->form;
  } else {
    at.sense = sense::kLbaOutOfRange;
  }
  return at;
}

void ReadBlocks(Ctx& ctx, std::int64_t lba, std::int64_t count) {
  if (!ctx.RequireMedium()) return;
  // A zero count transfers nothing, but only after the medium check.
  if (count == 0) return;
  const Medium& m = ctx.state.medium;
  // If the host's buffer cannot hold every requested block, a transfer error is flagged and
  // nothing is read.
  if (ctx.length < static_cast<std::size_t>(count) * kBlockSize) {
    ctx.result.transfer_error = true;
    return;
  }
  // The blocks up to the first that cannot be read are transferred, then
  // that block's sense; a DVD, BD or pressed disc reads them in one go.
  std::int64_t readable = 0;
  Located stop;
  // Stops at the first block that is unreadable or audio. For lba 100 and count 10 with audio at
  // 104, readable is 4.
  for (; readable < count; ++readable) {
    stop = Locate(m, lba + readable);
    if (stop.sense.IsError() || stop.audio) break;
  }
  // A store that holds whole blocks reads the run in one call. Otherwise each block is read with
  // its sector form, and transferred grows after each success, so a failure keeps the blocks
  // already moved.
  if (ctx.store.HoldsBlocks()) {
    if (!ctx.store.ReadBlockRun(lba, readable, ctx.data)) return ctx.Check(sense::kUnrecoveredRead);
    ctx.result.transferred = static_cast<std::size_t>(readable) * kBlockSize;
  } else {
    for (std::int64_t i = 0; i < readable; ++i) {
      if (!ctx.store.ReadUser(lba + i, Locate(m, lba + i).form, ctx.data + i * kBlockSize))
        return ctx.Check(sense::kUnrecoveredRead);
      ctx.result.transferred = static_cast<std::size_t>(i + 1) * kBlockSize;
    }
  }
  // A stop on an audio block reports an illegal mode. Otherwise the located sense is reported.
  if (readable == count) return;
  if (stop.sense.IsError()) return ctx.Check(stop.sense);
  ctx.Check(sense::kIllegalModeForTrack);
}

}  // namespace

void CmdRead10(Ctx& ctx) {
  const std::uint8_t* c = ctx.cdb.data();
  // The address is cast through int32_t, so values of 80000000h and above become negative and
  // Locate refuses them.
  ReadBlocks(ctx, static_cast<std::int32_t>(Be32(c + 2)), Be16(c + 7));
}

void CmdRead12(Ctx& ctx) {
  const std::uint8_t* c = ctx.cdb.data();
  ReadBlocks(ctx, static_cast<std::int32_t>(Be32(c + 2)), Be32(c + 6));
}

void CmdVerify10(Ctx& ctx) {
  const std::uint8_t* c = ctx.cdb.data();
  if (c[1] & 0x02) return ctx.Check(sense::kInvalidFieldInCdb);  // byte compare is not offered
  if (!ctx.RequireMedium()) return;
  std::int64_t lba = static_cast<std::int32_t>(Be32(c + 2));
  // Only checks that each block is locatable; no data is read. A count of 0 succeeds.
  for (std::int64_t i = 0; i < Be16(c + 7); ++i) {
    Located at = Locate(ctx.state.medium, lba + i);
    if (at.sense.IsError()) return ctx.Check(at.sense);
  }
}

void CmdReadCd(Ctx& ctx) {
  const std::uint8_t* c = ctx.cdb.data();
  // The expected sector type comes from bits 2-4 of byte 1.
  int expected = (c[1] >> 2) & 0x07;
  std::int64_t lba = static_cast<std::int32_t>(Be32(c + 2));
  std::int64_t count = Be24(c + 6);
  std::uint8_t fields = c[9];
  // Types above 5, C2 error field requests (bits 06h of byte 9) and any sub-channel selection in
  // byte 10 are refused.
  if (expected > 5 || (fields & 0x06) != 0 || (c[10] & 0x07) != 0) return ctx.Check(sense::kInvalidFieldInCdb);
  if (!ctx.RequireMedium()) return;
  const Medium& m = ctx.state.medium;
  if (!m.IsCd()) return ctx.Check(sense::kCannotReadIncompatible);
  std::vector<std::uint8_t> out;
  std::uint8_t raw[kCdRawSize];
  for (std::int64_t i = 0; i < count; ++i) {
    Located at = Locate(m, lba + i);
    if (at.sense.IsError()) return ctx.Check(at.sense);
    // Type 0 accepts any sector. Types 1-4 must match the block's audio flag and form.
    bool type_ok = expected == 0 || (expected == 1 && at.audio) ||
                   (expected == 2 && !at.audio && at.form == SectorForm::kMode1) ||
                   (expected == 3 && !at.audio && at.form == SectorForm::kMode2Formless) ||
                   (expected == 4 && !at.audio && at.form == SectorForm::kMode2Form1);
    if (!type_ok) return ctx.Check(sense::kIllegalModeForTrack);
    if (!ctx.store.ReadRaw(lba + i, raw)) return ctx.Check(sense::kUnrecoveredRead);
    if (at.audio) {
      // An audio sector yields all 2352 bytes when any of the header, user or EDC bits (F8h) is
      // set, and nothing otherwise.
      if (fields & 0xF8) out.insert(out.end(), raw, raw + kCdRawSize);
      if (out.size() > ctx.length) break;
      continue;
    }
    // Mode 1 headers end at byte 16. Mode 2 forms also carry an eight-byte subheader, ending at
    // 24.
    std::size_t header_end = at.form == SectorForm::kMode1 ? 16 : 24;
    FormLayout user = LayoutOf(at.form);
    // The fields are appended in sector order: sync (12 bytes), header (4), subheader (mode 2
    // only), user data, then the EDC/ECC remainder.
    if (fields & 0x80) out.insert(out.end(), raw, raw + 12);
    if (fields & 0x20) out.insert(out.end(), raw + 12, raw + 16);
    if ((fields & 0x40) && header_end > 16) out.insert(out.end(), raw + 16, raw + header_end);
    if (fields & 0x10) out.insert(out.end(), raw + user.offset, raw + user.offset + user.length);
    if (fields & 0x08) out.insert(out.end(), raw + user.offset + user.length, raw + kCdRawSize);
    // Stopping once the output exceeds the host's length bounds the work. The check below then
    // refuses the whole transfer.
    if (out.size() > ctx.length) break;  // more than the host can take: refused below
  }
  if (ctx.length < out.size()) {
    ctx.result.transfer_error = true;
    return;
  }
  ctx.ReplyIn(out, out.size());
}

}  // namespace qvr::vdrive
