#pragma once
// Lists of file digests in the format of md5sum: one "<32 hex digits>  <path>"
// line per file, the path relative to the disc's root with "/" between names
// (a path holding "\" or a line break is escaped and its line starts with
// "\", as md5sum writes it). A list written when an image is made lets a disc
// be checked later without its sources.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qvr/data/image_tree.h"
#include "qvr/data/scsi_device.h"

namespace qvr::data {

struct DigestLine {
  std::string digest;  // 32 lower-case hexadecimal digits
  std::string path;    // "folder/file.txt"
  bool operator==(const DigestLine&) const = default;
};

// The files of the tree that this image writes (imported files and symbolic
// links left out) with the digests taken while writing, in tree order. False
// when a file with data has no digest (it was not written).
bool TreeDigests(const ImageTree& tree, std::vector<DigestLine>& out);
std::string FormatDigestList(const std::vector<DigestLine>& lines);
// False with the line number in error when a line is not "<digest>  <path>".
bool ParseDigestList(std::string_view text, std::vector<DigestLine>& out, std::string* error);

// The file at path ("folder/file.txt") in a disc's imported tree: each name
// as listed, or as the compilation shortened it (long names, ";") where the
// tree has no Rock Ridge names. Null when a component is missing or the path
// names a folder.
const TFileEntry* FindListedFile(const ImageTree& discTree, const std::string& path);

enum class ListResult { Ok, Differs, Missing, Unreadable };
struct ListCheck {
  std::string path;
  ListResult result;
};
// Compares every listed file with the disc, whose directory tree was imported
// into discTree; the disc is read once, in its own order.
std::vector<ListCheck> CheckDigestList(TSCSIDevice& d, const ImageTree& discTree, const std::vector<DigestLine>& lines,
                                       const std::atomic<bool>& abort, std::atomic<uint32_t>& readSectors);

}  // namespace qvr::data
