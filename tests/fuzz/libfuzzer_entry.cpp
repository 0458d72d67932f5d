// The libFuzzer entry of one target, chosen when the program is built
// (QVR_FUZZ_FUNCTION names a function of fuzz_targets.h).
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return QVR_FUZZ_FUNCTION(data, size);
}
