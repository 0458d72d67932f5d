#pragma once
// SHA-256 (FIPS 180-4) over a stream of bytes: the digests the discs of an
// archive set carry, in the form sha256sum prints.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvr::archive {

class Sha256 {
 public:
  Sha256() { Reset(); }
  void Reset();
  void Write(const void* data, std::size_t bytes);
  // Ends the stream; Reset before writing again.
  std::array<uint8_t, 32> Finish();
  std::string FinishHex();  // 64 lower-case hexadecimal digits

 private:
  void Block(const uint8_t* block);

  uint32_t h_[8] = {};
  uint8_t buffer_[64] = {};
  std::size_t buffered_ = 0;
  uint64_t length_ = 0;  // bytes written
};

// The digest of a whole text or buffer.
std::string Sha256Hex(std::string_view bytes);

}  // namespace qvr::archive
