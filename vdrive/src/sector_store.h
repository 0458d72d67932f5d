#pragma once
// The sectors of a disc in a sparse file. CD media keep 2352 bytes per sector
// from LBA -150 on (audio as written, data behind a sync and header); DVD and
// BD media keep 2048 bytes per block from LBA 0. Pressed discs read their
// blocks in place from the image they were made from.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qvr/vdrive/medium.h"

namespace qvr::vdrive {

constexpr std::size_t kCdRawSize = 2352;
constexpr std::size_t kBlockSize = 2048;

// How a host's blocks become sectors: stride bytes per block, of which a raw
// block gives the first 2352 as the whole CD sector, and any other block gives
// length bytes placed at offset behind a generated header. DVD and BD blocks
// are 2048 bytes as they come.
struct HostBlocks {
  std::size_t stride;
  bool raw;
  SectorForm form;
  std::size_t offset;
  std::size_t length;
};

// Where the bytes of a CD sector form sit inside its 2352 bytes.
struct FormLayout {
  std::size_t offset;
  std::size_t length;
};
FormLayout LayoutOf(SectorForm form);

class SectorStore {
 public:
  SectorStore() = default;
  ~SectorStore();
  SectorStore(const SectorStore&) = delete;
  SectorStore& operator=(const SectorStore&) = delete;

  // Opens (creating when missing) the disc file of a medium.
  bool Open(const std::string& disc_path, const Medium& medium);
  // Empties the disc file (all sectors unrecorded, zero).
  bool Clear();
  void Close();

  // 2048 user bytes of a block; for CD, of a data sector in the given form.
  bool ReadUser(std::int64_t lba, SectorForm form, std::uint8_t* out);
  bool WriteUser(std::int64_t lba, SectorForm form, const std::uint8_t* data);
  // Whole 2352-byte CD sectors (audio, or raw data written by the host).
  bool ReadRaw(std::int64_t lba, std::uint8_t* out);
  bool WriteRaw(std::int64_t lba, const std::uint8_t* data);
  // A CD sector written from a host block of another size (mode 2 forms):
  // the block's bytes go to the layout's place behind a generated header.
  bool WritePart(std::int64_t lba, SectorForm form, std::size_t offset, const std::uint8_t* data, std::size_t length);
  // count consecutive blocks from lba in one write to the disc file.
  bool WriteRun(std::int64_t lba, std::int64_t count, const HostBlocks& blocks, const std::uint8_t* data);
  // count consecutive 2048-byte blocks of a DVD, BD or pressed disc in one read.
  bool ReadBlockRun(std::int64_t lba, std::int64_t count, std::uint8_t* out);
  bool HoldsBlocks() const { return pressed_ || !cd_; }

 private:
  std::int64_t OffsetOf(std::int64_t lba, std::size_t slot) const;
  bool Pread(std::uint8_t* out, std::size_t n, std::int64_t offset);
  bool Pwrite(const std::uint8_t* data, std::size_t n, std::int64_t offset);
  void MakeHeader(std::int64_t lba, SectorForm form, std::uint8_t* raw) const;
  void FillSector(std::int64_t lba, SectorForm form, std::size_t offset, const std::uint8_t* data, std::size_t length,
                  std::uint8_t* raw) const;

  int fd_ = -1;
  bool cd_ = false;
  bool pressed_ = false;
  std::string path_;
  std::vector<std::uint8_t> run_;  // CD sectors of a run being put together
};

}  // namespace qvr::vdrive
