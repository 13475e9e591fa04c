#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/cli/flash_fixture.h"
#include "tests/cli/tool_process.h"

namespace halvex::testing {
namespace {

// The first JSON line that is about `device` and holds `piece`, or "" when none does.
std::string EventOf(const std::vector<std::string>& events, const std::string& device,
                    const std::string& piece) {
  for (const std::string& event : events) {
    if (event.find(R"("device":")" + device + '"') != std::string::npos &&
        event.find(piece) != std::string::npos) {
      return event;
    }
  }
  return {};
}

// Three controllers of different scenarios on one virtual bus, updated side by side: each
// leaves the log that it leaves when it is updated alone, and the run ends with the worst
// outcome (a block that differs from the image) while the others succeed or recover.
TEST_F(CliFlash, SeveralControllersEachWriteTheirSingleRunLog) {
  const std::vector<std::string> scenarios = {"normal", "lost-ack", "crc-mismatch"};
  std::map<std::string, std::vector<uint8_t>> single;
  for (const std::string& scenario : scenarios) {
    const std::string log = dir.Path(scenario + ".txt");
    const ProcessResult run =
        RunTool({"flash", imagePath, "--device", "virtual:" + scenario, "--log", log, "--json"});
    EXPECT_EQ(run.exitCode, scenario == "crc-mismatch" ? 4 : 0) << scenario << run.err;
    single[scenario] = ReadFileBytes(log);
  }

  const std::string logDir = dir.Path("logs");
  std::vector<std::string> arguments = {"flash", imagePath, "--log-dir", logDir, "--json"};
  for (const std::string& scenario : scenarios) {
    arguments.insert(arguments.end(), {"--device", "virtual:" + scenario});
  }
  const ProcessResult run = RunTool(arguments);
  EXPECT_EQ(run.exitCode, 4) << run.err;
  const std::vector<std::string> events = CanonicalJsonLines(run.out);
  ASSERT_FALSE(events.empty());

  for (size_t i = 0; i < scenarios.size(); ++i) {
    const std::string device = "virtual:controller-" + std::to_string(i + 1);
    const std::string log = logDir + "/virtual_controller-" + std::to_string(i + 1) + ".txt";
    EXPECT_EQ(ReadFileBytes(log), single[scenarios[i]]) << scenarios[i];
    EXPECT_NE(EventOf(events, device, R"("event":"start")"), "") << device;
    EXPECT_NE(EventOf(events, device, R"("phase":"verify")"), "") << device;
  }
  for (const std::string& event : events) {
    if (event.find(R"("event":"summary")") == std::string::npos) {
      EXPECT_NE(event.find(R"("device":"virtual:controller-)"), std::string::npos) << event;
    }
  }
  const std::string& summary = events.back();
  EXPECT_NE(summary.find(R"("event":"summary","exitCode":4,"failed":1,"updated":2)"),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find(R"("device":"virtual:controller-3","exitCode":4,)"), std::string::npos)
      << summary;
  EXPECT_NE(summary.find(R"("outcome":"verify-mismatch")"), std::string::npos) << summary;
}

// A controller of the wrong type, a silent one and a --device naming nothing are each refused
// on a line of their own; the healthy controller beside them is updated all the same.
TEST_F(CliFlash, RefusedControllersDoNotStopTheOthers) {
  const std::string logDir = dir.Path("logs");
  const ProcessResult run = RunTool({"flash", imagePath, "--log-dir", logDir, "--device",
                                     "virtual:wrong-type", "--device", "virtual", "--device",
                                     dir.Path("hidraw9"), "--device", "virtual:silent"});
  EXPECT_EQ(run.exitCode, 3) << run.err;
  EXPECT_NE(run.out.find("virtual:controller-2: Updated successful!"), std::string::npos)
      << run.out;
  EXPECT_NE(run.err.find("virtual:controller-1: The controller reports device type 0x2030"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("virtual:controller-3: The controller does not answer"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(dir.Path("hidraw9") + ": "), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("Summary: 1 of 4 controllers updated and verified; exit code 3"),
            std::string::npos)
      << run.out;
  EXPECT_FALSE(ReadFileBytes(logDir + "/virtual_controller-2.txt").empty());
  EXPECT_TRUE(ReadFileBytes(logDir + "/virtual_controller-1.txt").empty());
}

struct RunWithoutController {
  std::vector<std::string> arguments;  // IMAGE stands for the fixture's image
  int exitCode;
  std::string result;  // in the failure's event

  friend void PrintTo(const RunWithoutController& run, std::ostream* os) {
    for (const std::string& argument : run.arguments) *os << argument << " ";
  }
};

class CliRunWithoutController : public CliFlash,
                                public ::testing::WithParamInterface<RunWithoutController> {};

// A run of several updates that ends before any controller is taken (none in update mode on
// this machine, or an image missing) still ends its events with the summary; --all --wait
// waits for the first controller, as the advice to pass --wait says.
TEST_P(CliRunWithoutController, EndsItsEventsWithTheSummary) {
  const RunWithoutController& c = GetParam();
  std::vector<std::string> arguments;
  for (const std::string& argument : c.arguments) {
    arguments.push_back(argument == "IMAGE" ? imagePath : argument);
  }
  arguments.insert(arguments.end(), {"--log-dir", dir.Path("logs"), "--json"});
  const ProcessResult run = RunTool(arguments);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  const std::vector<std::string> events = CanonicalJsonLines(run.out);
  ASSERT_GE(events.size(), 2u) << run.out;
  EXPECT_NE(events[events.size() - 2].find(c.result), std::string::npos) << run.out;
  EXPECT_EQ(events.back(), R"({"controllers":[],"event":"summary","exitCode":)" +
                               std::to_string(c.exitCode) + R"(,"failed":0,"updated":0})")
      << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CliRunWithoutController,
    ::testing::Values(
        RunWithoutController{{"flash", "IMAGE", "--all"}, 2, "or pass --wait to wait for it."},
        RunWithoutController{{"flash", "IMAGE", "--all", "--wait=1"},
                             2,
                             "No controller in update mode appeared within 1 s"},
        RunWithoutController{{"flash", "missing.dat", "--all"}, 1, R"("outcome":"image-)"},
        RunWithoutController{{"station", "missing.dat"}, 1, R"("outcome":"image-)"}));

struct RepeatedRun {
  std::vector<std::string> arguments;   // after the image; --log-dir is added
  std::string firstLines;               // what the run says of its logs before any update
  std::vector<std::string> firstLogs;   // in the folder after one run
  std::vector<std::string> secondLogs;  // this run's own, in the folder after a second one

  friend void PrintTo(const RepeatedRun& run, std::ostream* os) { *os << run.arguments[0]; }
};

class CliRepeatedRun : public CliFlash, public ::testing::WithParamInterface<RepeatedRun> {};

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::u8string name = entry.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A second run into a folder that holds the logs of the first keeps them byte for byte, says
// so in its first lines, and writes its own beside them under names of their own.
TEST_P(CliRepeatedRun, KeepsTheLogsOfTheRunBefore) {
  const RepeatedRun& c = GetParam();
  const std::string logDir = dir.Path("logs");
  std::vector<std::string> arguments = {c.arguments[0], imagePath, "--log-dir", logDir};
  arguments.insert(arguments.end(), c.arguments.begin() + 1, c.arguments.end());

  const ProcessResult first = RunTool(arguments);
  EXPECT_EQ(first.exitCode, 0) << first.err;
  ASSERT_EQ(FilesIn(logDir), c.firstLogs);
  std::map<std::string, std::vector<uint8_t>> before;
  for (const std::string& name : c.firstLogs) before[name] = ReadFileBytes(logDir + "/" + name);

  const ProcessResult second = RunTool(arguments);
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_NE(second.out.find(c.firstLines), std::string::npos) << second.out;
  EXPECT_LT(second.out.find(c.firstLines), second.out.find("device type")) << second.out;
  std::vector<std::string> all = c.firstLogs;
  all.insert(all.end(), c.secondLogs.begin(), c.secondLogs.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(FilesIn(logDir), all);
  for (const auto& [name, bytes] : before) {
    EXPECT_EQ(ReadFileBytes(logDir + "/" + name), bytes) << name << " was replaced";
  }
  for (const std::string& name : c.secondLogs) {
    EXPECT_NE(second.out.find(logDir + "/" + name), std::string::npos) << name << second.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CliRepeatedRun,
    ::testing::Values(
        RepeatedRun{{"flash", "--device", "virtual", "--device", "virtual:lost-ack"},
                    "a log already there is kept, and this run's takes the next free name",
                    {"virtual_controller-1.txt", "virtual_controller-2.txt"},
                    {"virtual_controller-1-2.txt", "virtual_controller-2-2.txt"}},
        // The controller of another type is skipped and takes no number.
        RepeatedRun{
            {"station", "--device", "virtual:wrong-type", "--device", "virtual", "--count", "1"},
            "numbered from 2; the logs already there are kept",
            {"1-virtual_controller-2.txt"},
            {"2-virtual_controller-2.txt"}}));

}  // namespace
}  // namespace halvex::testing
