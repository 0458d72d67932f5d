#include <iostream>

#include "qvr/cli/cli.h"
#include "qvr/platform/program_folder.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Without a folder for its settings and work files qvr would write them
  // relative to wherever it was started; the reason has been printed.
  if (qvr::platform::ProgramFolder().empty()) {
    std::cerr << "qvr: no folder for settings and work files; set HOME to a folder of yours or TMPDIR to a "
                 "writable folder\n";
    return 1;
  }
  return qvr::cli::Run(args, std::cout, std::cerr);
}
