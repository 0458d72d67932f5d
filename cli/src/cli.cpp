/*
 * Keeps the registry that the static Registrars fill and sends a command line to one command. Run
 * handles --version and --help itself. Otherwise it runs the first registered command whose name
 * equals the first word, passing it the remaining words, or prints that command's help text
 * instead when asked.
 */
#include "qvr/cli/cli.h"

#include <algorithm>
#include <ostream>

namespace qvr::cli {

namespace {

// A function-local static is built on first use, so Registrars in other files that run during
// static initialisation find it ready, whatever the order of initialisation.
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

void PrintUsage(std::ostream& out) {
  out << "Usage: qvr COMMAND [OPTIONS]\n\nCommands:\n";
  std::vector<Command> commands = RegisteredCommands();
  std::sort(commands.begin(), commands.end(),
            [](const Command& a, const Command& b) { return a.name < b.name; });
  for (const Command& c : commands) {
    out << "  " << c.name;
    // Pads names to 14 columns so the summaries line up; a longer name gets just one space.
    for (std::size_t i = c.name.size(); i < 14; ++i) out << ' ';
    out << ' ' << c.summary << "\n";
  }
  out << "  --version      print the version and exit\n"
         "  --help         print this help and exit\n"
         "\nqvr COMMAND --help shows a command's options and an example; docs/qvr.md is the guide.\n";
}

}  // namespace

bool AsksForHelp(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--") return false;
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

void RegisterCommand(Command command) { Registry().push_back(std::move(command)); }

const std::vector<Command>& RegisteredCommands() { return Registry(); }

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    PrintUsage(err);
    return 2;
  }
  const std::string& word = args[0];
  if (word == "--version" || word == "version") {
    out << "qvr " << QVR_VERSION << "\n";
    return 0;
  }
  if (word == "--help" || word == "-h" || word == "help") {
    PrintUsage(out);
    return 0;
  }
  // The first registered command with a matching name wins.
  for (const Command& c : Registry()) {
    if (c.name == word) {
      CommandContext context{std::vector<std::string>(args.begin() + 1, args.end()), out, err};
      // Help never runs the command, whatever else the line holds.
      if (!c.help.empty() && AsksForHelp(context.args)) {
        out << c.help;
        return 0;
      }
      return c.run(context);
    }
  }
  // An unknown word, like an empty line, ends with status 2.
  err << "qvr: unknown command \"" << word << "\" (try qvr --help)\n";
  return 2;
}

}  // namespace qvr::cli
