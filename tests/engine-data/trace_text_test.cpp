// The golden trace text: which commands fold into one line, what a write
// parameters page and a cue sheet read as, and the diff a failure shows.

#include <gtest/gtest.h>

#include "line_diff.h"
#include "trace_text.h"

namespace qvr::data::test {
namespace {

// Builds a trace entry whose opcode is the CDB's first byte, so the CDB must not be empty. Every
// "CHECK" status gets sense 2/04/08, which is why each refused command below ends in "-> CHECK
// 2/04/08".
vdrive::TraceEntry Command(std::vector<std::uint8_t> cdb, std::string status = "GOOD",
                           std::vector<std::uint8_t> parameters = {}) {
  vdrive::TraceEntry e;
  // The opcode is read before the CDB is moved into the entry, since cdb is a moved-from vector
  // after the next line.
  e.opcode = cdb[0];
  e.cdb = std::move(cdb);
  e.status = std::move(status);
  if (e.status == "CHECK") vdrive::Sense::Parse("2/04/08", e.sense);
  e.parameters = std::move(parameters);
  return e;
}

// The LBA goes only in bytes 4 and 5, with bytes 2 and 3 left zero, and the block count goes in
// byte 8. Write(48, 8) gives bytes 4..5 = 00 30 and byte 8 = 8.
vdrive::TraceEntry Write(int lba, int blocks, std::string status = "GOOD") {
  return Command({0x2A, 0, 0, 0, static_cast<std::uint8_t>(lba >> 8), static_cast<std::uint8_t>(lba), 0, 0,
                  static_cast<std::uint8_t>(blocks), 0},
                 std::move(status));
}

TEST(TraceText, FoldsOnlyCommandsThatFollowOnOrRepeat) {
  // Writes at 0, 16 and 32 fold to lba 0..47, since LAST is 32 + 16 - 1. Write(48, 8) follows on
  // but has another block count, and Write(100, 8) starts past 56. The third write at 108 differs
  // from the two refused ones in its status.
  const std::vector<vdrive::TraceEntry> trace = {
      // one after the other
      Write(0, 16),
      Write(16, 16),
      Write(32, 16),
      // shorter
      Write(48, 8),
      // not where the last one ended
      Write(100, 8),
      // refused twice at the same place, then taken
      Write(108, 8, "CHECK"),
      Write(108, 8, "CHECK"),
      Write(108, 8),
      Command({0x00, 0, 0, 0, 0, 0}),
      Command({0x00, 0, 0, 0, 0, 0}),
      Command({0x5B, 1, 2, 0, 0, 0, 0, 0, 0, 0}),
  };
  EXPECT_EQ(TraceText(trace), (std::vector<std::string>{
                                  "WRITE(10) lba 0..47 x 3 blocks 16",
                                  "WRITE(10) lba 48 blocks 8",
                                  "WRITE(10) lba 100 blocks 8",
                                  "WRITE(10) lba 108 x 2 blocks 8 -> CHECK 2/04/08",
                                  "WRITE(10) lba 108 blocks 8",
                                  "TEST UNIT READY x 2",
                                  "CLOSE TRACK/SESSION immed 1 function 2 number 0",
                              }));
}

TEST(TraceText, ShowsTheWriteParametersAndTheCueSheetSent) {
  // The buffer is an 8-byte mode parameter header, then the page, whose length byte 0x32 counts
  // the 50 bytes after byte 1; the CDB's byte 8 of 60 covers the whole buffer.
  std::vector<std::uint8_t> page(8 + 52, 0);
  std::uint8_t* p = page.data() + 8;
  p[0] = 0x05, p[1] = 0x32;
  p[2] = 0x40 | 0x20 | 0x10 | 0x02;  // BUFE, LS_V, test write, SAO
  p[3] = 0xC0 | 0x20 | 0x04;         // multi-session 11b, fixed packets, track mode 4
  p[4] = 0x08, p[5] = 16, p[8] = 0x20, p[13] = 16, p[15] = 150;
  // The two 8-byte entries make 16 bytes, as the CDB's byte 8 says, hence "entries 2". The address
  // bytes 12 34 56 print in decimal as 18:52:86, while track AA prints in hex.
  std::vector<std::uint8_t> sheet = {0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                                     0x01, 0xAA, 0x01, 0x01, 0x00, 0x12, 0x34, 0x56};
  const std::vector<std::string> text = TraceText({
      Command({0x55, 0x10, 0, 0, 0, 0, 0, 0, 60, 0}, "GOOD", page),
      Command({0x5D, 0, 0, 0, 0, 0, 0, 0, 16, 0}, "GOOD", sheet),
  });
  EXPECT_EQ(text,
            (std::vector<std::string>{
                "MODE SELECT(10) page 05 write-type 2 test-write 1 bufe 1 ls-v 1 track-mode 4 copy 0 fp 1 "
                "multi-session 3 block-type 8 link-size 16 app-code 00 session-format 20 packet-size 16 pause 150",
                "SEND CUE SHEET entries 2",
                "  ctl-adr 01 track 00 index 00 form 01 scms 00 at 00:00:00",
                "  ctl-adr 01 track AA index 01 form 01 scms 00 at 18:52:86",
            }));
}

// With one line of context, the changed third line gives hunk -2,3 +2,3 and the appended i gives
// hunk -8,1 +8,2; e, f and g lie outside both contexts. An empty side reads as start 0, length 0.
TEST(LineDiff, ShowsEachChangeWithItsContextOnly) {
  const std::vector<std::string> expected = {"a", "b", "c", "d", "e", "f", "g", "h"};
  const std::vector<std::string> actual = {"a", "b", "C", "d", "e", "f", "g", "h", "i"};
  EXPECT_EQ(UnifiedDiff(expected, expected), "");
  EXPECT_EQ(UnifiedDiff(expected, actual, 1),
            "@@ -2,3 +2,3 @@\n b\n-c\n+C\n d\n"
            "@@ -8,1 +8,2 @@\n h\n+i\n");
  EXPECT_EQ(UnifiedDiff({"x"}, {}, 3), "@@ -1,1 +0,0 @@\n-x\n");
}

}  // namespace
}  // namespace qvr::data::test
