#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller/virtual_scenarios.h"
#include "tests/cli/tool_process.h"

namespace halvex::testing {
namespace {

TEST(CliHelp, DocumentsEveryCommandOptionScenarioAndExitCode) {
  const ProcessResult help = RunTool({"--help"});
  ASSERT_EQ(help.exitCode, 0) << help.err;
  for (const char* word : {"list", "info IMAGE", "flash IMAGE", "sample-image OUT.dat", "--device",
                           "--wait", "--log", "--fast", "--paced", "--json", "--size", "--pid",
                           "virtual:SCENARIO", "socket:PATH", "SOCK_SEQPACKET", "Ctrl-C"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  for (const VirtualScenario& scenario : VirtualScenarios()) {
    EXPECT_NE(help.out.find("  " + scenario.name + " "), std::string::npos) << scenario.name;
    EXPECT_NE(help.out.find(scenario.description), std::string::npos) << scenario.name;
  }
  for (int code = 0; code <= 5; ++code) {
    EXPECT_NE(help.out.find("\n  " + std::to_string(code) + "  "), std::string::npos) << code;
  }
}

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
  EXPECT_EQ(run.out, "");
}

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
        BadArguments{{"flash", "a.dat", "--device"}, "--device needs a value"},
        BadArguments{{"flash", "a.dat", "--device", "virtual:haunted"},
                     "no virtual scenario 'haunted'; the scenarios are normal, silent"},
        BadArguments{{"flash", "a.dat", "--device", "socket:"}, "needs the path of the socket"},
        BadArguments{{"list", "--json=yes"}, "--json takes no value"},
        BadArguments{{"list", "--fast"}, "--fast does not belong to 'list'"},
        BadArguments{{"flash", "a.dat", "--paced=yes"}, "--paced takes no value"},
        BadArguments{{"sample-image", "o.dat", "--size", "12k"}, "--size takes a number"},
        BadArguments{{"sample-image", "o.dat", "--pid", "0x1FFFFFFFF"}, "--pid takes a number"}));

}  // namespace
}  // namespace halvex::testing
