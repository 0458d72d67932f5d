/*
 * Computes an MD5 digest over data given in pieces. Write feeds whole 64-byte blocks to Transform
 * straight from the caller's memory and keeps a tail of fewer than 64 bytes in buffer_. blocks_
 * counts transformed blocks so that Finish can record the message length in bits. Reset sets the
 * chaining values a_ to d_; Finish does not restore them, so hashing again after Finish or
 * FinishText needs another Reset.
 */
#include "qvr/data/md5_stream.h"

#include <algorithm>
#include <cstring>

#include "qvr/data/byte_fields.h"

namespace qvr::data {

namespace {

// The shifts used here run from 4 to 23, so neither shift is ever by 32.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The four rounds of RFC 1321, each step written out with its constants, so
// that the compiler keeps the state in registers (a table-driven loop hashes
// at half the speed, slower than the disc is read).
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
// G is the selection (x & z) | (y & ~z) written with one operation fewer, just as F is (x & y) |
// (~x & z).
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return y ^ (z & (x ^ y)); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// The round function is a template argument, so each step inlines it rather than calling through a
// pointer.
template <uint32_t (*Fn)(uint32_t, uint32_t, uint32_t)>
inline void Step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t m, uint32_t k, int s) {
  a = b + Rotl(a + Fn(b, c, d) + m + k, s);
}

}  // namespace

void TMD5Stream::Reset() {
  blocks_ = 0;
  bufCount_ = 0;
  a_ = 0x67452301;
  b_ = 0xefcdab89;
  c_ = 0x98badcfe;
  d_ = 0x10325476;
}

// Processes one 64-byte block read as sixteen little-endian words, then adds the result into the
// state; block must have 64 readable bytes.
void TMD5Stream::Transform(const uint8_t* block) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i) m[i] = Get32LE(block + 4 * i);
  uint32_t a = a_, b = b_, c = c_, d = d_;
  Step<F>(a, b, c, d, m[0], 0xd76aa478, 7);
  Step<F>(d, a, b, c, m[1], 0xe8c7b756, 12);
  Step<F>(c, d, a, b, m[2], 0x242070db, 17);
  Step<F>(b, c, d, a, m[3], 0xc1bdceee, 22);
  Step<F>(a, b, c, d, m[4], 0xf57c0faf, 7);
  Step<F>(d, a, b, c, m[5], 0x4787c62a, 12);
  Step<F>(c, d, a, b, m[6], 0xa8304613, 17);
  Step<F>(b, c, d, a, m[7], 0xfd469501, 22);
  Step<F>(a, b, c, d, m[8], 0x698098d8, 7);
  Step<F>(d, a, b, c, m[9], 0x8b44f7af, 12);
  Step<F>(c, d, a, b, m[10], 0xffff5bb1, 17);
  Step<F>(b, c, d, a, m[11], 0x895cd7be, 22);
  Step<F>(a, b, c, d, m[12], 0x6b901122, 7);
  Step<F>(d, a, b, c, m[13], 0xfd987193, 12);
  Step<F>(c, d, a, b, m[14], 0xa679438e, 17);
  Step<F>(b, c, d, a, m[15], 0x49b40821, 22);

  Step<G>(a, b, c, d, m[1], 0xf61e2562, 5);
  Step<G>(d, a, b, c, m[6], 0xc040b340, 9);
  Step<G>(c, d, a, b, m[11], 0x265e5a51, 14);
  Step<G>(b, c, d, a, m[0], 0xe9b6c7aa, 20);
  Step<G>(a, b, c, d, m[5], 0xd62f105d, 5);
  Step<G>(d, a, b, c, m[10], 0x02441453, 9);
  Step<G>(c, d, a, b, m[15], 0xd8a1e681, 14);
  Step<G>(b, c, d, a, m[4], 0xe7d3fbc8, 20);
  Step<G>(a, b, c, d, m[9], 0x21e1cde6, 5);
  Step<G>(d, a, b, c, m[14], 0xc33707d6, 9);
  Step<G>(c, d, a, b, m[3], 0xf4d50d87, 14);
  Step<G>(b, c, d, a, m[8], 0x455a14ed, 20);
  Step<G>(a, b, c, d, m[13], 0xa9e3e905, 5);
  Step<G>(d, a, b, c, m[2], 0xfcefa3f8, 9);
  Step<G>(c, d, a, b, m[7], 0x676f02d9, 14);
  Step<G>(b, c, d, a, m[12], 0x8d2a4c8a, 20);

  Step<H>(a, b, c, d, m[5], 0xfffa3942, 4);
  Step<H>(d, a, b, c, m[8], 0x8771f681, 11);
  Step<H>(c, d, a, b, m[11], 0x6d9d6122, 16);
  Step<H>(b, c, d, a, m[14], 0xfde5380c, 23);
  Step<H>(a, b, c, d, m[1], 0xa4beea44, 4);
  Step<H>(d, a, b, c, m[4], 0x4bdecfa9, 11);
  Step<H>(c, d, a, b, m[7], 0xf6bb4b60, 16);
  Step<H>(b, c, d, a, m[10], 0xbebfbc70, 23);
  Step<H>(a, b, c, d, m[13], 0x289b7ec6, 4);
  Step<H>(d, a, b, c, m[0], 0xeaa127fa, 11);
  Step<H>(c, d, a, b, m[3], 0xd4ef3085, 16);
  Step<H>(b, c, d, a, m[6], 0x04881d05, 23);
  Step<H>(a, b, c, d, m[9], 0xd9d4d039, 4);
  Step<H>(d, a, b, c, m[12], 0xe6db99e5, 11);
  Step<H>(c, d, a, b, m[15], 0x1fa27cf8, 16);
  Step<H>(b, c, d, a, m[2], 0xc4ac5665, 23);

  Step<I>(a, b, c, d, m[0], 0xf4292244, 6);
  Step<I>(d, a, b, c, m[7], 0x432aff97, 10);
  Step<I>(c, d, a, b, m[14], 0xab9423a7, 15);
  Step<I>(b, c, d, a, m[5], 0xfc93a039, 21);
  Step<I>(a, b, c, d, m[12], 0x655b59c3, 6);
  Step<I>(d, a, b, c, m[3], 0x8f0ccc92, 10);
  Step<I>(c, d, a, b, m[10], 0xffeff47d, 15);
  Step<I>(b, c, d, a, m[1], 0x85845dd1, 21);
  Step<I>(a, b, c, d, m[8], 0x6fa87e4f, 6);
  Step<I>(d, a, b, c, m[15], 0xfe2ce6e0, 10);
  Step<I>(c, d, a, b, m[6], 0xa3014314, 15);
  Step<I>(b, c, d, a, m[13], 0x4e0811a1, 21);
  Step<I>(a, b, c, d, m[4], 0xf7537e82, 6);
  Step<I>(d, a, b, c, m[11], 0xbd3af235, 10);
  Step<I>(c, d, a, b, m[2], 0x2ad7d2bb, 15);
  Step<I>(b, c, d, a, m[9], 0xeb86d391, 21);
  a_ += a;
  b_ += b;
  c_ += c;
  d_ += d;
  // Finish takes the bit length from blocks_ before its own padding blocks increase it.
  ++blocks_;
}

std::size_t TMD5Stream::Write(const void* buffer, std::size_t count) {
  // An empty piece may come with no buffer at all (an empty vector's data()).
  if (count == 0) return 0;
  auto p = static_cast<const uint8_t*>(buffer);
  std::size_t left = count;
  if (bufCount_ > 0) {
    // Tops up a partial block first: with 60 bytes buffered and 10 written, 4 complete the block,
    // it is hashed, and the other 6 are stored.
    const std::size_t n = std::min(left, 64 - bufCount_);
    std::memcpy(buffer_ + bufCount_, p, n);
    bufCount_ += n;
    p += n;
    left -= n;
    if (bufCount_ < 64) return count;
    Transform(buffer_);
    bufCount_ = 0;
  }
  // Whole blocks are hashed in place without being copied.
  for (; left >= 64; left -= 64, p += 64) Transform(p);
  std::memcpy(buffer_, p, left);
  bufCount_ = left;
  return count;
}

// Pads the message: a 0x80 byte, zeros, then the bit length as 8 little-endian bytes, and returns
// the four state words little-endian.
std::array<uint8_t, 16> TMD5Stream::Finish() {
  const uint64_t bits = (blocks_ * 64 + bufCount_) * 8;
  buffer_[bufCount_++] = 0x80;
  // The length fits after the 0x80 byte only if at most 56 bytes are used: 55 buffered bytes
  // finish in one block, while 56 need two.
  if (bufCount_ > 56) {
    std::memset(buffer_ + bufCount_, 0, 64 - bufCount_);
    Transform(buffer_);
    bufCount_ = 0;
  }
  std::memset(buffer_ + bufCount_, 0, 56 - bufCount_);
  Put64LE(buffer_ + 56, bits);
  Transform(buffer_);
  bufCount_ = 0;
  std::array<uint8_t, 16> digest{};
  Put32LE(digest.data(), a_);
  Put32LE(digest.data() + 4, b_);
  Put32LE(digest.data() + 8, c_);
  Put32LE(digest.data() + 12, d_);
  return digest;
}

// Gives the digest as 32 upper-case hex digits, high nibble first.
std::string TMD5Stream::FinishText() {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t byte : Finish()) {
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 15]);
  }
  return text;
}

}  // namespace qvr::data
