#include "qvr/data/digest_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "qvr/data/byte_fields.h"
#include "qvr/data/image_layout.h"
#include "qvr/data/md5_stream.h"
#include "qvr/data/mmc_commands.h"
#include "qvr/data/source_tree.h"
#include "qvr/data/text.h"

namespace qvr::data {

namespace {

constexpr std::size_t kPiece = 65536;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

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

bool IsLink(const TFileEntry& e) { return S_ISLNK(e.Posix.mode) && !e.Posix.linkTarget.empty(); }

}  // namespace

bool TreeDigests(const ImageTree& tree, std::vector<DigestLine>& out) {
  out.clear();
  static const std::string kEmpty = Lower(TMD5Stream().FinishText());
  for (const TDirEntry* d : tree.PathTableOrder())
    for (const TFileEntry* c = d->FirstChild; c; c = c->Next) {
      if (c->IsDirectory() || c->ExtentIsAbsolute || (c->Attributes & kAttrImported) || IsLink(*c)) continue;
      const TFileEntry* source = SharedDataOf(*c) ? SharedDataOf(*c) : c;
      if (c->Size > 0 && source->Digest.empty()) return false;
      out.push_back({c->Size == 0 ? kEmpty : Lower(source->Digest), EntryPath(*c)});
    }
  return true;
}

std::string FormatDigestList(const std::vector<DigestLine>& lines) {
  std::string text;
  for (const DigestLine& l : lines) {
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
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const bool escaped = line.front() == '\\';
    if (escaped) line.remove_prefix(1);
    auto bad = [&] {
      if (error) *error = "line " + std::to_string(lineNumber) + " is not \"<md5>  <path>\"";
      return false;
    };
    if (line.size() < 35 || line[32] != ' ' || (line[33] != ' ' && line[33] != '*')) return bad();
    DigestLine l;
    l.digest = Lower(std::string(line.substr(0, 32)));
    if (!std::all_of(l.digest.begin(), l.digest.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
      return bad();
    const std::string_view path = line.substr(34);
    for (std::size_t i = 0; i < path.size(); ++i) {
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

namespace {

// Hashes on a second thread while the caller reads the next piece from the
// disc: reading and hashing each take about as long, so a large file
// verifies in the time of the slower of the two.
class HashBehind {
 public:
  HashBehind() : thread_([this] { Run(); }) {
    for (auto& b : buffers_) b.resize(kPiece);
  }
  ~HashBehind() {
    {
      std::lock_guard lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  // The buffer to read the next piece into (waits until it is hashed).
  uint8_t* Next() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return length_[next_] == 0; });
    return buffers_[next_].data();
  }
  void Hash(std::size_t bytes) {
    {
      std::lock_guard lock(m_);
      length_[next_] = bytes;
      next_ ^= 1;
    }
    cv_.notify_all();
  }
  std::string Finish() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return length_[0] == 0 && length_[1] == 0; });
    return md5_.FinishText();
  }

 private:
  void Run() {
    std::size_t at = 0;
    std::unique_lock lock(m_);
    for (;;) {
      cv_.wait(lock, [&] { return stop_ || length_[at] != 0; });
      if (length_[at] == 0) return;
      const std::size_t n = length_[at];
      lock.unlock();
      md5_.Write(buffers_[at].data(), n);
      lock.lock();
      length_[at] = 0;
      at ^= 1;
      cv_.notify_all();
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::vector<uint8_t> buffers_[2];
  std::size_t length_[2] = {0, 0};
  std::size_t next_ = 0;
  bool stop_ = false;
  TMD5Stream md5_;
  std::thread thread_;
};

}  // namespace

std::string DiscBytesDigest(TSCSIDevice& d, uint32_t firstSector, uint64_t size, const std::atomic<bool>& abort,
                            std::atomic<uint32_t>& readSectors) {
  auto read = [&](uint64_t sector, uint64_t remaining, uint8_t* into, uint32_t& bytes) {
    bytes = static_cast<uint32_t>(std::min<uint64_t>(remaining, kPiece));
    const auto sectors = static_cast<uint16_t>(SectorsFor(bytes));
    if (abort.load() || sector + sectors > 0xFFFFFFFFull || !Read10(d, static_cast<uint32_t>(sector), sectors, into))
      return false;
    readSectors.fetch_add(sectors);
    return true;
  };
  uint64_t sector = firstSector, remaining = size;
  uint32_t bytes = 0;
  if (size < 4 * kPiece) {  // small files: no second thread
    std::vector<uint8_t> buffer(kPiece);
    TMD5Stream md5;
    for (; remaining > 0; sector += SectorsFor(bytes), remaining -= bytes) {
      if (!read(sector, remaining, buffer.data(), bytes)) return {};
      md5.Write(buffer.data(), bytes);
    }
    return md5.FinishText();
  }
  HashBehind hash;
  for (; remaining > 0; sector += SectorsFor(bytes), remaining -= bytes) {
    if (!read(sector, remaining, hash.Next(), bytes)) return {};
    hash.Hash(bytes);
  }
  return hash.Finish();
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
    if (!e) e = discTree.FindChild(dir, CompilationItemName(name, !last));
    whole = last && e;
    if (last || !e || !e->IsDirectory()) break;
    dir = e->Directory;
    pos = end + 1;
  }
  return whole && !e->IsDirectory() ? e : nullptr;
}

std::vector<ListCheck> CheckDigestList(TSCSIDevice& d, const ImageTree& discTree, const std::vector<DigestLine>& lines,
                                       const std::atomic<bool>& abort, std::atomic<uint32_t>& readSectors) {
  std::vector<ListCheck> results;
  for (const DigestLine& l : lines) {
    if (abort.load()) break;
    const TFileEntry* e = FindListedFile(discTree, l.path);
    if (!e) {
      results.push_back({l.path, ListResult::Missing});
      continue;
    }
    const std::string digest = DiscBytesDigest(d, e->Extent, e->Size, abort, readSectors);
    if (digest.empty()) results.push_back({l.path, ListResult::Unreadable});
    else results.push_back({l.path, Lower(digest) == l.digest ? ListResult::Ok : ListResult::Differs});
  }
  return results;
}

}  // namespace qvr::data
