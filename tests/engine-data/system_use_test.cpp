// Rock Ridge System Use entries: splitting between a record and continuation
// areas, read back the way readers follow them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "qvr/data/byte_fields.h"
#include "qvr/data/rock_ridge.h"

namespace qvr::data {
namespace {

// A disc of continuation sectors, and a reader that follows CE entries from a
// record's System Use and joins NM and SL as Rock Ridge readers do.
struct ReadBack {
  // These fields hold the joined NM name and the joined SL target read back from the entries.
  std::string name, link;
  // pieces counts the continuation areas followed, and ok turns false on a bad CE or on too many
  // hops.
  int pieces = 0;
  bool ok = true;
};

ReadBack Follow(const std::vector<uint8_t>& record, const std::map<uint32_t, std::vector<uint8_t>>& disc) {
  ReadBack r;
  const uint8_t* p = record.data();
  std::size_t left = record.size();
  bool componentContinues = false;
  // The walk stops after 64 continuation hops, so a cycle of CE entries cannot loop forever.
  for (int guard = 0; guard < 64; ++guard) {
    const uint8_t* ce = nullptr;
    // Entries are walked by their length byte; the loop stops at padding, at a length below 4, or
    // at a length that overruns what is left.
    while (left >= 4 && p[2] >= 4 && p[2] <= left) {
      const std::string sig(reinterpret_cast<const char*>(p), 2);
      const uint8_t len = p[2];
      if (sig == "CE") ce = p;
      // The name bytes start after the 5-byte header and flags, and pieces of the name are
      // appended in order.
      if (sig == "NM") r.name.append(reinterpret_cast<const char*>(p + 5), len - 5);
      if (sig == "SL")
        for (const uint8_t* c = p + 5; c + 2 <= p + len; c += 2 + c[1]) {
          // A slash goes between components unless the previous one set its continue flag or the
          // text already ends in a slash.
          if (!r.link.empty() && !componentContinues && r.link.back() != '/') r.link += '/';
          // Flag 0x08 restarts the target at the root; flags 0x02 and 0x04 add the current and
          // parent names.
          if (c[0] & 0x08) r.link = "/";
          else if (c[0] & 0x02) r.link += ".";
          else if (c[0] & 0x04) r.link += "..";
          r.link.append(reinterpret_cast<const char*>(c + 2), c[1]);
          // Flag 0x01 means the next component continues this one, as with a component longer than
          // one entry.
          componentContinues = c[0] & 0x01;
        }
      p += len;
      left -= len;
    }
    if (!ce) return r;
    // The CE gives the sector, the offset within it and the length of the next piece.
    const uint32_t sector = Get32LE(ce + 4), offset = Get32LE(ce + 12), length = Get32LE(ce + 20);
    const auto it = disc.find(sector);
    // The sector must exist on the disc, and the piece must lie inside one sector.
    if (it == disc.end() || offset + length > 2048) {
      r.ok = false;  // a piece must lie inside one sector
      return r;
    }
    ++r.pieces;
    p = it->second.data() + offset;
    left = length;
  }
  r.ok = false;
  return r;
}

TEST(SystemUse, EntriesSplitIntoRecordAndContinuationPiecesReadBackWhole) {
  std::string longTarget = "/";
  for (int i = 0; i < 250; ++i) longTarget += "folder" + std::to_string(i) + "/";
  // A 600-character component cannot fit in one entry, whose length is a single byte, so it has to
  // be split across SL components.
  longTarget += std::string(600, 'x');  // one component longer than an entry
  const struct {
    const char* what;
    std::string name, target;
    uint32_t room;
    int pieces;  // -1: nothing recorded
  } cases[] = {
      {"all in the record", "short.txt", "", 200, 0},
      {"name spills to one piece", std::string(300, 'n'), "", 180, 1},
      {"no room for a CE", std::string(300, 'n'), "", 20, -1},
      {"link over several pieces", "link", longTarget, 120, 2},
      {"link to a folder keeps its slash", "link", "../dir/sub/", 200, 0},
      {"exactly fitting", "", "", 75, 0},  // RR 5 + PX 44 + TF 26
  };
  for (const auto& c : cases) {
    SystemUseEntries su;
    su.Interchange(0x89);
    su.PosixAttributes(0100644, 1, 0, 0, 7);
    su.Timestamps(1431000000, 1431000000, 1431000000);
    if (!c.name.empty()) su.AlternateName(c.name);
    if (!c.target.empty()) su.SymbolicLink(c.target);
    const SystemUseEntries::Split split = su.SplitFor(c.room);
    // A room of 20 bytes cannot hold even a CE, so nothing is recorded in the record part.
    if (c.pieces < 0) {
      EXPECT_EQ(split.RecordBytes(), 0u) << c.what;
      continue;
    }
    EXPECT_LE(split.RecordBytes(), c.room) << c.what;
    ASSERT_EQ(static_cast<int>(split.pieces.size()), c.pieces) << c.what;

    // Pieces placed as the layout places them: never across a sector.
    ContinuationPlacer placer(500);
    std::vector<SystemUseEntries::Place> places;
    for (std::size_t i = 0; i < split.pieces.size(); ++i) {
      EXPECT_LE(split.PieceBytes(i), 2048u);
      places.push_back(placer.Place(split.PieceBytes(i)));
    }
    std::map<uint32_t, std::vector<uint8_t>> disc;
    // Each sector used by a piece becomes a zero-filled 2048-byte buffer.
    for (const auto& at : places) disc[at.sector].resize(2048);
    std::vector<uint8_t> record(split.RecordBytes());
    // The record part receives a CE pointing at the first place, each piece points at the next,
    // and the last piece points nowhere.
    su.WriteRecordPart(record.data(), split, places.empty() ? nullptr : &places[0]);
    for (std::size_t i = 0; i < places.size(); ++i)
      su.WritePiece(disc[places[i].sector].data() + places[i].offset, split, i,
                    i + 1 < places.size() ? &places[i + 1] : nullptr);

    const ReadBack back = Follow(record, disc);
    EXPECT_TRUE(back.ok) << c.what;
    EXPECT_EQ(back.pieces, c.pieces) << c.what;
    EXPECT_EQ(back.name, c.name) << c.what;
    EXPECT_EQ(back.link, c.target) << c.what;
  }
}

}  // namespace
}  // namespace qvr::data
