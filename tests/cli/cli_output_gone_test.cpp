#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/flash_fixture.h"
#include "tests/cli/tool_process.h"

namespace halvex::testing {
namespace {

struct OutputGone {
  const char* name;
  bool json;
  int controllers;

  friend void PrintTo(const OutputGone& gone, std::ostream* os) { *os << gone.name; }
};

class CliOutputGone : public CliFlash, public ::testing::WithParamInterface<OutputGone> {};

// A reader of standard output that goes away after the first line (`| head -n 1`, a `tee` that
// died) does not cut the update short: the erase, which lasts seconds, begins after that line,
// and every later line is written into a pipe that nobody reads any more. The update ends as
// it ends undisturbed: the same exit code and, for each controller, the same log.
TEST_P(CliOutputGone, UpdateEndsAsItWouldHaveEnded) {
  const OutputGone& gone = GetParam();
  const std::string referenceLog = dir.Path("reference.txt");
  const ProcessResult reference =
      RunTool({"flash", imagePath, "--device", "virtual:slow-erase", "--log", referenceLog});
  ASSERT_EQ(reference.exitCode, 0) << reference.err;

  std::vector<std::string> arguments = {"flash", imagePath};
  for (int i = 0; i < gone.controllers; ++i) {
    arguments.insert(arguments.end(), {"--device", "virtual:slow-erase"});
  }
  const std::string logDir = dir.Path("logs");
  std::vector<std::string> logs;
  if (gone.controllers == 1) {
    arguments.insert(arguments.end(), {"--log", logPath});
    logs.push_back(logPath);
  } else {
    arguments.insert(arguments.end(), {"--log-dir", logDir});
    for (int i = 1; i <= gone.controllers; ++i) {
      logs.push_back(logDir + "/virtual_controller-" + std::to_string(i) + ".txt");
    }
  }
  if (gone.json) arguments.push_back("--json");

  const ProcessResult run =
      ChildProcess(HALVEX_FLASH_PATH, arguments, kEnglish, {.closeOutputAfterFirstLine = true})
          .Finish();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Reading stopped during the erase: the transfer and the end went into the closed pipe.
  ASSERT_NE(run.out.find('\n'), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find(gone.json ? R"("phase":"write")" : "Writing:"), std::string::npos)
      << run.out;
  for (const std::string& log : logs)
    EXPECT_EQ(ReadFileBytes(log), ReadFileBytes(referenceLog)) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CliOutputGone,
    ::testing::Values(OutputGone{"OneText", false, 1}, OutputGone{"OneJson", true, 1},
                      OutputGone{"SeveralText", false, 2}, OutputGone{"SeveralJson", true, 2}),
    [](const ::testing::TestParamInfo<OutputGone>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace halvex::testing
