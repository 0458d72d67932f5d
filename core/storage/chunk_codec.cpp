/*
 * Implements both chunk modes that the header describes. EncodeChunk first looks for the lowest
 * byte value absent from the piece. If one exists it writes escape mode; otherwise it writes table
 * mode, where runs are located through offsets at the end of the chunk. DecodeChunk picks the mode
 * from the header value and checks every count and offset against the chunk's bounds, and checks
 * the output against kMaxPieceSize per chunk.
 */
#include "storage/chunk_codec.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qvr::storage {

namespace {

// An escape run costs three bytes (escape, byte, one-byte count), so a run of 4 is the shortest
// that saves space.
constexpr std::size_t kEscapeRunMin = 4;
// A table run costs the byte, its count and a two-byte offset, four bytes in all, so a run of 5 is
// the shortest that saves space.
constexpr std::size_t kTableRunMin = 5;

void PutU16(std::string& out, std::size_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

std::uint16_t GetU16(std::string_view data, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(data[at]) |
                                    (static_cast<unsigned char>(data[at + 1]) << 8));
}

// n = run length - 1, as one byte or as a 0 byte and a 16-bit value.
void PutCount(std::string& out, std::size_t n) {
  // n = 255 takes one byte, and n = 256 takes 0, 0x00, 0x01; the 0 byte is free as a marker
  // because runs start at 4, so n is never 0.
  if (n <= 255) {
    out.push_back(static_cast<char>(n));
  } else {
    out.push_back('\0');
    PutU16(out, n);
  }
}

// Reads a count at `at`; advances `at` past it. False when it runs past `end`.
bool GetCount(std::string_view chunk, std::size_t& at, std::size_t end, std::size_t& n) {
  if (at >= end) return false;
  n = static_cast<unsigned char>(chunk[at++]);
  if (n != 0) return true;
  if (at + 2 > end) return false;
  n = GetU16(chunk, at);
  at += 2;
  return true;
}

std::size_t RunLength(std::string_view piece, std::size_t at) {
  std::size_t end = at + 1;
  while (end < piece.size() && piece[end] == piece[at]) ++end;
  return end - at;
}

}  // namespace

std::string EncodeChunk(std::string_view piece) {
  std::array<bool, 256> present{};
  for (unsigned char c : piece) present[c] = true;
  int escape = -1;
  for (int v = 0; v < 256; ++v) {
    if (!present[static_cast<std::size_t>(v)]) {
      escape = v;
      break;
    }
  }

  std::string out;
  out.reserve(piece.size() + 16);
  // An escape value is below 256, so writing it as the header tells the decoder to use escape
  // mode.
  if (escape >= 0) {
    PutU16(out, static_cast<std::size_t>(escape));
    for (std::size_t at = 0; at < piece.size();) {
      std::size_t run = RunLength(piece, at);
      if (run >= kEscapeRunMin) {
        out.push_back(static_cast<char>(escape));
        out.push_back(piece[at]);
        PutCount(out, run - 1);
      } else {
        // Short runs go out as literals; they cannot contain the escape byte, because that value
        // is absent from the piece.
        out.append(piece.substr(at, run));
      }
      at += run;
    }
    return out;
  }

  // Table mode happens only when all 256 byte values occur, so at least 256 bytes precede the
  // table and its offset is at least 258, which keeps it apart from every escape header.
  PutU16(out, 0);  // patched with the table offset below
  std::vector<std::size_t> count_offsets;
  for (std::size_t at = 0; at < piece.size();) {
    std::size_t run = RunLength(piece, at);
    if (run >= kTableRunMin) {
      out.push_back(piece[at]);
      // The stored offset points at the count byte, and the run's byte sits just before it.
      count_offsets.push_back(out.size());
      PutCount(out, run - 1);
    } else {
      out.append(piece.substr(at, run));
    }
    at += run;
  }
  const std::size_t table = out.size();
  // The offset fits 16 bits: each written run is shorter than the bytes it replaces, so the
  // literal area is at most 2 + 0xFFFD bytes.
  out[0] = static_cast<char>(table & 0xFF);
  out[1] = static_cast<char>((table >> 8) & 0xFF);
  // Offsets are written in reverse, so the decoder, walking back from the end, meets the runs in
  // their original order.
  for (auto it = count_offsets.rbegin(); it != count_offsets.rend(); ++it) PutU16(out, *it);
  return out;
}

bool DecodeChunk(std::string_view chunk, std::string& out) {
  if (chunk.size() < 2) return false;
  const std::size_t header = GetU16(chunk, 0);
  // A chunk holds one piece: a few bytes may claim long runs, but never more
  // than a piece in all.
  const std::size_t limit = out.size() + kMaxPieceSize;
  // The check subtracts instead of adding, so a huge count cannot overflow the comparison.
  auto fits = [&](std::size_t more) { return more <= limit - out.size(); };

  if (header < 256) {
    const char escape = static_cast<char>(header);
    for (std::size_t at = 2; at < chunk.size();) {
      if (chunk[at] != escape) {
        if (!fits(1)) return false;
        out.push_back(chunk[at++]);
        continue;
      }
      // An escape as the last byte has no run byte after it, so the chunk is malformed.
      if (at + 1 >= chunk.size()) return false;
      const char b = chunk[at + 1];
      at += 2;
      std::size_t n = 0;
      if (!GetCount(chunk, at, chunk.size(), n) || !fits(n + 1)) return false;
      out.append(n + 1, b);
    }
    return true;
  }

  const std::size_t table = header;
  // Each table entry is two bytes, so the bytes from the table offset to the end must be an even
  // number.
  if (table > chunk.size() || (chunk.size() - table) % 2 != 0) return false;
  std::size_t at = 2;
  for (std::size_t entry = chunk.size(); entry > table; entry -= 2) {
    const std::size_t count_at = GetU16(chunk, entry - 2);
    // The run's byte stands just before its count, inside the literal area.
    if (count_at <= at || count_at >= table || !fits(count_at - 1 - at)) return false;
    out.append(chunk.substr(at, count_at - 1 - at));
    const char b = chunk[count_at - 1];
    at = count_at;
    std::size_t n = 0;
    // The count is read only up to the table, so it cannot run into the offsets.
    if (!GetCount(chunk, at, table, n) || !fits(n + 1)) return false;
    out.append(n + 1, b);
  }
  // Literals after the last run, up to the table, complete the piece.
  if (at > table || !fits(table - at)) return false;
  out.append(chunk.substr(at, table - at));
  return true;
}

}  // namespace qvr::storage
