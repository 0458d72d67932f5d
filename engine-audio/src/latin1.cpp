/*
 * Converts between UTF-8 and single-byte Latin-1. ToLatin1 decodes each UTF-8 sequence and writes
 * one byte for it, or '?' when the sequence is malformed, lies above U+00FF or is a C0 or C1
 * control character. FromLatin1 copies bytes below 0x80 and writes every other byte as two UTF-8
 * bytes.
 */
#include "qvr/audio/latin1.h"

#include <cstddef>
#include <cstdint>

namespace qvr::audio {

std::string ToLatin1(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    std::uint32_t code = c;
    int extra = 0;
    if (c >= 0xF0) extra = 3, code = c & 0x07;
    else if (c >= 0xE0) extra = 2, code = c & 0x0F;
    else if (c >= 0xC0) extra = 1, code = c & 0x1F;
    else if (c >= 0x80) extra = -1;  // a stray continuation byte
    std::size_t next = i + 1;
    for (int k = 0; k < extra && next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80; ++k) {
      code = code << 6 | (static_cast<unsigned char>(utf8[next++]) & 0x3F);
    }
    // A sequence counts only when all of its continuation bytes are present, so "\xC3\xA9" gives
    // 0xE9 while a lone "\xC3" at the end gives '?'.
    const bool whole = extra < 0 ? false : next - i == static_cast<std::size_t>(extra) + 1;
    // Control characters would end or garble the text on a player.
    if (!whole || code > 0xFF || code < 0x20 || (code >= 0x7F && code < 0xA0)) {
      out += '?';
    } else {
      out += static_cast<char>(code);
    }
    // i moves past every byte consumed, so a truncated sequence yields a single '?'.
    i = next;
  }
  return out;
}

std::string FromLatin1(const std::string& latin1) {
  std::string out;
  for (unsigned char c : latin1) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // 0xE9 is written as C3 A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace qvr::audio
