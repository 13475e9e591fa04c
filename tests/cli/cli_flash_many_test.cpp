#include <gtest/gtest.h>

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

}  // namespace
}  // namespace halvex::testing
