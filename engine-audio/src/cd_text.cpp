/*
 * Converts between CdText and the 18-byte CD-TEXT packs of block 0, and between packs and the
 * six-bit symbols of lead-in sub-code. BuildCdTextPacks turns each non-empty pack type into a
 * stream of zero-terminated Latin-1 strings cut into 12-byte payloads, appends three size packs,
 * then numbers and CRC-seals every pack in order. ParseCdTextPacks reverses this and uses only
 * packs whose CRC matches. EncodeLeadInSector and DecodeLeadInSector repack the 144 bits of each
 * of four packs as 24 six-bit symbols.
 */
#include "qvr/audio/cd_text.h"

#include <algorithm>

namespace qvr::audio {

namespace {

// The low nibble of a type indexes counts and streams: 0x80 gives 0, 0x81 gives 1, 0x82 gives 2
// and 0x8F gives 15.
constexpr std::uint8_t kTitle = 0x80, kPerformer = 0x81, kSongwriter = 0x82, kSizeInfo = 0x8F;
constexpr std::uint8_t kLatin1 = 0x00, kEnglish = 0x09;

// The texts of one pack type: the disc's first, then each track's.
std::vector<std::string> StringsOf(const CdText& t, std::uint8_t type) {
  std::vector<std::string> out;
  out.push_back(ToLatin1(type == kTitle ? t.title : type == kPerformer ? t.performer : t.songwriter));
  for (const CdTextTrack& track : t.tracks) {
    // The song writer belongs only to the disc, so every track adds an empty string for that type.
    out.push_back(type == kTitle ? ToLatin1(track.title) : type == kPerformer ? ToLatin1(track.performer) : "");
  }
  return out;
}

void Seal(CdTextPack& pack) {
  const std::uint16_t crc = CdTextCrc(pack.data());
  // The CRC is stored with its high byte first.
  pack[16] = static_cast<std::uint8_t>(crc >> 8);
  pack[17] = static_cast<std::uint8_t>(crc);
}

}  // namespace

bool CdText::Empty() const {
  if (!title.empty() || !performer.empty() || !songwriter.empty()) return false;
  return std::all_of(tracks.begin(), tracks.end(),
                     [](const CdTextTrack& t) { return t.title.empty() && t.performer.empty(); });
}

std::uint16_t CdTextCrc(const std::uint8_t* pack) {
  std::uint16_t crc = 0;
  for (int i = 0; i < 16; ++i) {
    crc ^= static_cast<std::uint16_t>(pack[i] << 8);
    // This is CRC-16 with polynomial 0x1021 and initial value 0, processed most significant bit
    // first; the result is inverted.
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return static_cast<std::uint16_t>(~crc);
}

std::vector<CdTextPack> BuildCdTextPacks(const CdText& text, std::string& error) {
  std::vector<CdTextPack> packs;
  if (text.Empty()) return packs;
  if (text.tracks.empty() || text.tracks.size() > 99) {
    error = "CD-TEXT needs 1 to 99 tracks";
    return {};
  }
  std::array<std::uint8_t, 16> counts{};
  for (const std::uint8_t type : {kTitle, kPerformer, kSongwriter}) {
    const std::vector<std::string> strings = StringsOf(text, type);
    // A type whose strings are all empty produces no packs, and its count stays 0.
    if (std::all_of(strings.begin(), strings.end(), [](const std::string& s) { return s.empty(); })) continue;
    // The strings one after the other, each ended by a zero byte, cut into
    // packs of 12 bytes; a pack names the string its first byte belongs to.
    std::vector<std::uint8_t> stream;
    std::vector<std::pair<int, int>> owner;  // per byte: string index, position in it
    for (std::size_t i = 0; i < strings.size(); ++i) {
      // Using k <= size adds the terminating zero, so an empty string still takes one byte and
      // keeps the later strings on their own tracks.
      for (std::size_t k = 0; k <= strings[i].size(); ++k) {
        stream.push_back(k < strings[i].size() ? static_cast<std::uint8_t>(strings[i][k]) : 0);
        owner.emplace_back(static_cast<int>(i), static_cast<int>(k));
      }
    }
    for (std::size_t at = 0; at < stream.size(); at += 12) {
      CdTextPack pack{};
      pack[0] = type;
      // For example, a disc string "Abc" and a track string "Hello World!" give the 17-byte stream
      // "Abc\0Hello World!\0". The second pack starts at byte 12, which is 'r' of track 1, so it
      // gets track 1 and position 8.
      pack[1] = static_cast<std::uint8_t>(owner[at].first);
      // The position is capped at 15 because the field holds four bits.
      pack[3] = static_cast<std::uint8_t>(std::min(owner[at].second, 15));
      // A short final pack keeps the zeros from its initialisation.
      std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(at), std::min<std::size_t>(12, stream.size() - at),
                  pack.begin() + 4);
      packs.push_back(pack);
      ++counts[type & 0x0F];
    }
  }
  // The limit counts the three size packs, since the sequence number is one byte.
  if (packs.size() + 3 > kCdTextMaxPacks) {
    error = "the CD-TEXT is too long (" + std::to_string(packs.size() + 3) + " packs, at most 256)";
    return {};
  }
  counts[kSizeInfo & 0x0F] = 3;
  const std::size_t total = packs.size() + 3;
  std::array<std::uint8_t, 36> size{};
  size[0] = kLatin1;
  // The first track is 1, and the last is the number of tracks.
  size[1] = 1;
  size[2] = static_cast<std::uint8_t>(text.tracks.size());
  std::copy(counts.begin(), counts.end(), size.begin() + 4);
  size[20] = static_cast<std::uint8_t>(total - 1);  // last sequence number of block 0
  size[28] = kEnglish;
  // The 36 size bytes are spread over three packs, numbered 0 to 2 in byte 1.
  for (int i = 0; i < 3; ++i) {
    CdTextPack pack{};
    pack[0] = kSizeInfo;
    pack[1] = static_cast<std::uint8_t>(i);
    std::copy_n(size.begin() + 12 * i, 12, pack.begin() + 4);
    packs.push_back(pack);
  }
  // Sequence numbers follow the final order and are set before sealing, because the CRC covers
  // byte 2.
  for (std::size_t i = 0; i < packs.size(); ++i) {
    packs[i][2] = static_cast<std::uint8_t>(i);
    Seal(packs[i]);
  }
  return packs;
}

CdText ParseCdTextPacks(const std::uint8_t* data, std::size_t bytes) {
  CdText text;
  std::array<std::vector<std::uint8_t>, 3> streams;
  std::array<int, 3> first_track{};
  int last_track = 0;
  for (std::size_t at = 0; at + 18 <= bytes; at += 18) {
    const std::uint8_t* p = data + at;
    // Packs are skipped when their CRC fails or when bits 4 to 6 of byte 3, the block number, are
    // not 0.
    if (CdTextCrc(p) != (p[16] << 8 | p[17]) || ((p[3] >> 4) & 0x07) != 0) continue;
    // Byte 6 of size pack 0 holds the last track number written by BuildCdTextPacks.
    if (p[0] == kSizeInfo && p[1] == 0) last_track = p[4 + 2];
    if (p[0] < kTitle || p[0] > kSongwriter) continue;
    std::vector<std::uint8_t>& s = streams[p[0] & 0x0F];
    // The first pack of each type gives the track its first string belongs to, from the low seven
    // bits.
    if (s.empty()) first_track[p[0] & 0x0F] = p[1] & 0x7F;
    // Payloads are concatenated in the order they arrive, so a type's packs must come in sequence
    // order.
    s.insert(s.end(), p + 4, p + 16);
  }
  text.tracks.resize(static_cast<std::size_t>(std::min(last_track, 99)));
  for (int type = 0; type < 3; ++type) {
    int index = first_track[type];
    std::string current;
    for (std::uint8_t c : streams[type]) {
      if (c != 0) {
        current += static_cast<char>(c);
        continue;
      }
      const std::string value = FromLatin1(current);
      current.clear();
      // Each zero byte ends one string; index 0 is the disc, and later strings go to the following
      // tracks.
      if (index == 0) {
        (type == 0 ? text.title : type == 1 ? text.performer : text.songwriter) = value;
      } else if (type < 2 && index <= static_cast<int>(text.tracks.size())) {
        CdTextTrack& t = text.tracks[static_cast<std::size_t>(index - 1)];
        (type == 0 ? t.title : t.performer) = value;
      }
      ++index;
    }
  }
  return text;
}

void EncodeLeadInSector(const std::vector<CdTextPack>& packs, std::size_t first, std::uint8_t* out) {
  for (std::size_t k = 0; k < 4; ++k) {
    // Packs are taken cyclically, so packs must not be empty; with 10 packs and first 8, the
    // sector carries packs 8, 9, 0 and 1.
    const CdTextPack& pack = packs[(first + k) % packs.size()];
    std::uint8_t* symbols = out + 24 * k;
    // 144 bits, most significant first, six to a symbol.
    for (int s = 0; s < 24; ++s) {
      std::uint8_t value = 0;
      for (int b = 0; b < 6; ++b) {
        const int bit = s * 6 + b;
        // For example, symbol 1 takes bits 6 to 11: the low two bits of byte 0 and the high four
        // bits of byte 1.
        value = static_cast<std::uint8_t>(value << 1 | ((pack[static_cast<std::size_t>(bit / 8)] >> (7 - bit % 8)) & 1));
      }
      symbols[s] = value;
    }
  }
}

std::array<CdTextPack, 4> DecodeLeadInSector(const std::uint8_t* in) {
  std::array<CdTextPack, 4> packs{};
  for (std::size_t k = 0; k < 4; ++k) {
    for (int bit = 0; bit < 144; ++bit) {
      // Only the low six bits of each symbol are read.
      const int value = (in[24 * k + static_cast<std::size_t>(bit / 6)] >> (5 - bit % 6)) & 1;
      // The packs start zeroed, so OR-ing the bits in builds each byte.
      packs[k][static_cast<std::size_t>(bit / 8)] |= static_cast<std::uint8_t>(value << (7 - bit % 8));
    }
  }
  return packs;
}


}  // namespace qvr::audio
