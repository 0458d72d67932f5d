// Replays every stored input of every fuzz target: the seeds and each crash
// found so far. Built with the normal compiler; under scripts/sanitize.sh the
// same replay runs with ASan and UBSan.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_targets.h"

namespace qvr::fuzz {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Inputs(const std::string& target) {
  const char* source = std::getenv("QVR_SOURCE_DIR");
  const fs::path folder = fs::path(source ? source : ".") / "tests/fuzz" / target;
  std::vector<fs::path> files;
  for (const char* kind : {"corpus", "crashes"}) {
    if (!fs::is_directory(folder / kind)) continue;
    for (const auto& e : fs::directory_iterator(folder / kind))
      if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path());
  }
  return files;
}

class StoredInputs : public ::testing::TestWithParam<Target> {};

TEST_P(StoredInputs, RunWithoutFault) {
  const Target& target = GetParam();
  const std::vector<fs::path> inputs = Inputs(target.name);
  ASSERT_FALSE(inputs.empty()) << "every target keeps a seed corpus";
  for (const fs::path& path : inputs) {
    SCOPED_TRACE(path.string());
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(target.run(bytes.data(), bytes.size()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, StoredInputs, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qvr::fuzz
