// qvr duration: the playing time of audio files, one line per file.

#include <cstdio>
#include <ostream>

#include "qvr/audio/decoder/audio_file_decoder.h"
#include "qvr/cli/cli.h"

namespace qvr::cli {

namespace {

constexpr const char* kUsage =
    "Usage: qvr duration FILE...\n"
    "  Prints for every file its playing time in seconds with three decimals, a tab and the\n"
    "  path; -1 when the file is not audio or its length cannot be measured (exit status 1).\n"
    "  A file too small for the length its header states (cut short, or a damaged header) is\n"
    "  measured by what it really holds.\n"
    "Example: qvr duration *.flac\n";

// Returns 2 and prints usage to stderr when no files are given, and 0 for help. Otherwise it
// returns 1 if any file failed to measure, else 0.
int RunDuration(CommandContext& ctx) {
  if (ctx.args.empty()) {
    ctx.err << kUsage;
    return 2;
  }
  // Help is recognised only as the first argument, so a later "-h" is measured as a file path.
  if (ctx.args[0] == "--help" || ctx.args[0] == "-h") {
    ctx.out << kUsage;
    return 0;
  }
  int status = 0;
  for (const std::string& file : ctx.args) {
    // Any negative result counts as failure and is printed as "-1" whatever its value.
    const double seconds = audio::decoder::GetAudioDuration(file);
    char text[32];
    if (seconds < 0) {
      std::snprintf(text, sizeof text, "-1");
      status = 1;
    } else {
      std::snprintf(text, sizeof text, "%.3f", seconds);
    }
    // The tab puts the path, which may contain spaces, in one trailing field after the time.
    ctx.out << text << '\t' << file << '\n';
  }
  return status;
}

const Registrar kDuration{{"duration", "print the playing time of audio files", RunDuration}};

}  // namespace

}  // namespace qvr::cli
