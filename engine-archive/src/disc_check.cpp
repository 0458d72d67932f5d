/*
 * Checks a burned disc against the manifest it carries. It imports the disc's first session, takes
 * the volume label from the primary volume descriptor, then reads and parses the manifest. It then
 * hashes each listed file straight from the disc's sectors and compares both size and SHA-256 with
 * the entry. Each failing file is listed with a reason: missing, unreadable or differs. The abort
 * flag is polled between pieces and between files.
 */
#include "qvr/archive/disc_check.h"

#include <algorithm>

#include "qvr/archive/sha256.h"
#include "qvr/data/digest_list.h"
#include "qvr/data/mmc_commands.h"

namespace qvr::archive {

namespace {

// Each piece is 32 sectors of 2048 bytes, 64 KiB.
constexpr uint32_t kPieceSectors = 32;
// A manifest of a few million files fits; anything larger is not one.
constexpr uint64_t kMaxManifestBytes = 1ull << 30;

// Reads size bytes from firstSector on, handing each piece to take. False when a read fails or abort is set.
template <typename Take>
bool ReadDiscBytes(data::TSCSIDevice& d, uint32_t firstSector, uint64_t size, const std::atomic<bool>& abort,
                   std::atomic<uint64_t>& readBytes, Take take) {
  // The last piece is read as whole sectors, but only the bytes still wanted are passed on. A size
  // of 70000 reads 32 sectors (65536 bytes), then 3 sectors, of which 4464 bytes are taken.
  std::vector<uint8_t> buffer(kPieceSectors * 2048);
  uint64_t sector = firstSector;
  for (uint64_t left = size; left > 0;) {
    const auto bytes = static_cast<uint32_t>(std::min<uint64_t>(left, buffer.size()));
    const auto sectors = static_cast<uint16_t>((bytes + 2047) / 2048);
    // A run past the last 32-bit sector address fails rather than wrapping.
    if (abort.load() || sector + sectors > 0xFFFFFFFFull ||
        !data::Read10(d, static_cast<uint32_t>(sector), sectors, buffer.data()))
      return false;
    take(buffer.data(), bytes);
    readBytes.fetch_add(bytes);
    left -= bytes;
    sector += sectors;
  }
  return true;
}

std::string Trimmed(const uint8_t* p, std::size_t n) {
  std::string s(reinterpret_cast<const char*>(p), n);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

}  // namespace

DiscCheck CheckDisc(data::TDiscBurner& burner, const std::atomic<bool>& abort, std::atomic<uint64_t>& readBytes) {
  DiscCheck out;
  data::TSCSIDevice& d = burner.Device();
  burner.ClearAll();
  if (burner.GetSessionCount() == 0 || burner.ImportSession(0) == 0 ||
      burner.LastImportOutcome() != data::ImportOutcome::Imported) {
    out.error = "the disc holds no readable file system";
    return out;
  }
  // Sector 16 holds the ISO 9660 primary volume descriptor when its type byte is 1, and its
  // 32-byte volume identifier starts at byte 40. Without one the label stays empty.
  if (std::vector<uint8_t> pvd(2048); data::Read10(d, 16, 1, pvd.data()) && pvd[0] == 1)
    out.label = Trimmed(pvd.data() + 40, 32);
  const data::TFileEntry* list = data::FindListedFile(burner.Tree(), kManifestName);
  if (!list || list->Size > kMaxManifestBytes) {
    out.error = std::string("the disc carries no ") + kManifestName + ": it is not a disc of an archive set";
    return out;
  }
  std::string text;
  text.reserve(list->Size);
  // A private counter, so the manifest's bytes are not added to the caller's readBytes.
  std::atomic<uint64_t> listBytes{0};
  if (!ReadDiscBytes(d, list->Extent, list->Size, abort, listBytes,
                     [&](const uint8_t* p, uint32_t n) { text.append(reinterpret_cast<const char*>(p), n); })) {
    out.aborted = abort.load();
    out.error = std::string("cannot read ") + kManifestName + " from the disc";
    return out;
  }
  std::string why;
  if (!ParseManifest(text, out.manifest, &why)) {
    out.error = std::string(kManifestName) + " is damaged: " + why;
    return out;
  }
  out.recognised = true;
  for (const ManifestEntry& e : out.manifest.entries) {
    if (abort.load()) {
      out.aborted = true;
      break;
    }
    const data::TFileEntry* file = data::FindListedFile(burner.Tree(), e.path);
    const char* reason = nullptr;
    // A size that differs from the manifest also counts as missing, and the file is not read.
    if (!file || file->Size != e.size) {
      reason = "missing";
    } else {
      Sha256 sha;
      if (!ReadDiscBytes(d, file->Extent, file->Size, abort, readBytes,
                         [&](const uint8_t* p, uint32_t n) { sha.Write(p, n); })) {
        // An abort partway through a file stops the check without marking that file failed.
        if (abort.load()) {
          out.aborted = true;
          break;
        }
        reason = "unreadable";
      } else if (sha.FinishHex() != e.sha256) {
        reason = "differs";
      }
    }
    if (reason) {
      out.failed.push_back(e.path);
      out.failedReason.push_back(reason);
    }
  }
  out.readBytes = readBytes.load();
  return out;
}

}  // namespace qvr::archive
