/*
 * Writes on-disc UDF structures into byte buffers supplied by the caller: descriptor tags with
 * their CRC and checksum, timestamps, fixed-length text fields, identifiers, long allocation
 * descriptors and the component records of a symbolic-link path. FinishTag has to run after the
 * descriptor body is complete, because its CRC covers the bytes that follow the 16-byte tag.
 */
#include "qvr/data/udf_primitives.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>

#include "qvr/data/byte_fields.h"
#include "qvr/data/text.h"

namespace qvr::data::udf {

namespace {

// Builds, at compile time, the table for a 16-bit CRC with polynomial 0x1021 taken most
// significant bit first. Entry i is the register after shifting byte i through eight steps.
constexpr std::array<uint16_t, 256> MakeCrcTable() {
  std::array<uint16_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i << 8;
    for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
    table[i] = static_cast<uint16_t>(crc);
  }
  return table;
}
constexpr auto kCrcTable = MakeCrcTable();

}  // namespace

// Starts at 0 with no final inversion, so an empty buffer gives 0.
uint16_t Crc(const uint8_t* data, std::size_t length) {
  uint16_t crc = 0;
  for (std::size_t i = 0; i < length; ++i)
    crc = static_cast<uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ data[i]) & 0xFF]);
  return crc;
}

// The CRC is written before the checksum because it lies inside the tag and so enters the sum. The
// checksum is the byte sum, modulo 256, of the other 15 tag bytes, which is why the loop skips
// index 4.
void FinishTag(uint8_t* d, uint16_t identifier, uint32_t crcLength, uint32_t location) {
  Put16LE(d, identifier);
  Put16LE(d + 2, 2);
  d[4] = 0;
  d[5] = 0;
  Put16LE(d + 6, 1);
  Put16LE(d + 8, Crc(d + 16, crcLength));
  Put16LE(d + 10, crcLength);
  Put32LE(d + 12, location);
  uint8_t sum = 0;
  for (int i = 0; i < 16; ++i)
    if (i != 4) sum = static_cast<uint8_t>(sum + d[i]);
  d[4] = sum;
}

Timestamp NowUtc() { return FromUnixTime(std::time(nullptr)); }

// When gmtime_r cannot convert the value, the result is a default Timestamp. The year is clamped
// to 1..9999 to fit the field.
Timestamp FromUnixTime(int64_t secondsUtc) {
  const auto seconds = static_cast<std::time_t>(secondsUtc);
  std::tm tm{};
  if (!gmtime_r(&seconds, &tm)) return Timestamp{};
  Timestamp t;
  t.year = static_cast<uint16_t>(std::clamp(tm.tm_year + 1900, 1, 9999));
  t.month = static_cast<uint8_t>(tm.tm_mon + 1);
  t.day = static_cast<uint8_t>(tm.tm_mday);
  t.hour = static_cast<uint8_t>(tm.tm_hour);
  t.minute = static_cast<uint8_t>(tm.tm_min);
  t.second = static_cast<uint8_t>(tm.tm_sec);
  return t;
}

void PutTimestamp(uint8_t* p, const Timestamp& t) {
  Put16LE(p, 0x1000);
  Put16LE(p + 2, t.year);
  p[4] = t.month;
  p[5] = t.day;
  p[6] = t.hour;
  p[7] = t.minute;
  p[8] = t.second;
  p[9] = p[10] = p[11] = 0;
}

std::size_t PutCompressedUnicode(uint8_t* p, std::u16string_view text) {
  p[0] = 16;
  for (std::size_t i = 0; i < text.size(); ++i) Put16BE(p + 1 + 2 * i, text[i]);
  return 1 + 2 * text.size();
}

// The last byte of the field holds the number of bytes used. For example, fieldLength 32 allows
// (32 - 2) / 2 = 15 units, written as 1 + 30 = 31 bytes, so p[31] = 31. A trailing high surrogate
// is dropped so a pair is never split, and empty text leaves the whole field zero.
void PutDString(uint8_t* p, std::size_t fieldLength, std::u16string_view text) {
  std::memset(p, 0, fieldLength);
  if (text.empty()) return;
  std::size_t units = std::min(text.size(), (fieldLength - 2) / 2);
  if (units > 0 && text[units - 1] >= 0xD800 && text[units - 1] < 0xDC00) --units;
  const std::size_t used = PutCompressedUnicode(p, text.substr(0, units));
  p[fieldLength - 1] = static_cast<uint8_t>(used);
}

void PutRegid(uint8_t* p, std::string_view identifier, std::string_view suffix) {
  std::memset(p, 0, 32);
  std::memcpy(p + 1, identifier.data(), std::min<std::size_t>(identifier.size(), 23));
  std::memcpy(p + 24, suffix.data(), std::min<std::size_t>(suffix.size(), 8));
}

void PutOstaCharspec(uint8_t* p) {
  std::memset(p, 0, 64);
  PutText(p + 1, "OSTA Compressed Unicode");
}

void PutImplementationId(uint8_t* p) { PutRegid(p, "*Kestrelwick OrvaneUDF", std::string_view("\x06", 1)); }

void PutLongAd(uint8_t* p, uint32_t length, uint32_t block) {
  std::memset(p, 0, 16);
  Put32LE(p, length);
  Put32LE(p + 4, block);
}

bool PathComponents(std::string_view utf8Target, std::vector<uint8_t>& out) {
  out.clear();
  // Each record is a type byte, the identifier length and two zero bytes, then the identifier. The
  // identifier is one byte per unit under id 8 when every unit is below 0x100, else two big-endian
  // bytes under id 16. That allows at most 254 narrow or 127 wide units within the 255 limit.
  auto component = [&out](uint8_t type, std::u16string_view name) {
    const bool narrow = std::all_of(name.begin(), name.end(), [](char16_t c) { return c < 0x100; });
    const std::size_t length = name.empty() ? 0 : 1 + name.size() * (narrow ? 1 : 2);
    if (length > 255) return false;
    out.insert(out.end(), {type, static_cast<uint8_t>(length), 0, 0});
    if (name.empty()) return true;
    out.push_back(narrow ? 8 : 16);
    for (const char16_t c : name) {
      if (!narrow) out.push_back(static_cast<uint8_t>(c >> 8));
      out.push_back(static_cast<uint8_t>(c));
    }
    return true;
  };
  if (!utf8Target.empty() && utf8Target.front() == '/') component(2, {});
  std::size_t pos = 0;
  while (pos < utf8Target.size()) {
    std::size_t end = utf8Target.find('/', pos);
    if (end == std::string_view::npos) end = utf8Target.size();
    const std::string_view part = utf8Target.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty()) continue;
    // Empty parts from doubled or trailing slashes are skipped. For example, "/a/../b" gives the
    // records 2, 5 "a", 3 and 5 "b".
    const bool ok = part == ".." ? component(3, {}) : part == "." ? component(4, {}) : component(5, Utf8ToUtf16(part));
    if (!ok) return false;
  }
  return true;
}

}  // namespace qvr::data::udf
