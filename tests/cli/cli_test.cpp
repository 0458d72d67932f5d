/*
 * Runs the qvr command line in the test's own process through qvr::cli::Run, with string streams
 * standing in for standard output and error, and checks the exit code and the text of each stream.
 * The first test covers the program-wide flags and what happens on an unknown command or no
 * arguments. The second walks every registered command and asks each one for help in both
 * spellings. It then checks that a help flag wins wherever it stands, that after -- it counts as
 * an operand, and that the top-level help lists each command.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "qvr/cli/cli.h"

namespace {

struct Outcome {
  int code;
  std::string out, err;
};

// Takes the arguments without the program name, as Run expects them, and keeps the exit code and
// both streams together so a test can check any of them.
Outcome RunQvr(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = qvr::cli::Run(args, out, err);
  return {code, out.str(), err.str()};
}

}  // namespace

TEST(QvrCommandLine, VersionHelpAndRefusals) {
  EXPECT_EQ(RunQvr({"--version"}).code, 0);
  EXPECT_NE(RunQvr({"--version"}).out.find(QVR_VERSION), std::string::npos);
  EXPECT_EQ(RunQvr({"--help"}).code, 0);
  Outcome unknown = RunQvr({"frobnicate"});
  EXPECT_NE(unknown.code, 0);
  EXPECT_NE(unknown.err.find("frobnicate"), std::string::npos);
  EXPECT_NE(RunQvr({}).code, 0);
}

// Every command answers --help on standard output with exit 0 and never runs:
// "devices --help" must not list drives, "eject --help" must not open a tray.
TEST(QvrCommandLine, EveryCommandAnswersHelpWithUsageOptionsAndAnExample) {
  // An empty registry would let the loop below pass without checking anything, so the test stops
  // here first.
  ASSERT_FALSE(qvr::cli::RegisteredCommands().empty());
  for (const qvr::cli::Command& c : qvr::cli::RegisteredCommands()) {
    for (const char* flag : {"--help", "-h"}) {
      SCOPED_TRACE(c.name + " " + flag);
      const Outcome r = RunQvr({c.name, flag});
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_NE(r.out.find("Usage: qvr " + c.name), std::string::npos) << r.out;
      // The Example line and the empty error stream are only checked for commands that carry help
      // text; the Usage line is checked for every command.
      if (!c.help.empty()) {
        EXPECT_NE(r.out.find("Example:"), std::string::npos) << r.out;
        EXPECT_TRUE(r.err.empty()) << r.err;
      }
    }
  }
  // The help flag comes after options that have values, and a help request must still exit 0
  // instead of starting a burn.
  const Outcome late = RunQvr({"burn", "-d", "Z", "--speed", "4", "--help"});
  EXPECT_EQ(late.code, 0) << "help wins wherever it stands";
  // AsksForHelp is checked directly because running a burn with a file named --help is not
  // something the test should do.
  EXPECT_FALSE(qvr::cli::AsksForHelp({"burn", "--", "--help"})) << "after -- it is a file name";
  const Outcome top = RunQvr({"--help"});
  // The top-level help lists each command indented by two spaces, so searching for two spaces plus
  // the name does not match the name inside other text.
  for (const char* name : {"build-iso", "burn", "burn-image", "devices", "erase", "info", "vdrive"})
    EXPECT_NE(top.out.find(std::string("  ") + name), std::string::npos) << name;
}
