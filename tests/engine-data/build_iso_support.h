#pragma once
// Runs `qvr build-iso` in process and makes file contents for the image tests.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "qvr/cli/cli.h"

namespace qvr::data::test {

struct Outcome {
  int code;
  std::string out, err;
};

inline Outcome BuildIso(std::vector<std::string> args) {
  args.insert(args.begin(), {"build-iso", "--quiet"});
  std::ostringstream out, err;
  const int code = cli::Run(args, out, err);
  return {code, out.str(), err.str()};
}

inline std::string Content(std::size_t size, unsigned seed) {
  std::string s(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

}  // namespace qvr::data::test
