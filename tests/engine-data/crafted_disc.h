#pragma once
// A disc of a few sectors built by hand: volume descriptors, directory
// records and folders placed at chosen sectors, including the broken ones a
// hostile or damaged disc can carry. Reads are counted so a test can tell a
// bounded import from a runaway one.

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qvr/data/byte_fields.h"
#include "qvr/data/session_import.h"

namespace qvr::data::test {

using Bytes = std::vector<uint8_t>;

// A directory record; the name is taken byte for byte.
inline Bytes DirRecord(const std::string& name, bool directory, uint32_t extent, uint32_t length,
                       uint8_t extraFlags = 0) {
  Bytes r(33 + name.size() + (name.size() % 2 == 0 ? 1 : 0), 0);
  r[0] = static_cast<uint8_t>(r.size());
  Put32Both(&r[2], extent);
  Put32Both(&r[10], length);
  r[18] = 120, r[19] = 6, r[20] = 15, r[21] = 12;  // 2020-06-15 12:00
  r[25] = static_cast<uint8_t>((directory ? 0x02 : 0) | extraFlags);
  r[32] = static_cast<uint8_t>(name.size());
  std::memcpy(&r[33], name.data(), name.size());
  return r;
}

// Rock Ridge System Use entries, appended to a record with WithSystemUse.
inline Bytes SuEntry(const char* signature, const Bytes& body) {
  Bytes e = {static_cast<uint8_t>(signature[0]), static_cast<uint8_t>(signature[1]),
             static_cast<uint8_t>(4 + body.size()), 1};
  e.insert(e.end(), body.begin(), body.end());
  return e;
}
inline Bytes SuSharing() { return SuEntry("SP", {0xBE, 0xEF, 0}); }
inline Bytes SuName(const std::string& name) {
  Bytes body = {0};
  body.insert(body.end(), name.begin(), name.end());
  return SuEntry("NM", body);
}
inline Bytes SuChildLink(uint32_t extent) {
  Bytes body(8);
  Put32Both(body.data(), extent);
  return SuEntry("CL", body);
}
inline Bytes SuRelocated() { return SuEntry("RE", {}); }
inline Bytes WithSystemUse(Bytes record, const std::vector<Bytes>& entries) {
  for (const Bytes& e : entries) record.insert(record.end(), e.begin(), e.end());
  record[0] = static_cast<uint8_t>(record.size());
  return record;
}

// A name as UCS-2 big-endian, as Joliet records it.
inline std::string Ucs2(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += '\0', out += c;
  return out;
}

class CraftedDisc {
 public:
  explicit CraftedDisc(uint32_t sectors = 200) : size_(sectors) {}

  Bytes& Sector(uint32_t lba) {
    Bytes& s = sectors_[lba];
    s.resize(kSectorBytes);
    return s;
  }

  // A volume descriptor at lba whose root folder is (extent, length).
  void Descriptor(uint32_t lba, uint8_t type, uint8_t version, const std::string& escape, uint32_t rootExtent,
                  uint32_t rootLength) {
    Bytes& s = Sector(lba);
    s[0] = type;
    std::memcpy(&s[1], "CD001", 5);
    s[6] = version;
    std::memcpy(&s[88], escape.data(), escape.size());
    const Bytes root = DirRecord(std::string(1, '\0'), true, rootExtent, rootLength);
    std::memcpy(&s[156], root.data(), 34);
    s[156] = 34;
  }
  void Terminator(uint32_t lba) {
    Bytes& s = Sector(lba);
    s[0] = 255;
    std::memcpy(&s[1], "CD001", 5);
    s[6] = 1;
  }

  // A folder at extent: "." and ".." then the records, packed into sectors as
  // ECMA-119 does (a record never spans two sectors). Returns its length.
  // The "." record carries its System Use entries (the root's SP marks Rock
  // Ridge) and the folder's length, which a moved folder is read by.
  uint32_t Folder(uint32_t extent, const std::vector<Bytes>& records, uint32_t parentExtent = 0,
                  const std::vector<Bytes>& dotSystemUse = {}) {
    std::vector<Bytes> all = {WithSystemUse(DirRecord(std::string(1, '\0'), true, extent, 0), dotSystemUse),
                              DirRecord(std::string(1, '\1'), true, parentExtent, 0)};
    all.insert(all.end(), records.begin(), records.end());
    uint32_t lba = extent, offset = 0;
    for (const Bytes& r : all) {
      if (offset + r.size() > kSectorBytes) ++lba, offset = 0;
      std::memcpy(&Sector(lba)[offset], r.data(), r.size());
      offset += static_cast<uint32_t>(r.size());
    }
    const uint32_t length = (lba - extent + 1) * kSectorBytes;
    Put32Both(&Sector(extent)[10], length);
    return length;
  }

  void Unreadable(uint32_t lba) { unreadable_.insert(lba); }
  uint32_t size() const { return size_; }
  int reads() const { return reads_; }

  SectorReader Reader() {
    return [this](uint32_t lba, uint8_t* out) {
      ++reads_;
      if (lba >= size_ || unreadable_.count(lba)) return false;
      const auto it = sectors_.find(lba);
      if (it == sectors_.end())
        std::memset(out, 0, kSectorBytes);
      else
        std::memcpy(out, it->second.data(), kSectorBytes);
      return true;
    };
  }

  // The whole disc as one byte string (a seed for the fuzz target).
  Bytes Image() const {
    Bytes image(uint64_t{size_} * kSectorBytes, 0);
    for (const auto& [lba, s] : sectors_)
      if (lba < size_) std::memcpy(&image[uint64_t{lba} * kSectorBytes], s.data(), kSectorBytes);
    return image;
  }

 private:
  uint32_t size_;
  std::map<uint32_t, Bytes> sectors_;
  std::set<uint32_t> unreadable_;
  int reads_ = 0;
};

}  // namespace qvr::data::test
