// CD-TEXT packs: layout, CRCs, size information, the lead-in sub-code and
// the way back from packs to texts.

#include <gtest/gtest.h>

#include <cstring>

#include "qvr/audio/cd_text.h"

using namespace qvr::audio;

namespace {

CdText Sample() {
  CdText t;
  t.title = "A disc title that is longer than twelve bytes";
  t.performer = "Ensemble";
  t.songwriter = "Writer";
  t.tracks = {{"Première", "Soloist"}, {"", ""}, {"Third", "Ensemble"}};
  return t;
}

TEST(CdText, CrcIsTheInvertedCcittSum) {
  std::uint8_t pack[18] = {0x80, 0, 0, 0};
  std::memcpy(pack + 4, "Disc title!", 12);
  EXPECT_EQ(CdTextCrc(pack), 0xE644);  // CRC-16/XMODEM of the 16 bytes, inverted
}

TEST(CdText, PacksAreNumberedSealedAndSized) {
  std::string error;
  const std::vector<CdTextPack> packs = BuildCdTextPacks(Sample(), error);
  ASSERT_FALSE(packs.empty()) << error;
  int counts[16] = {};
  for (std::size_t i = 0; i < packs.size(); ++i) {
    const CdTextPack& p = packs[i];
    EXPECT_EQ(p[2], i) << "sequence number";
    EXPECT_EQ(CdTextCrc(p.data()), p[16] << 8 | p[17]) << "pack " << i;
    EXPECT_EQ(p[3] & 0xF0, 0) << "block 0, single-byte text";
    ++counts[p[0] & 0x0F];
  }
  // Titles: 46 + 10 + 1 + 6 bytes -> 6 packs; performers 9 + 8 + 1 + 9 -> 3; song writer 7 + 3 -> 1.
  EXPECT_EQ(counts[0], 6);
  EXPECT_EQ(counts[1], 3);
  EXPECT_EQ(counts[2], 1);
  EXPECT_EQ(counts[15], 3);
  // The second title pack still belongs to the disc title, 12 characters in.
  EXPECT_EQ(packs[1][1], 0);
  EXPECT_EQ(packs[1][3], 12);
  // The fourth starts inside track 1's title ("Première" from byte 36+10=46 on).
  EXPECT_EQ(packs[3][1], 0);
  EXPECT_EQ(packs[3][3], 15) << "character position is capped at 15";
  EXPECT_EQ(packs[4][1], 1);

  // Size information: ISO 8859-1, tracks 1 to 3, pack counts, last sequence number, English.
  std::uint8_t size[36];
  for (int i = 0; i < 3; ++i) {
    const CdTextPack& p = packs[packs.size() - 3 + static_cast<std::size_t>(i)];
    EXPECT_EQ(p[0], 0x8F);
    EXPECT_EQ(p[1], i);
    std::memcpy(size + 12 * i, p.data() + 4, 12);
  }
  EXPECT_EQ(size[0], 0x00);
  EXPECT_EQ(size[1], 1);
  EXPECT_EQ(size[2], 3);
  EXPECT_EQ(size[4], 6);
  EXPECT_EQ(size[5], 3);
  EXPECT_EQ(size[6], 1);
  EXPECT_EQ(size[19], 3);
  EXPECT_EQ(size[20], packs.size() - 1);
  EXPECT_EQ(size[28], 0x09);
}

TEST(CdText, SurvivesTheLeadInAndComesBackAsText) {
  std::string error;
  CdText in = Sample();
  in.tracks[2].title = "Ünïcödé ✓ 日本";
  const std::vector<CdTextPack> packs = BuildCdTextPacks(in, error);
  ASSERT_FALSE(packs.empty()) << error;

  // Through the sub-code of lead-in sectors, four packs each, cyclically.
  std::vector<std::uint8_t> read;
  for (std::size_t first = 0; first < packs.size(); first += 4) {
    std::uint8_t sector[kLeadInSubcodeBytes];
    EncodeLeadInSector(packs, first, sector);
    for (std::uint8_t symbol : sector) ASSERT_LT(symbol, 64) << "six bits a symbol";
    for (const CdTextPack& p : DecodeLeadInSector(sector)) read.insert(read.end(), p.begin(), p.end());
  }
  read.resize(packs.size() * 18);
  const CdText out = ParseCdTextPacks(read.data(), read.size());
  EXPECT_EQ(out.title, in.title);
  EXPECT_EQ(out.performer, in.performer);
  EXPECT_EQ(out.songwriter, in.songwriter);
  ASSERT_EQ(out.tracks.size(), 3u);
  EXPECT_EQ(out.tracks[0].title, "Première");
  EXPECT_EQ(out.tracks[0].performer, "Soloist");
  EXPECT_EQ(out.tracks[1].title, "");
  EXPECT_EQ(out.tracks[2].title, "Ünïcödé ? ??") << "what ISO 8859-1 lacks becomes ?";

  // A damaged pack is dropped, not read as text.
  read[4] ^= 0x01;
  EXPECT_NE(ParseCdTextPacks(read.data(), read.size()).title, in.title);
}

TEST(CdText, EmptyOrOversizedTextGivesNoPacks) {
  std::string error;
  CdText none;
  none.tracks.resize(5);
  EXPECT_TRUE(BuildCdTextPacks(none, error).empty());
  EXPECT_TRUE(error.empty());

  CdText huge;
  huge.tracks.assign(99, {std::string(60, 'x'), std::string(60, 'y')});
  EXPECT_TRUE(BuildCdTextPacks(huge, error).empty());
  EXPECT_NE(error.find("too long"), std::string::npos);
}

TEST(CdText, Latin1Conversion) {
  EXPECT_EQ(ToLatin1("Caf\xC3\xA9"), "Caf\xE9");
  EXPECT_EQ(ToLatin1("a\tb\xE2\x82\xAC"), "a?b?") << "controls and the euro sign";
  EXPECT_EQ(ToLatin1("broken \xC3"), "broken ?");
  EXPECT_EQ(FromLatin1("Caf\xE9"), "Caf\xC3\xA9");
}

}  // namespace
