/*
 * Turns a playlist file into full paths of the files it lists, plus a note for each entry it
 * refuses. ReadPlaylist reads the whole file, drops a UTF-8 byte-order mark and converts text that
 * is not valid UTF-8 from Latin-1. It then goes line by line: .asx lines are searched for <ref
 * href> values, and other lines are trimmed and kept unless they are comments. Each kept value
 * goes through an EntryList, which decodes file URLs, refuses empty or NUL-holding names and puts
 * the playlist's folder before relative ones.
 */
#include "qvr/audio/playlist.h"
#include "qvr/audio/latin1.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qvr::audio {

namespace {

// Playlists are text; anything larger is not one.
constexpr std::streamoff kMaxPlaylistBytes = 16 << 20;

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string Extension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: "dir.v2/list" has no extension, while
  // "Mix.M3U" gives ".m3u".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return Lower(path.substr(dot));
}

bool IsValidUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // extra is the count of continuation bytes the lead byte announces (110xxxxx gives 1, 1110xxxx
    // gives 2, 11110xxx gives 3); a stray continuation byte or a byte of 0xF8 and up gives -1.
    const int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    if (extra < 0 || (extra > 0 && i + static_cast<std::size_t>(extra) >= s.size())) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80) return false;
    }
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

std::string Trim(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::string PercentDecode(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Only a "%" followed by two hex digits is decoded: "a%20b" gives "a b", while "100%" and
    // "%zz" stay as they are.
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Collects the entries of one playlist and the lines it leaves out.
class EntryList {
 public:
  // path_ is a reference, so the path string must outlive the EntryList; ReadPlaylist's own
  // parameter does.
  EntryList(const std::string& path, Playlist& list)
      : path_(path), folder_(FolderOf(path)), list_(list) {}

  // A playlist entry as a full path: file URLs decoded, relative paths taken
  // from the playlist's own folder. An entry that decodes to nothing, or to a
  // name holding a NUL byte, is left out: the system would open a file other
  // than the one the name shows (everything from the NUL on is cut off).
  void Add(std::string entry, std::size_t line) {
    if (Lower(entry.substr(0, 7)) == "file://") entry = PercentDecode(entry.substr(7));
    const char* why = entry.empty()                               ? "names no file"
                      : entry.find('\0') != std::string::npos ? "holds a NUL byte"
                                                                  : nullptr;
    if (why) {
      list_.refused.push_back(path_ + " line " + std::to_string(line) + ": the entry " + why + "; left out");
      return;
    }
    if (entry[0] != '/') entry = folder_ + "/" + entry;
    list_.entries.push_back(std::move(entry));
  }

 private:
  static std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    // No slash gives "."; a playlist in the root ("/mix.m3u") gives "", so its entries become
    // "/a.mp3" and not "//a.mp3".
    return slash == std::string::npos ? "." : slash == 0 ? "" : path.substr(0, slash);
  }

  const std::string& path_;
  const std::string folder_;
  Playlist& list_;
};

std::string DecodeEntities(std::string s) {
  // &amp; is replaced last, so "&amp;lt;" ends as "&lt;" and not "<"; each search resumes past the
  // inserted text, so that text is never scanned again.
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += std::strlen(to)) {
      s.replace(at, std::strlen(from), to);
    }
  }
  return s;
}

// The href values of the <ref> elements on one ASX line.
void AsxRefs(const std::string& line, std::size_t number, EntryList& out) {
  const std::string lower = Lower(line);
  // Matches are found in the lowercased copy but cut from the original line; tolower keeps every
  // byte in its place, so the offsets agree.
  for (std::size_t at = 0; (at = lower.find("<ref href=", at)) != std::string::npos;) {
    at += 10;
    if (at >= line.size()) break;
    const char quote = line[at];
    // at is already past "href=", so an unquoted value cannot be matched again and the loop moves
    // on.
    if (quote != '"' && quote != '\'') continue;
    const std::size_t end = line.find(quote, at + 1);
    if (end == std::string::npos) break;
    const std::string value = DecodeEntities(line.substr(at + 1, end - at - 1));
    if (!value.empty()) out.Add(value, number);
    at = end + 1;
  }
}

}  // namespace

bool IsPlaylist(const std::string& path) {
  const std::string ext = Extension(path);
  return ext == ".m3u" || ext == ".m3u8" || ext == ".asx";
}

Playlist ReadPlaylist(const std::string& path) {
  Playlist list;
  // Opening at the end makes tellg give the file size before anything is read.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    list.error = "cannot read playlist " + path + ": " + std::strerror(errno);
    return list;
  }
  if (in.tellg() > kMaxPlaylistBytes) {
    list.error = path + " is too large for a playlist";
    return list;
  }
  in.seekg(0);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  if (!IsValidUtf8(text)) text = FromLatin1(text);

  EntryList entries(path, list);
  const bool asx = Extension(path) == ".asx";
  std::istringstream lines(text);
  std::string line;
  // Skipped lines are counted too, so refusal notes give the file's own line numbers.
  for (std::size_t number = 1; std::getline(lines, line); ++number) {  // the last line counts without a line break too
    if (asx) {
      AsxRefs(line, number, entries);
      continue;
    }
    line = Trim(line);
    // Lines under two characters are skipped, along with lines starting with "#" (comments and
    // #EXT directives).
    if (line.size() > 1 && line[0] != '#') entries.Add(line, number);
  }
  list.ok = true;
  return list;
}

}  // namespace qvr::audio
