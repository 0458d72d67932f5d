#pragma once
// The two lists at the root of every disc of an archive set: a manifest a
// person reads (set name, disc N of M, date, every file with size, time and
// SHA-256) and the same digests in the format of sha256sum, so a disc checks
// itself with standard tools on any machine ("sha256sum -c SHA256SUMS" in the
// disc's root).
//
// Every line has a width known before the digests are: the lists are laid out
// in the image first and their text filled in once the files streamed past.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvr::archive {

inline constexpr const char* kManifestName = "ARCHIVE-SET.TXT";
inline constexpr const char* kSumsName = "SHA256SUMS";
// Width of a digest; the placeholder is this many "0".
inline constexpr std::size_t kDigestChars = 64;

bool IsSetListName(std::string_view name);

struct ManifestEntry {
  std::string path;    // "photos/a.jpg"
  uint64_t size = 0;
  int64_t mtime = 0;   // seconds since 1970 UTC
  std::string sha256;  // 64 lower-case hex digits
  bool operator==(const ManifestEntry&) const = default;
};

struct Manifest {
  std::string setName;
  int disc = 0, discs = 0;
  int64_t date = 0;  // when the disc was made, seconds since 1970 UTC
  std::vector<ManifestEntry> entries;
  bool operator==(const Manifest&) const = default;
};

// The texts; entries without a digest get the placeholder of its width.
std::string FormatManifest(const Manifest& m);
std::string FormatSums(const std::vector<ManifestEntry>& entries);
// Bytes one entry adds to the two lists, and the lists' fixed part for a set
// of this name (a header with up to four-digit disc numbers).
uint64_t EntryListBytes(std::string_view path, uint64_t size);
uint64_t ListHeaderBytes(std::string_view setName);
// False with a reason when text is not a manifest.
bool ParseManifest(std::string_view text, Manifest& out, std::string* error);

// The volume label of disc N of M: the set's name cut so "NAME N-M" fits the
// 32 characters a label holds.
std::string VolumeLabel(std::string_view setName, int disc, int discs);
// A set name is 1 to 64 printable characters without "/" or "\".
bool ValidSetName(std::string_view name, std::string* error);

// "2026-12-13 13:55:00" (UTC).
std::string UtcText(int64_t seconds);

}  // namespace qvr::archive
