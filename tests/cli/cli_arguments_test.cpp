/*
 * Runs the command line tool with one argument list after another and checks its exit code, its
 * standard output and its standard error. The help tests look for pieces of text that must or must
 * not be there, the version and --wait tests look at how words are taken, and the last table holds
 * argument lists that must be refused. Two of the tests are parameterized: a struct holds one
 * case, and the table below the test supplies the cases.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/version.h"
#include "controller/virtual_scenarios.h"
#include "tests/cli/tool_process.h"
#include "tests/support/update_rig.h"

namespace halvex::testing {
namespace {

TEST(CliHelp, DocumentsEveryCommandOptionScenarioAndExitCode) {
  const ProcessResult help = RunTool({"--help"});
  ASSERT_EQ(help.exitCode, 0) << help.err;
  for (const char* word : {"list",
                           "info IMAGE",
                           "flash IMAGE",
                           "sample-image OUT.dat",
                           "--device",
                           "--wait",
                           "--log",
                           "--fast",
                           "--paced",
                           "--json",
                           "--size",
                           "--pid",
                           "station IMAGE",
                           "--all",
                           "--log-dir",
                           "--count",
                           "virtual:SCENARIO",
                           "socket:PATH",
                           "SOCK_SEQPACKET",
                           "Ctrl-C",
                           "SIGTERM",
                           "--version"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  // The scenarios come from the program's own list, so a new one has to appear in the help too.
  // The spaces around the name keep one name from passing for another: "  lost-ack " is not found
  // in an entry for lost-acks.
  for (const VirtualScenario& scenario : VirtualScenarios()) {
    EXPECT_NE(help.out.find("  " + scenario.name + " "), std::string::npos) << scenario.name;
    EXPECT_NE(help.out.find(scenario.description), std::string::npos) << scenario.name;
  }
  // A code counts only at the start of an indented line, so a digit elsewhere in the help does not
  // satisfy the check.
  for (int code = 0; code <= 6; ++code) {
    EXPECT_NE(help.out.find("\n  " + std::to_string(code) + "  "), std::string::npos) << code;
  }
}

// The first argument must be the command itself: the expected usage line, the printed case and the
// test's name are all made from it.
struct CommandHelp {
  std::vector<std::string> arguments;
  std::vector<std::string> holds;
  std::vector<std::string> lacks;  // what belongs to other commands

  // GoogleTest finds this by argument-dependent lookup and shows the command in a failure instead
  // of the raw bytes of the struct.
  friend void PrintTo(const CommandHelp& help, std::ostream* os) { *os << help.arguments[0]; }
};

class CliCommandHelp : public ::testing::TestWithParam<CommandHelp> {};

// A command's --help is its own: its usage and options, not the other commands'.
TEST_P(CliCommandHelp, ShowsOnlyTheCommandsOwnUsageAndOptions) {
  const ProcessResult help = RunTool(GetParam().arguments);
  ASSERT_EQ(help.exitCode, 0) << help.err;
  // Position 0, not merely found: the command's own usage has to open the output, with nothing
  // before it.
  EXPECT_EQ(help.out.find("Usage:\n  halvex-flash " + GetParam().arguments[0] + " "), 0u)
      << help.out;
  EXPECT_NE(help.out.find("Exit codes:"), std::string::npos) << help.out;
  for (const std::string& word : GetParam().holds) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word << "\n" << help.out;
  }
  for (const std::string& word : GetParam().lacks) {
    EXPECT_EQ(help.out.find(word), std::string::npos) << word << "\n" << help.out;
  }
  EXPECT_NE(help.out, RunTool({"--help"}).out);
}

// The other commands' usage lines and option entries, and the Ctrl-C paragraph, which only
// the commands that update need.
constexpr const char* kCtrlC = "Ctrl-C during the erase";
// A leading line break and two spaces match an option only where it has its own entry, so a
// mention in running text neither satisfies the first list nor breaks the second. "\n  --device"
// is thus absent from the help of 'info' even if a sentence there names the option.
INSTANTIATE_TEST_SUITE_P(
    Commands, CliCommandHelp,
    ::testing::Values(
        CommandHelp{{"list", "--help"},
                    {"\n  --device SPEC", "\n  --json", "Virtual scenarios"},
                    {"  halvex-flash flash", "\n  --size", "\n  --wait", "\n  --record", kCtrlC}},
        CommandHelp{{"info", "-h"},
                    {"\n  --json"},
                    {"  halvex-flash list", "\n  --device", "\n  --size", "Virtual scenarios"}},
        CommandHelp{{"flash", "a.dat", "--help"},
                    {"\n  --all", "\n  --wait", "\n  --record FILE", "\n  --paced", kCtrlC,
                     "Virtual scenarios"},
                    {"  halvex-flash station", "\n  --size", "\n  --count"}},
        CommandHelp{{"station", "--help"},
                    {"\n  --count", "\n  --log-dir", kCtrlC},
                    {"  halvex-flash flash", "\n  --record", "\n  --wait"}},
        CommandHelp{{"sample-image", "--help"},
                    {"\n  --size BYTES", "\n  --pid"},
                    {"\n  --device", "Virtual scenarios", "\n  --json", kCtrlC}},
        CommandHelp{{"explain", "--help"},
                    {"\n  --json"},
                    {"\n  --device", "\n  --size", kCtrlC, "  halvex-flash info"}}),
    [](const ::testing::TestParamInfo<CommandHelp>& info) {
      // Test names may not hold a hyphen, so sample-image becomes sampleimage. The names must also
      // differ from each other, so a second case for the same command would need another way of
      // naming.
      std::string name = info.param.arguments[0];
      std::erase(name, '-');
      return name;
    });

// One version for the whole build, with the controller ids the build looks for.
TEST(CliVersion, NamesTheProgramItsVersionAndTheController) {
  const ProcessResult run = RunTool({"--version"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "halvex-flash " HALVEX_VERSION " (controller " + ControllerUsbId() + ")\n");
  // --version is answered even after a command and a file name, with the same text.
  EXPECT_EQ(RunTool({"flash", "x.dat", "--version"}).out, run.out);
}

// "--wait 5" is "--wait=5"; a word after a bare --wait that is not a number stays a file name.
TEST(CliWait, TakesItsSecondsAfterASpace) {
  TempDir dir;
  const std::string missing = dir.Path("hidraw9");
  for (const std::vector<std::string>& wait :
       {std::vector<std::string>{"--wait", "1"}, std::vector<std::string>{"--wait=1"}}) {
    // Neither the image nor the device exists, so the run ends at the image without a controller.
    // Were the "1" of the spaced form not taken as seconds, it would count as a second file name
    // and the message would be "takes one file name, not 2".
    std::vector<std::string> arguments = {"flash", dir.Path("absent.dat"), "--device", missing};
    arguments.insert(arguments.end(), wait.begin(), wait.end());
    const ProcessResult run = RunTool(arguments);
    // The image is told first, so the wait was understood when the image is the problem.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("absent.dat cannot be opened"), std::string::npos) << run.err;
  }
  // The path follows --wait directly. Were it swallowed as the number of seconds, the message
  // would be about --wait or a lacking file name, not about opening absent.dat.
  const ProcessResult bare = RunTool({"flash", "--wait", dir.Path("absent.dat")});
  EXPECT_NE(bare.err.find("absent.dat cannot be opened"), std::string::npos) << bare.err;
}

// The problem is a piece of the expected message and also what a failing case prints as its name.
struct BadArguments {
  std::vector<std::string> arguments;
  std::string problem;

  friend void PrintTo(const BadArguments& bad, std::ostream* os) { *os << bad.problem; }
};

class CliBadArguments : public ::testing::TestWithParam<BadArguments> {};

// Nothing is run: the problem is named on standard error, with exit code 1.
TEST_P(CliBadArguments, AreRefusedWithTheProblemNamed) {
  const ProcessResult run = RunTool(GetParam().arguments);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(GetParam().problem), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
  // Standard output stays empty, so a script reading it never takes a refusal for a result.
  EXPECT_EQ(run.out, "");
}

// The cases have no name generator, so GoogleTest numbers them by position and a row put in the
// middle renumbers those after it. Several rows pin down an edge: a spaced "0" after --wait is a
// number out of range and not a file name, 0x1FFFFFFFF needs 33 bits and is refused rather than
// cut down, --fast and --paced clash in either order, and --device given twice counts as several
// controllers for --record and --wait. The row for an unknown scenario also fixes which two names
// begin the list.
INSTANTIATE_TEST_SUITE_P(
    Table, CliBadArguments,
    ::testing::Values(
        BadArguments{{}, "Name a command"},
        BadArguments{{"frobnicate"}, "Unknown command 'frobnicate'"},
        BadArguments{{"flash"}, "'flash' takes one file name, not 0"},
        BadArguments{{"flash", "a.dat", "b.dat"}, "'flash' takes one file name, not 2"},
        BadArguments{{"list", "a.dat"}, "'list' takes no file name, not 1"},
        BadArguments{{"info", "a.dat", "--device", "virtual"},
                     "--device does not belong to 'info'"},
        BadArguments{{"flash", "a.dat", "--wait=soon"}, "--wait takes a number from 1"},
        BadArguments{{"flash", "a.dat", "--wait=0"}, "--wait takes a number from 1"},
        BadArguments{{"flash", "a.dat", "--wait", "0"}, "--wait takes a number from 1"},
        BadArguments{{"flash", "a.dat", "--device"}, "--device needs a value"},
        BadArguments{{"flash", "a.dat", "--device", "virtual:haunted"},
                     "no virtual scenario 'haunted'; the scenarios are normal, silent"},
        BadArguments{{"flash", "a.dat", "--device", "socket:"}, "needs the path of the socket"},
        BadArguments{{"list", "--json=yes"}, "--json takes no value"},
        BadArguments{{"list", "--fast"}, "--fast does not belong to 'list'"},
        BadArguments{{"flash", "a.dat", "--paced=yes"}, "--paced takes no value"},
        BadArguments{{"flash", "a.dat", "--fast", "--paced"}, "--fast and --paced are two paces"},
        BadArguments{{"station", "a.dat", "--paced", "--fast"}, "--fast and --paced are two paces"},
        BadArguments{{"sample-image", "o.dat", "--size", "12k"}, "--size takes a number"},
        BadArguments{{"sample-image", "o.dat", "--pid", "0x1FFFFFFFF"}, "--pid takes a number"},
        BadArguments{{"flash", "a.dat", "--all", "--device", "virtual"}, "--all takes every"},
        BadArguments{{"flash", "a.dat", "--all", "--log", "1.txt"}, "--log names one file"},
        BadArguments{
            {"flash", "a.dat", "--device", "virtual", "--device", "virtual", "--record", "r.jsonl"},
            "--record records the update of one controller"},
        BadArguments{{"flash", "a.dat", "--all", "--record", "r.jsonl"},
                     "--record records the update of one controller"},
        BadArguments{{"flash", "a.dat", "--device", "virtual", "--device", "virtual", "--wait"},
                     "--wait waits for one controller"},
        BadArguments{{"flash", "a.dat", "--log-dir", "logs"}, "--log-dir is for several"},
        BadArguments{{"station", "a.dat", "--count", "0"}, "--count takes a number from 1"},
        BadArguments{{"station", "a.dat", "--wait"}, "--wait does not belong to 'station'"},
        BadArguments{{"station"}, "'station' takes one file name, not 0"},
        BadArguments{{"list", "--all"}, "--all does not belong to 'list'"}));

}  // namespace
}  // namespace halvex::testing
