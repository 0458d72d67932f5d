#pragma once
// Bytes as two hexadecimal digits each, for the state file and the trace
// (written with every command, so without a formatted print per byte).

#include <cstddef>
#include <cstdint>
#include <string>

namespace qvr::vdrive {

inline void AppendHex(std::string& out, const std::uint8_t* data, std::size_t n, bool upper = false) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
}

}  // namespace qvr::vdrive
