/*
 * Writes the fuzz input to a file and loads it as a configuration table, with one attempt and no
 * pause. When it loads, the table is saved to a second file and read back, and a failed save or
 * reload traps.
 */
#include "../fuzz_targets.h"
#include "../input_files.h"
#include "config/config_file.h"

namespace qvr::fuzz {

int ConfigFile(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string path = WriteInput("QUORVELLA.CFG", data, size);
  config::TConfigTable table;
  config::TConfigReadOptions once;
  once.Attempts = 1;
  once.Pause = std::chrono::milliseconds(0);
  if (config::LoadConfigFile(path, table, once) == config::TConfigLoadResult::Loaded) {
    // A table read from a file saves and reads back.
    const std::string copy = ScratchFolder() + "/copy.cfg";
    // Removes the copy left by the previous input, so the load afterwards only succeeds on what
    // this save wrote.
    std::remove(copy.c_str());
    config::TConfigTable again;
    if (!config::SaveConfigFile(copy, table) ||
        config::LoadConfigFile(copy, again, once) != config::TConfigLoadResult::Loaded)
      __builtin_trap();
  }
  return 0;
}

}  // namespace qvr::fuzz
