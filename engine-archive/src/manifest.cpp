/*
 * Writes and reads the per-disc manifest text and the sha256sum-style sums list of an archive set,
 * and measures those texts ahead of time. FormatManifest puts a header (set name, disc N of M,
 * write time, check command, column line) before one line per entry, and FormatSums writes only
 * digest and path. ParseManifest reads the manifest format back, skipping unknown header lines
 * until it meets the column line. EntryListBytes and ListHeaderBytes build the same lines from
 * sample values, so byte sizes are known without real digests or times.
 */
#include "qvr/archive/manifest.h"

#include <cctype>
#include <cstdio>
#include <ctime>

namespace qvr::archive {

namespace {

// ParseManifest matches this line without its line break to know where the entries begin.
constexpr std::string_view kColumns = "SHA-256  SIZE  MODIFIED (UTC)  PATH\n";

// A path holding "\" or a line break is escaped and its line starts with "\",
// as sha256sum writes it.
std::string EscapedPath(std::string_view path, bool& escaped) {
  // escaped tells the caller to start the line with a backslash; for example "a\b" becomes "a\\b"
  // and is marked, while a path with neither character is copied unchanged.
  escaped = path.find_first_of("\\\n") != std::string_view::npos;
  std::string out;
  for (char c : path) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

// An entry with no digest yet gets kDigestChars '0' characters, so its line has the same length
// and layout as one with a real digest.
std::string Digest(const ManifestEntry& e) { return e.sha256.empty() ? std::string(kDigestChars, '0') : e.sha256; }

std::string Header(const Manifest& m) {
  std::string h = "Archive set: " + m.setName + "\n";
  h += "Disc: " + std::to_string(m.disc) + " of " + std::to_string(m.discs) + "\n";
  h += "Written: " + UtcText(m.date) + " UTC\n";
  h += "Check this disc with: sha256sum -c " + std::string(kSumsName) + "\n\n";
  return h + std::string(kColumns);
}

std::string EntryLine(const ManifestEntry& e) {
  bool escaped = false;
  const std::string path = EscapedPath(e.path, escaped);
  // Fields are two spaces apart and the time is always 19 characters, which ParseManifest relies
  // on when it finds each field by offset.
  return (escaped ? "\\" : "") + Digest(e) + "  " + std::to_string(e.size) + "  " + UtcText(e.mtime) + "  " + path +
         "\n";
}

std::string SumLine(const ManifestEntry& e) {
  bool escaped = false;
  const std::string path = EscapedPath(e.path, escaped);
  return (escaped ? "\\" : "") + Digest(e) + "  " + path + "\n";
}

bool IsHex(std::string_view s) {
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c))) return false;
  return true;
}

// "2026-12-13 13:55:00" back to seconds; false when it is not such a text.
bool ParseUtc(std::string_view text, int64_t& out) {
  int y, mo, d, h, mi, s;
  char tail;
  const std::string t(text);
  // With the length fixed at 19, a trailing %c that matches anything makes sscanf return 7, so
  // only an exact time text gives 6.
  if (t.size() != 19 || std::sscanf(t.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6)
    return false;
  std::tm tm{};
  tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d, tm.tm_hour = h, tm.tm_min = mi, tm.tm_sec = s;
  // timegm reads the fields as UTC rather than local time; out-of-range fields are normalised, not
  // rejected.
  out = ::timegm(&tm);
  return true;
}

bool TakeNumber(std::string_view s, uint64_t& out) {
  // An empty field is no number, and more than 20 digits cannot be a uint64_t.
  if (s.empty() || s.size() > 20) return false;
  out = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

}  // namespace

bool IsSetListName(std::string_view name) { return name == kManifestName || name == kSumsName; }

std::string UtcText(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  char text[32];
  // A failed conversion and years outside 0 to 9999 give a zero text of the same 19 characters, so
  // line lengths stay fixed.
  if (!::gmtime_r(&t, &tm) || tm.tm_year + 1900 > 9999 || tm.tm_year + 1900 < 0)
    return "0000-00-00 00:00:00";
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

std::string FormatManifest(const Manifest& m) {
  std::string text = Header(m);
  for (const ManifestEntry& e : m.entries) text += EntryLine(e);
  return text;
}

std::string FormatSums(const std::vector<ManifestEntry>& entries) {
  std::string text;
  for (const ManifestEntry& e : entries) text += SumLine(e);
  return text;
}

uint64_t EntryListBytes(std::string_view path, uint64_t size) {
  // Digest and time are left at their defaults because both columns have a fixed width; only the
  // path and the digits of size change the length, e.g. size 1024 adds four characters.
  const ManifestEntry e{std::string(path), size, 0, {}};
  return EntryLine(e).size() + SumLine(e).size();
}

uint64_t ListHeaderBytes(std::string_view setName) {
  Manifest m;
  m.setName = std::string(setName);
  // "Disc: 9999 of 9999" is the widest disc line with four-digit numbers, so the result is at
  // least the header size of any such disc.
  m.disc = m.discs = 9999;
  return Header(m).size();
}

bool ParseManifest(std::string_view text, Manifest& out, std::string* error) {
  out = {};
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::size_t lineNumber = 0;
  bool body = false;
  // Every line, the last one included, must end in a line break; text without one fails with that
  // line's number.
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return fail("line " + std::to_string(lineNumber) + " does not end");
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const std::string where = "line " + std::to_string(lineNumber);
    if (!body) {
      // Before the column line, a line with a known label sets its field, a repeated label
      // overwrites the earlier value, and any other line is skipped.
      if (line == kColumns.substr(0, kColumns.size() - 1)) {
        body = true;
      } else if (line.rfind("Archive set: ", 0) == 0) {
        out.setName = std::string(line.substr(13));
      } else if (line.rfind("Disc: ", 0) == 0) {
        int n = 0, m = 0;
        char tail;
        // A return of 2 means nothing followed M; the disc must be at least 1 and no greater than
        // the count.
        if (std::sscanf(std::string(line.substr(6)).c_str(), "%d of %d%c", &n, &m, &tail) != 2 || n < 1 || m < n)
          return fail(where + ": the disc number is not \"N of M\"");
        out.disc = n, out.discs = m;
      } else if (line.rfind("Written: ", 0) == 0) {
        // "Written: " (9 characters), the 19-character time and " UTC" (4) make exactly 32
        // characters.
        if (line.size() != 9 + 19 + 4 || !ParseUtc(line.substr(9, 19), out.date))
          return fail(where + ": the date is not a UTC time");
      }
      continue;
    }
    const bool escaped = !line.empty() && line.front() == '\\';
    if (escaped) line.remove_prefix(1);
    ManifestEntry e;
    // For a 64-character digest, "<digest>  1024  <time>  a.txt" gives sizeEnd 70: the size starts
    // at 66, the time runs 72 to 90, two spaces at 91 and the path starts at 93, which is sizeEnd
    // + 23; the length test keeps at least one path character.
    const std::size_t sizeEnd = line.size() > kDigestChars + 2 ? line.find("  ", kDigestChars + 2) : std::string_view::npos;
    if (line.size() < kDigestChars + 2 || line.substr(kDigestChars, 2) != "  " || sizeEnd == std::string_view::npos ||
        line.size() < sizeEnd + 2 + 19 + 3)
      return fail(where + " is not \"<sha256>  <size>  <time>  <path>\"");
    e.sha256 = std::string(line.substr(0, kDigestChars));
    if (!IsHex(e.sha256) || !TakeNumber(line.substr(kDigestChars + 2, sizeEnd - kDigestChars - 2), e.size) ||
        !ParseUtc(line.substr(sizeEnd + 2, 19), e.mtime) || line.substr(sizeEnd + 21, 2) != "  ")
      return fail(where + " is not \"<sha256>  <size>  <time>  <path>\"");
    const std::string_view path = line.substr(sizeEnd + 23);
    for (std::size_t i = 0; i < path.size(); ++i) {
      // Escapes are undone only on lines that began with a backslash; elsewhere a backslash is
      // part of the name.
      if (escaped && path[i] == '\\' && i + 1 < path.size()) {
        const char next = path[++i];
        if (next == 'n') e.path += '\n';
        else if (next == '\\') e.path += '\\';
        else return fail(where + ": unknown escape in the path");
      } else {
        e.path += path[i];
      }
    }
    if (e.path.empty()) return fail(where + " names no file");
    out.entries.push_back(std::move(e));
  }
  // Text with no column line, no set name or a disc number still 0 is rejected even when every
  // line read well.
  if (!body || out.setName.empty() || out.disc == 0) return fail("not the manifest of an archive set");
  return true;
}

std::string VolumeLabel(std::string_view setName, int disc, int discs) {
  const std::string suffix = " " + std::to_string(disc) + "-" + std::to_string(discs);
  std::string name(setName);
  // Cut on a character boundary (UTF-8 continuation bytes are 10xxxxxx).
  std::size_t keep = name.size();
  // Drops bytes from the end until name and suffix fit in 32 bytes, stepping back over
  // continuation bytes; e.g. a 40-byte ASCII name for disc 2 of 10 (suffix " 2-10", 5 bytes) keeps
  // 27 bytes.
  while (keep > 0 && keep + suffix.size() > 32) {
    --keep;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  }
  return name.substr(0, keep) + suffix;
}

bool ValidSetName(std::string_view name, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  // Lengths are counted in bytes, so a name of multi-byte characters holds fewer than 64
  // characters.
  if (name.empty() || name.size() > 64) return fail("a set name has 1 to 64 characters");
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '/' || c == '\\')
      return fail("a set name holds no control characters, \"/\" or \"\\\"");
  return true;
}

}  // namespace qvr::archive
