#include <string>
#include <vector>

#include "../fuzz_targets.h"
#include "qvr/audio/cd_text.h"

namespace qvr::fuzz {

namespace {

bool PrintableAscii(const std::string& s) {
  for (const char c : s)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

}  // namespace

// The input is tag text: lines of disc title, performer and song writer, then
// a title and a performer line for each track (at most 99). The packs built
// from it must carry the same text back; the input is also read as packs.
int CdTextPacks(const std::uint8_t* data, std::size_t size) {
  if (size > (64u << 10)) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  for (std::size_t start = 0; start <= input.size();) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    lines.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  lines.resize(std::max<std::size_t>(lines.size(), 3));
  audio::CdText text{lines[0], lines[1], lines[2], {}};
  for (std::size_t i = 3; i + 1 < lines.size() && text.tracks.size() < 99; i += 2)
    text.tracks.push_back({lines[i], lines[i + 1]});

  std::string error;
  const std::vector<audio::CdTextPack> packs = audio::BuildCdTextPacks(text, error);
  if (packs.size() > audio::kCdTextMaxPacks) __builtin_trap();
  for (std::size_t i = 0; i < packs.size(); ++i) {
    const audio::CdTextPack& p = packs[i];
    if (p[2] != static_cast<std::uint8_t>(i)) __builtin_trap();  // sequence numbers count up
    if (audio::CdTextCrc(p.data()) != (p[16] << 8 | p[17])) __builtin_trap();
  }
  if (!packs.empty()) {
    // The lead-in sectors carry the packs unchanged.
    std::uint8_t sector[audio::kLeadInSubcodeBytes];
    audio::EncodeLeadInSector(packs, 0, sector);
    const auto back = audio::DecodeLeadInSector(sector);
    for (std::size_t i = 0; i < 4; ++i)
      if (back[i] != packs[i % packs.size()]) __builtin_trap();

    std::vector<std::uint8_t> bytes;
    for (const auto& p : packs) bytes.insert(bytes.end(), p.begin(), p.end());
    const audio::CdText read = audio::ParseCdTextPacks(bytes.data(), bytes.size());
    bool plain = PrintableAscii(text.title) && PrintableAscii(text.performer) && PrintableAscii(text.songwriter);
    for (const auto& t : text.tracks) plain = plain && PrintableAscii(t.title) && PrintableAscii(t.performer);
    if (plain) {
      if (read.title != text.title || read.performer != text.performer || read.songwriter != text.songwriter)
        __builtin_trap();
      for (std::size_t i = 0; i < text.tracks.size(); ++i) {
        const bool any = !text.tracks[i].title.empty() || !text.tracks[i].performer.empty();
        if (i >= read.tracks.size()) {
          if (any) __builtin_trap();
          continue;
        }
        if (read.tracks[i].title != text.tracks[i].title || read.tracks[i].performer != text.tracks[i].performer)
          __builtin_trap();
      }
    }
  }
  (void)audio::ParseCdTextPacks(data, size);
  return 0;
}

}  // namespace qvr::fuzz
