#pragma once
// Some parsers read files by path: the input is written to a file in a
// folder of this process, reused for every input.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace qvr::fuzz {

inline std::string ScratchFolder() {
  static const std::string folder = [] {
    const auto dir = std::filesystem::temp_directory_path() / ("qvr-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir.string();
  }();
  return folder;
}

inline std::string WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const std::string path = ScratchFolder() + "/" + name;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}

}  // namespace qvr::fuzz
