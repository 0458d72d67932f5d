#pragma once
// CD-TEXT of an audio disc: the disc's and every track's title and performer
// (and the disc's song writer) as the 18-byte packs of the lead-in's R-W
// sub-channel, in one block of ISO 8859-1 text with CRCs and the size packs.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "qvr/audio/latin1.h"

namespace qvr::audio {

struct CdTextTrack {
  std::string title;
  std::string performer;
};

// All strings in UTF-8; characters ISO 8859-1 lacks are written as "?".
struct CdText {
  std::string title;
  std::string performer;
  std::string songwriter;
  std::vector<CdTextTrack> tracks;  // track 1 first

  bool Empty() const;
};

using CdTextPack = std::array<std::uint8_t, 18>;

constexpr std::size_t kCdTextMaxPacks = 256;  // the sequence number is one byte
constexpr std::size_t kLeadInSubcodeBytes = 96;

// The packs of `text` for tracks 1 to text.tracks.size(); empty with `error`
// set when the text does not fit one block.
std::vector<CdTextPack> BuildCdTextPacks(const CdText& text, std::string& error);

// The text the packs carry (block 0); packs with a bad CRC are ignored.
CdText ParseCdTextPacks(const std::uint8_t* packs, std::size_t bytes);

// CRC-16 (CCITT, inverted) of the first 16 bytes, as stored in bytes 16-17.
std::uint16_t CdTextCrc(const std::uint8_t* pack);

// One lead-in sector's 96 bytes of packed R-W sub-code: four packs, each
// spread over 24 six-bit symbols. `first` counts packs cyclically.
void EncodeLeadInSector(const std::vector<CdTextPack>& packs, std::size_t first, std::uint8_t* out96);
// The four packs of such a sector.
std::array<CdTextPack, 4> DecodeLeadInSector(const std::uint8_t* in96);

}  // namespace qvr::audio
