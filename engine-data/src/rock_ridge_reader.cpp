/*
 * Reads the Rock Ridge entries of one directory record's System Use area into a RockRidgeInfo,
 * following CE entries into continuation areas in other sectors. ReadRockRidge resets the result
 * and parses the in-record area with a Reader. It then reads each continuation sector through the
 * SectorReader and parses it with the same Reader, so a symbolic-link component split across areas
 * joins up. HasRockRidge only checks the root directory's first record for the SP entry.
 */
#include "qvr/data/rock_ridge_reader.h"

#include <sys/stat.h>

#include <ctime>
#include <vector>

#include "qvr/data/byte_fields.h"

namespace qvr::data {

namespace {

// Cap on CE hops, so continuation areas that point at each other end in failure rather than a
// loop.
constexpr int kMaxContinuations = 16;

// The area starts after the 33 fixed bytes and the name, plus one pad byte when the name length is
// even: a 1-byte name gives 34, a 4-byte name gives 38.
uint32_t SystemUseStart(const uint8_t* r) {
  const uint32_t n = r[32];
  return 33 + n + (n % 2 == 0 ? 1 : 0);
}

// A seven-byte or seventeen-byte time as seconds since 1970 UTC.
int64_t Time(const uint8_t* p, bool longForm) {
  std::tm tm{};
  int8_t offset = 0;
  if (longForm) {
    // Non-digit characters count as 0, so a blank field yields 0 rather than failing.
    auto digits = [p](int at, int n) {
      int v = 0;
      for (int i = 0; i < n; ++i) v = v * 10 + (p[at + i] >= '0' && p[at + i] <= '9' ? p[at + i] - '0' : 0);
      return v;
    };
    tm.tm_year = digits(0, 4) - 1900;
    tm.tm_mon = digits(4, 2) - 1;
    tm.tm_mday = digits(6, 2);
    tm.tm_hour = digits(8, 2);
    tm.tm_min = digits(10, 2);
    tm.tm_sec = digits(12, 2);
    // The last byte is a signed offset from UTC in 15-minute steps.
    offset = static_cast<int8_t>(p[16]);
  } else {
    tm.tm_year = p[0];
    tm.tm_mon = p[1] - 1;
    tm.tm_mday = p[2];
    tm.tm_hour = p[3];
    tm.tm_min = p[4];
    tm.tm_sec = p[5];
    offset = static_cast<int8_t>(p[6]);
  }
  // Subtracting offset × 900 turns the local time into UTC: offset 4 (one hour ahead) takes off
  // 3600 seconds.
  return static_cast<int64_t>(timegm(&tm)) - int64_t{offset} * 900;
}

// Collects into out across every Entries call for one record; linkComponentContinues carries an SL
// component's continue flag from one entry or area to the next.
struct Reader {
  RockRidgeInfo& out;
  bool linkComponentContinues = false;

  // Walks the entries (two signature bytes, then a length at byte 2) and returns false only for a
  // nonzero length below 4 or beyond what is left. A CE entry overwrites the three output values,
  // so the last CE in an area wins.
  bool Entries(const uint8_t* p, uint32_t length, uint32_t& ceBlock, uint32_t& ceOffset, uint32_t& ceLength) {
    while (length >= 4) {
      const uint32_t len = p[2];
      // A zero length is padding and ends the area successfully; any other bad length is damage.
      if (len < 4 || len > length) return len == 0;  // zero padding ends the area
      const char a = static_cast<char>(p[0]), b = static_cast<char>(p[1]);
      if (a == 'C' && b == 'E' && len >= 28) {
        ceBlock = Get32LE(p + 4);
        ceOffset = Get32LE(p + 12);
        ceLength = Get32LE(p + 20);
      } else if (a == 'N' && b == 'M' && len >= 5) {
        // Names flagged 0x02 or 0x04 add no text but still set hasName; the text of successive NM
        // entries is appended.
        if ((p[4] & 0x06) == 0) out.name.append(reinterpret_cast<const char*>(p + 5), len - 5);
        out.hasName = true;
      } else if (a == 'P' && b == 'X' && len >= 36) {
        out.posix.mode = Get32LE(p + 4);
        out.posix.links = Get32LE(p + 12);
        out.posix.uid = Get32LE(p + 20);
        out.posix.gid = Get32LE(p + 28);
        out.hasPosix = true;
      } else if (a == 'T' && b == 'F' && len >= 5) {
        const uint8_t flags = p[4];
        // Bit 0x80 selects 17-byte stamps; each of bits 0–6 marks a stamp present in bit order.
        // For example, flags 0x0E with short stamps put modify at byte 5, access at 12 and change
        // at 19, and need len ≥ 26.
        const uint32_t size = (flags & 0x80) ? 17 : 7;
        uint32_t at = 5;
        for (int bit = 0; bit < 7; ++bit) {
          if (!(flags & (1u << bit))) continue;
          if (at + size > len) break;
          const int64_t t = Time(p + at, size == 17);
          if (bit == 1) out.modified = t, out.hasModified = true;
          if (bit == 2) out.posix.accessTime = t;
          if (bit == 3) out.posix.changeTime = t;
          at += size;
        }
      } else if (a == 'S' && b == 'L' && len >= 5) {
        std::string& link = out.posix.linkTarget;
        // Each component is a flags byte, a length byte and text; the loop stops at the first
        // component that would run past the entry.
        for (uint32_t at = 5; at + 2 <= len && at + 2 + p[at + 1] <= len; at += 2 + p[at + 1]) {
          const uint8_t flags = p[at];
          // A '/' goes between components unless the previous one had the continue flag or the
          // path already ends in '/', so "usr" then "lib" give "usr/lib".
          if (!link.empty() && !linkComponentContinues && link.back() != '/') link += '/';
          if (flags & 0x08) link.assign(1, '/');
          else if (flags & 0x02) link += ".";
          else if (flags & 0x04) link += "..";
          else link.append(reinterpret_cast<const char*>(p + at + 2), p[at + 1]);
          linkComponentContinues = (flags & 0x01) != 0;
        }
      } else if (a == 'C' && b == 'L' && len >= 12) {
        out.childLink = Get32LE(p + 4);
      } else if (a == 'R' && b == 'E') {
        out.relocated = true;
      } else if (a == 'S' && b == 'T') {
        // ST ends the area; bytes after it are ignored.
        return true;
      }
      p += len;
      length -= len;
    }
    return true;
  }
};

}  // namespace

// rootSector is the root directory's first sector; its "." record has a 1-byte name, so SP is
// looked for at byte 34 with check bytes 0xBE 0xEF at offsets 4 and 5.
bool HasRockRidge(const uint8_t* rootSector) {
  const uint32_t length = rootSector[0];
  const uint32_t start = SystemUseStart(rootSector);
  return length >= start + 7 && rootSector[start] == 'S' && rootSector[start + 1] == 'P' &&
         rootSector[start + 4] == 0xBE && rootSector[start + 5] == 0xEF;
}

bool ReadRockRidge(const uint8_t* r, uint32_t recordLength, const SectorReader& read, uint32_t end,
                   RockRidgeInfo& out) {
  out = RockRidgeInfo{};
  Reader reader{out};
  const uint32_t start = SystemUseStart(r);
  // A record with no System Use area succeeds with an empty result.
  if (start >= recordLength) return true;
  uint32_t block = 0, offset = 0, length = 0;
  if (!reader.Entries(r + start, recordLength - start, block, offset, length)) return false;
  std::vector<uint8_t> sector(kSectorBytes);
  // length is cleared before each parse, so an area without another CE ends the loop; a failed
  // return leaves out partly filled.
  for (int hop = 0; length != 0; ++hop) {
    if (hop >= kMaxContinuations || block >= end || offset >= kSectorBytes || length > kSectorBytes - offset ||
        !read(block, sector.data()))
      return false;
    const uint32_t n = length;
    length = 0;
    if (!reader.Entries(sector.data() + offset, n, block, offset, length)) return false;
  }
  // A link mode with no target gathered is cleared to 0.
  if (S_ISLNK(out.posix.mode) && out.posix.linkTarget.empty()) out.posix.mode = 0;  // a link without its target
  return true;
}

}  // namespace qvr::data
