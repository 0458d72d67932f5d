/*
 * Keeps the sectors of an emulated disc in one file, addressed by LBA. Open chooses the file and
 * its layout: a pressed disc reads 2048-byte blocks from its image, read-only; a DVD or BD keeps
 * 2048-byte blocks; a recordable CD keeps 2352-byte sectors. Every read and write maps its LBA
 * through OffsetOf and goes through the looping Pread and Pwrite. CD writes pass through WriteRun,
 * which builds whole sectors with MakeHeader and FillSector. Open must succeed before any read or
 * write, or they fail on fd_ below zero.
 */
#include "sector_store.h"

#include "cd_sector_code.h"
#include "qvr/platform/own_files.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qvr::vdrive {

namespace {

// Packs 0 to 99 as two decimal digits in one byte, with the tens in the high nibble: 37 gives
// 0x37.
std::uint8_t Bcd(int value) { return static_cast<std::uint8_t>(((value / 10) << 4) | (value % 10)); }

}  // namespace

// Gives where the user data starts inside a 2352-byte CD sector and how long it is. A value
// outside the enum falls back to the Mode 1 layout.
FormLayout LayoutOf(SectorForm form) {
  switch (form) {
    case SectorForm::kMode1: return {16, 2048};
    case SectorForm::kMode2Form1: return {24, 2048};
    case SectorForm::kMode2Formless: return {16, 2336};
    case SectorForm::kAudio: return {0, kCdRawSize};
  }
  return {16, 2048};
}

SectorStore::~SectorStore() { Close(); }

void SectorStore::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Closes any earlier file first. cd_ and pressed_ are set even when the open fails. A pressed
// disc's image is opened read-only, and Pwrite refuses it anyway.
bool SectorStore::Open(const std::string& disc_path, const Medium& medium) {
  Close();
  cd_ = medium.IsCd();
  pressed_ = medium.IsPressed();
  path_ = pressed_ ? medium.image : disc_path;
  fd_ = pressed_ ? ::open(path_.c_str(), O_RDONLY | O_CLOEXEC) : platform::OpenOwnFile(path_, O_RDWR | O_CREAT, 0644);
  return fd_ >= 0;
}

bool SectorStore::Clear() {
  if (fd_ < 0 || pressed_) return false;
  // After truncation every sector reads as zeros, because Pread fills with zeros past the end of
  // the file.
  return ::ftruncate(fd_, 0) == 0;
}

std::int64_t SectorStore::OffsetOf(std::int64_t lba, std::size_t slot) const {
  // Pressed, DVD and BD files hold plain 2048-byte blocks from LBA 0. On a recordable CD the LBA
  // is shifted by kCdPregap and then scaled by the slot size.
  if (pressed_ || !cd_) return lba * static_cast<std::int64_t>(kBlockSize);
  return (lba + kCdPregap) * static_cast<std::int64_t>(slot);
}

bool SectorStore::Pread(std::uint8_t* out, std::size_t n, std::int64_t offset) {
  if (fd_ < 0 || offset < 0) return false;
  std::size_t done = 0;
  while (done < n) {
    ssize_t got = ::pread(fd_, out + done, n - done, offset + static_cast<std::int64_t>(done));
    if (got < 0) return false;
    // A short file leaves the rest of out zeroed by the memset below, so sectors never written
    // read as zeros instead of failing.
    if (got == 0) break;  // beyond the end of a sparse file: never written, zeros
    done += static_cast<std::size_t>(got);
  }
  std::memset(out + done, 0, n - done);
  return true;
}

bool SectorStore::Pwrite(const std::uint8_t* data, std::size_t n, std::int64_t offset) {
  if (fd_ < 0 || pressed_ || offset < 0) return false;
  std::size_t done = 0;
  while (done < n) {
    ssize_t put = ::pwrite(fd_, data + done, n - done, offset + static_cast<std::int64_t>(done));
    // A write of zero bytes counts as failure so the loop cannot spin. Chunks written before it
    // stay in the file.
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

void SectorStore::MakeHeader(std::int64_t lba, SectorForm form, std::uint8_t* raw) const {
  // Bytes 0 to 11 are the sync field (00, ten FF, 00), 12 to 14 the MSF address in BCD, and 15 the
  // mode: 1 for Mode 1 and 2 for every other form.
  std::memset(raw, 0, 16);
  std::memset(raw + 1, 0xFF, 10);
  Msf msf = LbaToMsf(lba);
  raw[12] = Bcd(msf.m);
  raw[13] = Bcd(msf.s);
  raw[14] = Bcd(msf.f);
  raw[15] = form == SectorForm::kMode1 ? 1 : 2;
}

bool SectorStore::ReadUser(std::int64_t lba, SectorForm form, std::uint8_t* out) {
  if (pressed_ || !cd_) return Pread(out, kBlockSize, OffsetOf(lba, kBlockSize));
  FormLayout layout = LayoutOf(form);
  // Always reads 2048 bytes at the form's offset, for example from byte 24 of the sector for Mode
  // 2 Form 1.
  return Pread(out, kBlockSize, OffsetOf(lba, kCdRawSize) + static_cast<std::int64_t>(layout.offset));
}

bool SectorStore::WriteUser(std::int64_t lba, SectorForm form, const std::uint8_t* data) {
  FormLayout layout = LayoutOf(form);
  // On DVD or BD this passes WriteRun's stride check and is written straight through. On a CD the
  // block becomes one filled sector.
  return WriteRun(lba, 1, HostBlocks{kBlockSize, false, form, layout.offset, kBlockSize}, data);
}

void SectorStore::FillSector(std::int64_t lba, SectorForm form, std::size_t offset, const std::uint8_t* data,
                             std::size_t length, std::uint8_t* raw) const {
  std::memset(raw, 0, kCdRawSize);
  MakeHeader(lba, form, raw);
  std::memcpy(raw + offset, data, length);
  // Mode 1 completion runs only for a full 2048-byte payload at byte 16. A partial Mode 1 write
  // keeps zeros after its data.
  if (form == SectorForm::kMode1 && offset == 16 && length == kBlockSize) CompleteMode1Sector(raw);
}

bool SectorStore::WritePart(std::int64_t lba, SectorForm form, std::size_t offset, const std::uint8_t* data,
                            std::size_t length) {
  if (!cd_ || offset + length > kCdRawSize) return false;
  std::uint8_t raw[kCdRawSize];
  FillSector(lba, form, offset, data, length, raw);
  return Pwrite(raw, kCdRawSize, OffsetOf(lba, kCdRawSize));
}

bool SectorStore::WriteRun(std::int64_t lba, std::int64_t count, const HostBlocks& blocks, const std::uint8_t* data) {
  if (count <= 0) return true;
  const auto n = static_cast<std::size_t>(count);
  if (!cd_) {
    if (blocks.stride != kBlockSize) return false;
    return Pwrite(data, n * kBlockSize, OffsetOf(lba, kBlockSize));
  }
  // A raw block needs a stride of at least 2352 bytes. A cooked block's payload must fit inside
  // one sector.
  if (blocks.raw ? blocks.stride < kCdRawSize : blocks.offset + blocks.length > kCdRawSize) return false;
  // Packed raw sectors already match the file's layout, so they go out in one write with no copy.
  if (blocks.raw && blocks.stride == kCdRawSize) return Pwrite(data, n * kCdRawSize, OffsetOf(lba, kCdRawSize));
  run_.resize(n * kCdRawSize);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* block = data + i * blocks.stride;
    std::uint8_t* raw = run_.data() + i * kCdRawSize;
    if (blocks.raw) {
      std::memcpy(raw, block, kCdRawSize);  // sub-channel bytes behind the sector are not kept
    } else {
      FillSector(lba + static_cast<std::int64_t>(i), blocks.form, blocks.offset, block, blocks.length, raw);
    }
  }
  return Pwrite(run_.data(), run_.size(), OffsetOf(lba, kCdRawSize));
}

bool SectorStore::ReadBlockRun(std::int64_t lba, std::int64_t count, std::uint8_t* out) {
  // A count of 0 reads nothing and succeeds when the file is open and the offset is not negative.
  if (!HoldsBlocks() || count < 0) return false;
  return Pread(out, static_cast<std::size_t>(count) * kBlockSize, OffsetOf(lba, kBlockSize));
}

bool SectorStore::ReadRaw(std::int64_t lba, std::uint8_t* out) {
  if (!cd_) return false;
  // The pressed image holds only user data, so a Mode 1 sector is rebuilt around the 2048 stored
  // bytes.
  if (pressed_) {
    MakeHeader(lba, SectorForm::kMode1, out);
    if (!Pread(out + 16, kBlockSize, OffsetOf(lba, kBlockSize))) return false;
    CompleteMode1Sector(out);
    return true;
  }
  return Pread(out, kCdRawSize, OffsetOf(lba, kCdRawSize));
}

bool SectorStore::WriteRaw(std::int64_t lba, const std::uint8_t* data) {
  if (!cd_) return false;
  return WriteRun(lba, 1, HostBlocks{kCdRawSize, true, SectorForm::kAudio, 0, kCdRawSize}, data);
}

}  // namespace qvr::vdrive
