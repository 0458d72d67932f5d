#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "qvr/data/byte_fields.h"
#include "qvr/data/digest_list.h"
#include "qvr/data/disc_extent_digests.h"
#include "qvr/data/drive_jobs.h"
#include "qvr/data/md5_stream.h"
#include "qvr/data/mmc_commands.h"

namespace qvr::data {

namespace {

constexpr std::size_t kPiece = 65536;

}  // namespace

std::string SourceDigest(const std::string& path, const std::atomic<bool>& abort, uint8_t* buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  TMD5Stream md5;
  for (;;) {
    std::size_t got = 0;
    while (got < kPiece) {
      const ssize_t n = ::read(fd, buffer + got, kPiece - got);
      if (n < 0) {
        ::close(fd);
        return {};
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    md5.Write(buffer, got);
    if (got < kPiece) break;
    if (abort.load()) {
      ::close(fd);
      return {};
    }
  }
  ::close(fd);
  return md5.FinishText();
}

void VerifyFiles(TSCSIDevice& d, ImageTree& tree, const ImageLayout& layout, EngineState& state,
                 const std::atomic<bool>& abort, std::atomic<uint32_t>& verified,
                 const std::function<void(int32_t, bool)>& report) {
  verified.store(0);
  bool anyFailed = false;
  std::vector<uint8_t> buffer(kPiece);
  const auto& files = tree.Files();
  // Empty files pass ("-" equals "-"); the others are read in disc order.
  std::vector<DiscExtent> extents;
  std::vector<std::size_t> fileOf;
  for (std::size_t i = 0; i < files.size() && !abort.load(); ++i) {
    const TFileEntry& e = *files[i];
    if (e.IsDirectory() || e.SourcePath.empty() || e.ExtentIsAbsolute) continue;
    if (e.Size == 0) {
      report(static_cast<int32_t>(i), false);
      continue;
    }
    extents.push_back({e.Extent + layout.FileDataStart + layout.SessionStart, e.Size});
    fileOf.push_back(i);
  }
  if (!abort.load()) {
    DiscExtentDigests(d, extents, abort, verified, [&](std::size_t k, const std::string& onDisc) {
      TFileEntry& e = *files[fileOf[k]];
      // Digests taken while the image was written need no source; a hard link
      // shares its original's data and digest.
      if (const TFileEntry* original = SharedDataOf(e); e.Digest.empty() && original) e.Digest = original->Digest;
      if (e.Digest.empty()) e.Digest = SourceDigest(e.SourcePath, abort, buffer.data());
      // A source that cannot be read, or a disc that cannot, fails the file.
      const bool failed = e.Digest.empty() || onDisc.empty() || e.Digest != onDisc;
      anyFailed = anyFailed || failed;
      report(static_cast<int32_t>(fileOf[k]), failed);
    });
  }
  const bool aborted = abort.load();
  if (aborted) {
    state.SetStatus(TComponentStatus::Aborted);
    state.SetError(OperationAborted);
  }
  state.SetStatus(TComponentStatus::Idle);
  // An aborted run has compared only part of the disc: it never reads as a pass.
  report(-1, anyFailed || aborted);
}

}  // namespace qvr::data
