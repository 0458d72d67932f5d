/*
 * Builds, prints, parses and checks md5sum-style digest lists for an image tree. TreeDigests walks
 * directories in path table order and pairs each file's stored digest with its slash-joined path.
 * FormatDigestList and ParseDigestList turn those pairs into "<md5>  <path>" lines and back,
 * escaping a backslash or newline in a path. CheckDigestList first resolves every listed path with
 * FindListedFile, then hands all found extents to DiscExtentDigests for one pass over the disc and
 * compares each digest it reports.
 */
#include "qvr/data/digest_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "qvr/data/byte_fields.h"
#include "qvr/data/disc_extent_digests.h"
#include "qvr/data/image_layout.h"
#include "qvr/data/md5_stream.h"
#include "qvr/data/mmc_commands.h"
#include "qvr/data/source_tree.h"
#include "qvr/data/text.h"

namespace qvr::data {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Climbs from the file to the root, which is the directory that is its own parent, so the root's
// own name never enters the path. It then joins the names top-down: a file "a.txt" in "docs" under
// the root gives "docs/a.txt".
std::string EntryPath(const TFileEntry& e) {
  std::vector<const TFileEntry*> chain{&e};
  for (const TDirEntry* d = e.Parent; d && d != d->Parent; d = d->Parent) chain.push_back(d->Entry);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path += '/';
    // The name a Rock Ridge reader shows where the tree keeps one from the disk.
    path += (*it)->Posix.diskName.empty() ? Utf16ToUtf8((*it)->LongName) : (*it)->Posix.diskName;
  }
  return path;
}

// A symbolic link with a recorded target has no data of its own, so it gets no digest line.
bool IsLink(const TFileEntry& e) { return S_ISLNK(e.Posix.mode) && !e.Posix.linkTarget.empty(); }

}  // namespace

bool TreeDigests(const ImageTree& tree, std::vector<DigestLine>& out) {
  out.clear();
  // The lowercase MD5 of zero bytes, computed once and used for every zero-size file, so such a
  // file needs no stored digest.
  static const std::string kEmpty = Lower(TMD5Stream().FinishText());
  for (const TDirEntry* d : tree.PathTableOrder())
    for (const TFileEntry* c = d->FirstChild; c; c = c->Next) {
      if (c->IsDirectory() || c->ExtentIsAbsolute || (c->Attributes & kAttrImported) || IsLink(*c)) continue;
      // An entry that shares its data with another takes that entry's digest.
      const TFileEntry* source = SharedDataOf(*c) ? SharedDataOf(*c) : c;
      // A non-empty file without a digest fails the whole list; out then keeps only the lines
      // gathered before it.
      if (c->Size > 0 && source->Digest.empty()) return false;
      out.push_back({c->Size == 0 ? kEmpty : Lower(source->Digest), EntryPath(*c)});
    }
  return true;
}

std::string FormatDigestList(const std::vector<DigestLine>& lines) {
  std::string text;
  for (const DigestLine& l : lines) {
    // A path with a backslash or newline gets a leading backslash on its line, as GNU md5sum
    // writes it: path "a\b" becomes "\<md5>  a\\b".
    const bool escape = l.path.find_first_of("\\\n") != std::string::npos;
    std::string path;
    for (char c : l.path) {
      if (c == '\\') path += "\\\\";
      else if (c == '\n') path += "\\n";
      else path += c;
    }
    text += (escape ? "\\" : "") + l.digest + "  " + path + "\n";
  }
  return text;
}

bool ParseDigestList(std::string_view text, std::vector<DigestLine>& out, std::string* error) {
  out.clear();
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // With no newline left, the rest of the text is the last line.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const bool escaped = line.front() == '\\';
    if (escaped) line.remove_prefix(1);
    auto bad = [&] {
      if (error) *error = "line " + std::to_string(lineNumber) + " is not \"<md5>  <path>\"";
      return false;
    };
    // At least 35 characters: 32 hex digits, a space, a second space or '*' (md5sum's binary
    // marker), and one path character.
    if (line.size() < 35 || line[32] != ' ' || (line[33] != ' ' && line[33] != '*')) return bad();
    DigestLine l;
    l.digest = Lower(std::string(line.substr(0, 32)));
    if (!std::all_of(l.digest.begin(), l.digest.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
      return bad();
    const std::string_view path = line.substr(34);
    for (std::size_t i = 0; i < path.size(); ++i) {
      // Only "\n" and "\\" are known escapes; any other fails the line, and a lone trailing
      // backslash stays literal. Lines without the leading backslash are taken as they stand.
      if (escaped && path[i] == '\\' && i + 1 < path.size()) {
        const char next = path[++i];
        if (next == 'n') l.path += '\n';
        else if (next == '\\') l.path += '\\';
        else return bad();
      } else {
        l.path += path[i];
      }
    }
    while (l.path.size() > 2 && l.path.compare(0, 2, "./") == 0) l.path.erase(0, 2);
    out.push_back(std::move(l));
  }
  return true;
}

const TFileEntry* FindListedFile(const ImageTree& discTree, const std::string& path) {
  const TDirEntry* dir = discTree.Root();
  const TFileEntry* e = nullptr;
  bool whole = false;  // every component of the path was found
  std::size_t pos = 0;
  while (dir && pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    const bool last = end == path.size();
    const std::u16string name = Utf8ToUtf16(std::string_view(path).substr(pos, end - pos));
    e = discTree.FindChild(dir, name);
    // Falls back to the name the compilation would have given the item, so a list written from
    // source names still finds entries stored under the shortened form.
    if (!e) e = discTree.FindChild(dir, CompilationItemName(name, !last));
    whole = last && e;
    if (last || !e || !e->IsDirectory()) break;
    dir = e->Directory;
    pos = end + 1;
  }
  // Only a path whose every component was found, ending in a non-directory, yields an entry.
  return whole && !e->IsDirectory() ? e : nullptr;
}

std::vector<ListCheck> CheckDigestList(TSCSIDevice& d, const ImageTree& discTree, const std::vector<DigestLine>& lines,
                                       const std::atomic<bool>& abort, std::atomic<uint32_t>& readSectors) {
  // Every listed file is found first; the disc is then read once, in its own order.
  std::vector<ListCheck> results;
  std::vector<DiscExtent> extents;
  // Maps an extent's index k back to its result. Because exactly one result is pushed per line,
  // results and lines share indices, so lines[resultOf[k]] is the listed digest.
  std::vector<std::size_t> resultOf;  // extent -> result
  for (const DigestLine& l : lines) {
    const TFileEntry* e = FindListedFile(discTree, l.path);
    if (!e) {
      results.push_back({l.path, ListResult::Missing});
      continue;
    }
    resultOf.push_back(results.size());
    extents.push_back({e->Extent, e->Size});
    // A found file stays Unreadable unless the callback delivers a non-empty digest for it.
    results.push_back({l.path, ListResult::Unreadable});
  }
  // Marks results the callback reached, even with an empty digest, so an interrupted check still
  // reports a file that was read but failed.
  std::vector<bool> checked(results.size(), false);
  DiscExtentDigests(d, extents, abort, readSectors, [&](std::size_t k, const std::string& digest) {
    ListCheck& r = results[resultOf[k]];
    checked[resultOf[k]] = true;
    if (!digest.empty()) r.result = Lower(digest) == Lower(lines[resultOf[k]].digest) ? ListResult::Ok : ListResult::Differs;
  });
  if (abort.load()) {
    // An interrupted check reports only what it compared.
    std::vector<ListCheck> compared;
    for (std::size_t i = 0; i < results.size(); ++i)
      if (checked[i] || results[i].result == ListResult::Missing) compared.push_back(results[i]);
    return compared;
  }
  return results;
}

}  // namespace qvr::data
