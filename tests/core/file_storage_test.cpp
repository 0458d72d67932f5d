/*
 * Tests two layers of stored-file packing. EncodeChunk and DecodeChunk run-length code one piece
 * in either an escape mode or a table mode. TFileStorage packs named files into an "SFP1"
 * container, reads that container or an older untagged layout back, and finds entries by name. The
 * chunk tests pin exact encodings, round-trip random pieces, and feed in malformed or oversized
 * chunks. The container tests check the byte layout and declared-size limits, and check that a
 * failed load keeps the previous entries.
 */
#include "storage/file_storage.h"

#include <gtest/gtest.h>

#include <random>

#include "storage/chunk_codec.h"

using qvr::storage::DecodeChunk;
using qvr::storage::EncodeChunk;
using qvr::storage::TFileStorage;

namespace {

// Spells out exact byte sequences, zero bytes included, which a string literal would cut short.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// Records a decode failure as a test failure but still returns whatever was decoded, so the
// equality check also reports.
std::string RoundTripChunk(const std::string& piece) {
  std::string out;
  EXPECT_TRUE(DecodeChunk(EncodeChunk(piece), out));
  return out;
}

// Each value 0 to 255 appears once, so no byte value is left free to serve as an escape.
std::string AllByteValues() {
  std::string piece;
  for (int v = 0; v < 256; ++v) piece.push_back(static_cast<char>(v));
  return piece;
}

// The first two bytes form a little-endian header, which in escape mode holds the escape value,
// here 0 because 0 is the lowest value absent from the piece. The five 'b' become escape, 'b', 4,
// so a count byte is the run length minus one.
TEST(ChunkCodec, EscapeModeSevenByteExample) {
  EXPECT_EQ(EncodeChunk("abbbbbc"), Bytes({0x00, 0x00, 'a', 0x00, 'b', 0x04, 'c'}));
}

TEST(ChunkCodec, EscapeModeEncodings) {
  struct Case {
    std::string piece;
    std::string chunk;
  } cases[] = {
      {"", Bytes({0, 0})},
      {"abbbc", Bytes({0, 0, 'a', 'b', 'b', 'b', 'c'})},          // a run of 3 stays literal
      {"bbbb", Bytes({0, 0, 0, 'b', 3})},                           // a run of 4 is the shortest run
      {std::string(257, 'x'), Bytes({0, 0, 0, 'x', 0, 0x00, 0x01})},  // n = 256 needs the 16-bit count
      {std::string(256, 'x'), Bytes({0, 0, 0, 'x', 255})},
      {Bytes({0, 1, 1, 1, 1}), Bytes({2, 0, 0, 2, 1, 3})},          // the lowest absent value is the escape
  };
  // Traced from the cases: runs of 4 or more are coded, 3 stays literal, and a count byte of 0
  // announces a 16-bit little-endian count. So 257 x's give 0 then 0x00 0x01 for 256, while 256
  // x's fit in the single byte 255.
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeChunk(c.piece), c.chunk) << c.piece.size();
    std::string decoded;
    EXPECT_TRUE(DecodeChunk(c.chunk, decoded));
    EXPECT_EQ(decoded, c.piece);
  }
}

TEST(ChunkCodec, TableModeWhenEveryByteValueOccurs) {
  // All 256 values, then a run of 5, a run of 4 (literal) and a long run.
  const std::string piece = AllByteValues() + std::string(5, 'q') + std::string(4, 'r') + std::string(300, '\0') + "end";
  const std::string chunk = EncodeChunk(piece);
  // In table mode the header is at least 256 and gives the offset at which a table of 16-bit run
  // offsets begins.
  const unsigned header = static_cast<unsigned char>(chunk[0]) | static_cast<unsigned char>(chunk[1]) << 8;
  ASSERT_GE(header, 256u);
  // Two runs, so a table of two offsets, the last run first.
  ASSERT_EQ(chunk.size() - header, 4u);
  const unsigned last = static_cast<unsigned char>(chunk[header]) | static_cast<unsigned char>(chunk[header + 1]) << 8;
  const unsigned first = static_cast<unsigned char>(chunk[header + 2]) | static_cast<unsigned char>(chunk[header + 3]) << 8;
  EXPECT_LT(first, last);
  // Each offset points at a run's count byte, right after the repeated byte: 4 for the five q's,
  // and 0 for the 300 zeros because their count needs 16 bits. The four r's are not in the table,
  // so they stay literal in this mode.
  EXPECT_EQ(chunk[first - 1], 'q');
  EXPECT_EQ(chunk[first], 4);
  EXPECT_EQ(chunk[last - 1], '\0');
  EXPECT_EQ(chunk[last], 0);  // 16-bit count follows
  EXPECT_EQ(RoundTripChunk(piece), piece);
}

TEST(ChunkCodec, RoundTripsRandomPiecesInBothModes) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::string piece;
    // Even rounds start from all 256 values to force table mode; odd rounds use only a few
    // letters, leaving escape values free.
    const bool all_values = round % 2 == 0;
    if (all_values) piece = AllByteValues();
    const int alphabet = 1 + round % 6;  // few values make many runs
    const std::size_t length = rng() % 3000;
    while (piece.size() < length) {
      const char c = static_cast<char>('a' + rng() % alphabet);
      piece.append(1 + rng() % 9, c);
    }
    // Shuffling up to the first 40 bytes breaks up runs near the start, including the ordered 0 to
    // 255 prefix.
    std::shuffle(piece.begin(), piece.begin() + std::min<std::size_t>(piece.size(), 40), rng);
    ASSERT_EQ(RoundTripChunk(piece), piece) << round;
  }
}

TEST(ChunkCodec, RejectsMalformedChunks) {
  // A valid table-mode chunk cut by one byte leaves its run table with an odd byte count.
  const std::string table_chunk = EncodeChunk(AllByteValues() + std::string(9, 'z'));
  const std::string bad[] = {
      Bytes({0}),                       // no header
      Bytes({0, 0, 'a', 0, 'b'}),       // run without count
      Bytes({0, 0, 0, 'b', 0, 1}),      // 16-bit count cut short
      Bytes({0xFF, 0xFF, 1, 2}),        // table beyond the chunk
      table_chunk.substr(0, table_chunk.size() - 1),  // odd-sized table
  };
  for (const std::string& chunk : bad) {
    std::string out;
    EXPECT_FALSE(DecodeChunk(chunk, out)) << chunk.size();
  }
}

TEST(FileStorage, RoundTripsEntriesAcrossChunkBoundaries) {
  std::string big;
  // The multiplier pattern gives varied bytes with few runs; the 70000 trailing 'A's exceed
  // kMaxPieceSize, so one run continues across a piece boundary.
  for (int i = 0; i < 200000; ++i) big.push_back(static_cast<char>((i * 7919) % 251 + (i % 5 == 0 ? 3 : 0)));
  big += std::string(70000, 'A');  // one run spanning a piece boundary
  TFileStorage storage({{"languagereserved.ini", "[0]\r\n0=Quorvella CD & DVD \r\n"},
                        {"empty.ini", ""},
                        {"binary.bin", AllByteValues() + AllByteValues()},
                        {"big.ini", big},
                        {"english.ini", "[1]\r\n0=x\r\n"}});
  const std::string bytes = storage.SaveToBytes();
  ASSERT_EQ(bytes.substr(0, 4), "SFP1");
  TFileStorage loaded;
  ASSERT_TRUE(loaded.LoadFromBytes(bytes));
  ASSERT_EQ(loaded.Files().size(), storage.Files().size());
  for (std::size_t i = 0; i < storage.Files().size(); ++i) {
    EXPECT_EQ(loaded.Files()[i].Name, storage.Files()[i].Name);
    EXPECT_EQ(loaded.Files()[i].Data, storage.Files()[i].Data) << storage.Files()[i].Name;
  }
}

TEST(FileStorage, EntryLayoutOfOneSmallFile) {
  TFileStorage storage(std::vector<qvr::storage::TStoredFile>{{"a.ini", "abbbbbc"}});
  // Tag, entry count 1, name length 5 and the name, then a stored size of 13 (4-byte decoded size
  // + 2-byte chunk length + 7-byte chunk), the decoded size 7, the chunk length 7 and the chunk
  // itself.
  const std::string expected = "SFP1" + Bytes({1, 0, 0, 0, 5, 0, 0, 0}) + "a.ini" +
                               Bytes({4 + 2 + 7, 0, 0, 0, 7, 0, 0, 0, 7, 0}) +
                               Bytes({0x00, 0x00, 'a', 0x00, 'b', 0x04, 'c'});
  EXPECT_EQ(storage.SaveToBytes(), expected);
}

TEST(FileStorage, ReadsTheOlderLayout) {
  // No tag: a count, four bytes the reader passes over, then each name and its raw data, each
  // prefixed by a 32-bit length; y has data length 0.
  const std::string older = Bytes({2, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD}) + Bytes({5, 0, 0, 0}) + "x.ini" +
                            Bytes({3, 0, 0, 0}) + "abc" + Bytes({1, 0, 0, 0}) + "y" + Bytes({0, 0, 0, 0});
  TFileStorage loaded;
  ASSERT_TRUE(loaded.LoadFromBytes(older));
  ASSERT_EQ(loaded.Files().size(), 2u);
  EXPECT_EQ(loaded.ReadStoredFile("X.INI"), "abc");
  EXPECT_EQ(loaded.Files()[1].Name, "y");
  EXPECT_EQ(loaded.Files()[1].Data, "");

  TFileStorage again;
  // SaveToOlderLayout writes that same untagged form, which LoadFromBytes accepts again.
  ASSERT_TRUE(again.LoadFromBytes(loaded.SaveToOlderLayout()));
  EXPECT_EQ(again.ReadStoredFile("x.ini"), "abc");
}

// A few bytes may claim far more than the chunks can hold: such sizes and runs
// are refused rather than allocated.
TEST(ChunkCodec, ADecodedChunkNeverExceedsOnePiece) {
  std::string out;
  EXPECT_TRUE(DecodeChunk(Bytes({0, 0, 0, 'a', 0, 0xFC, 0xFF}), out)) << "65,533 bytes: a whole piece";
  EXPECT_EQ(out.size(), qvr::storage::kMaxPieceSize);
  const std::string tooLong[] = {
      Bytes({0, 0, 0, 'a', 0, 0xFF, 0xFF}),                     // one run of 65,536
      Bytes({0, 0, 0, 'a', 0, 0xFC, 0xFF, 'x'}),                // a whole piece and one more byte
      Bytes({0, 0, 0, 'a', 0, 0x00, 0x80, 0, 'b', 0, 0x00, 0x80}),  // two runs of 32,769
  };
  for (const std::string& chunk : tooLong) {
    std::string decoded;
    EXPECT_FALSE(DecodeChunk(chunk, decoded)) << chunk.size();
    // Even a refused chunk must not have produced more than one piece of output.
    EXPECT_LE(decoded.size(), qvr::storage::kMaxPieceSize);
  }
  std::string table = EncodeChunk(AllByteValues() + std::string(9, 'z'));
  // Zeroes the single run's count byte and inserts the 16-bit count 0xFFFF after it. The header is
  // rewritten because the table offset it holds moves back by the two inserted bytes.
  table[256 + 2 + 1] = 0, table.insert(256 + 2 + 2, Bytes({0xFF, 0xFF}));  // the run's count made 65,536
  table[0] = static_cast<char>((table.size() - 2) & 0xFF), table[1] = static_cast<char>((table.size() - 2) >> 8);
  std::string decoded;
  EXPECT_FALSE(DecodeChunk(table, decoded)) << "table mode";
}

TEST(FileStorage, DeclaredSizesBeyondTheChunksAreRefused) {
  // 4 GiB declared by a 26-byte container whose one chunk holds a single byte.
  const std::string fourGiB = "SFP1" + Bytes({1, 0, 0, 0, 1, 0, 0, 0, 'x', 9, 0, 0, 0}) +
                              Bytes({0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 'a'});
  EXPECT_FALSE(TFileStorage().LoadFromBytes(fourGiB));
  // Stored data is a 32-bit decoded size followed by chunks, each prefixed by a 16-bit length.
  // Here 65,533 bytes are declared, but the only chunk yields one byte, so the data is refused.
  EXPECT_FALSE(qvr::storage::DecodeStoredData(Bytes({0xFD, 0xFF, 0, 0, 3, 0, 0, 0, 'a'})));
  // Three bytes declared, and the 5-byte chunk expands to a run of exactly three 'a's.
  EXPECT_EQ(qvr::storage::DecodeStoredData(Bytes({3, 0, 0, 0, 5, 0, 0, 0, 0, 'a', 2}))->size(), 3u);
}

TEST(FileStorage, RejectsTruncatedOrInconsistentContainersAndKeepsEntries) {
  TFileStorage storage({{"a.ini", "hello hello"}, {"b.ini", AllByteValues()}});
  const std::string good = storage.SaveToBytes();
  std::string wrong_size = good;
  wrong_size[8 + 4 + 5 + 4] = 99;  // decoded size of the first entry
  const std::string bad[] = {good.substr(0, good.size() - 1), good.substr(0, 6), wrong_size,
                             "SFP1" + Bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F})};
  // The bad inputs are one byte short, cut inside the header, a first entry with a mismatched
  // decoded size, and a name length of 0x7FFFFFFF with nothing behind it. Each load must fail and
  // leave the preloaded "kept" entry readable.
  for (const std::string& bytes : bad) {
    TFileStorage loaded(std::vector<qvr::storage::TStoredFile>{{"kept", "1"}});
    EXPECT_FALSE(loaded.LoadFromBytes(bytes)) << bytes.size();
    EXPECT_EQ(loaded.ReadStoredFile("kept"), "1");
  }
}

TEST(FileStorage, FindsNamesIgnoringCaseFirstEntryWins) {
  TFileStorage storage({{"english.ini", "first"}, {"Japanese.INI", "jp"}, {"ENGLISH.INI", "second"}});
  // Two entries match ignoring case; the earlier one in entry order is returned.
  EXPECT_EQ(storage.ReadStoredFile("ENGLISH.INI"), "first");
  EXPECT_EQ(storage.ReadStoredFile("japanese.ini"), "jp");
  EXPECT_EQ(storage.ReadStoredFile("missing.ini"), "");
  EXPECT_EQ(storage.Find("missing.ini"), nullptr);
}

}  // namespace
