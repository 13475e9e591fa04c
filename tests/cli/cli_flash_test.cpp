#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controller/virtual_scenarios.h"
#include "protocol/command_frame.h"
#include "protocol/log_lines.h"
#include "tests/cli/image_files.h"
#include "tests/cli/socket_controller.h"
#include "tests/cli/tool_process.h"
#include "tests/support/update_rig.h"

namespace halvex::testing {
namespace {

// A 12 KiB update area on the virtual controller, whose area starts at body offset 0x2000.
constexpr uint32_t kFileContent = 0x5000;
constexpr uint32_t kUpdateStart = 0x2000;

class CliFlash : public ::testing::Test {
 protected:
  std::vector<std::string> Flash(const std::string& device) const {
    return {"flash", imagePath, "--device", device, "--log", logPath};
  }

  TempDir dir;
  const std::vector<uint8_t> image = SampleBytes(kFileContent);
  const std::string imagePath = WriteBytes(dir.Path("image.dat"), image);
  const std::string logPath = dir.Path("1.txt");
};

TEST_F(CliFlash, WritesAControllerPlayedOverASocket) {
  const std::string socketPath = dir.Path("c.sock");
  auto controller = std::make_shared<VirtualController>();
  SocketController played(socketPath, controller);

  const ProcessResult run = RunTool(Flash("socket:" + socketPath));
  played.Stop();

  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("Halvex Update v2.16\nUpdated successful!\n"), std::string::npos)
      << run.out;
  // Plain lines when the output is not a terminal.
  EXPECT_EQ(run.out.find('\r'), std::string::npos);
  EXPECT_NE(run.out.find("Writing: 12288 of 12288 bytes (100%"), std::string::npos) << run.out;

  const std::vector<uint8_t> area = UpdateArea(image, kUpdateStart, kFileContent);
  ASSERT_GE(controller->Flash().size(), area.size());
  EXPECT_TRUE(std::equal(area.begin(), area.end(), controller->Flash().begin()));
  EXPECT_TRUE(controller->EndUpdateReceived());
  // Found and probed as the dialog does, over one connection.
  EXPECT_EQ(controller->CountReceived(CMD_QUERY_TYPE), 10u);
  EXPECT_EQ(played.Connections(), 1);
  EXPECT_EQ(ReadLogLines(logPath).back(), loglines::kWriteSuccess);
}

// Also the language rule: with a Chinese UI the success message is the Chinese one.
TEST_F(CliFlash, JsonGivesOneParsableObjectPerEvent) {
  std::vector<std::string> arguments = Flash("virtual");
  arguments.push_back("--json");
  const ProcessResult run = RunTool(arguments, {"LC_ALL=zh_CN.UTF-8"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");

  const std::vector<std::string> events = CanonicalJsonLines(run.out);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), R"({"device":"virtual:controller","deviceType":8222,"event":"start",)"
                            R"("fileContent":20480,"image":")" +
                                imagePath + R"(","log":")" + logPath + R"(","pace":"fast"})");
  const auto has = [&](const std::string& piece) {
    return std::any_of(events.begin(), events.end(), [&](const std::string& event) {
      return event.find(piece) != std::string::npos;
    });
  };
  EXPECT_TRUE(has(R"("count":3,"event":"phase","index":2,"phase":"erase")"));
  EXPECT_TRUE(has(R"("count":12288,"event":"phase","index":12288,"percent":100,"phase":"write")"));
  EXPECT_TRUE(has(R"("count":3,"event":"phase","index":2,"phase":"verify")"));
  EXPECT_TRUE(has(R"({"event":"phase","phase":"save-head"})"));
  EXPECT_TRUE(has(R"({"event":"phase","phase":"closing"})"));
  EXPECT_TRUE(has(R"({"event":"success","message":"更新成功!","title":"Halvex Update v2.16"})"));
  EXPECT_EQ(events.back(), R"({"event":"result","exitCode":0,"outcome":"completed"})");
}

// Chunk 50's acknowledgement comes 300 ms late, in the second read of its frame, in either pace.
TEST_F(CliFlash, FastAndPacedWriteTheSameLog) {
  const struct {
    std::vector<std::string> paceOptions;
    std::string pace;
  } cases[] = {{{}, "fast"}, {{"--fast"}, "fast"}, {{"--paced"}, "paced"}};
  std::vector<std::vector<uint8_t>> logs;
  for (const auto& c : cases) {
    const std::string caseLog = dir.Path(c.pace + std::to_string(logs.size()) + ".txt");
    std::vector<std::string> arguments = {"flash", imagePath, "--device", "virtual:late-answers",
                                          "--log", caseLog,   "--json"};
    arguments.insert(arguments.end(), c.paceOptions.begin(), c.paceOptions.end());
    const ProcessResult run = RunTool(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> events = CanonicalJsonLines(run.out);
    ASSERT_FALSE(events.empty());
    EXPECT_NE(events.front().find(R"("pace":")" + c.pace + R"("})"), std::string::npos)
        << events.front();
    logs.push_back(ReadFileBytes(caseLog));
  }
  EXPECT_EQ(logs[0], logs[2]) << "fast and paced logs differ";
  EXPECT_EQ(logs[1], logs[2]) << "fast and paced logs differ";
}

TEST_F(CliFlash, JsonEndsAFailureWithItsResult) {
  std::vector<std::string> arguments = Flash("virtual:crc-mismatch");
  arguments.push_back("--json");
  const ProcessResult run = RunTool(arguments);
  EXPECT_EQ(run.exitCode, 4);
  const std::vector<std::string> events = CanonicalJsonLines(run.out);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(),
            R"({"event":"result","exitCode":4,"message":"The controller's flash block 2 differs )"
            R"(from the image, so its firmware is damaged: check the cable, unplug the )"
            R"(controller, hold LB + RB while plugging it in again (the power light blinks), and )"
            R"(flash again.","outcome":"verify-mismatch","title":"Firmware update failure"})");
}

TEST_F(CliFlash, FailureTitleFollowsTheUiLanguage) {
  const ProcessResult run = RunTool(Flash("virtual:no-flash-info"), {"LC_ALL=zh_CN.UTF-8"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_NE(run.err.find("固件更新失败,请将手柄工作在 BOOT 模式\n手柄没有回应读取闪存布局的请求"),
            std::string::npos)
      << run.err;
}

TEST_F(CliFlash, WaitFindsAControllerThatAppearsLater) {
  const std::string socketPath = dir.Path("c.sock");
  std::vector<std::string> arguments = Flash("socket:" + socketPath);
  arguments.push_back("--wait=100");
  ChildProcess tool(HALVEX_FLASH_PATH, arguments, kEnglish);
  ASSERT_TRUE(tool.WaitForOutput("Waiting up to 100 s for a controller in update mode"));

  // A controller that fails early, so that finding it is all this run shows.
  SocketController played(socketPath, MakeVirtualController(*FindVirtualScenario("no-flash-info")));
  const ProcessResult run = tool.Finish();
  EXPECT_EQ(run.exitCode, 3) << run.err;
  EXPECT_NE(run.err.find("did not answer the request for its flash layout"), std::string::npos)
      << run.err;
}

TEST_F(CliFlash, FirstCtrlCDuringEraseWarnsAndTheSecondStopsWithTheLogComplete) {
  ChildProcess tool(HALVEX_FLASH_PATH, Flash("virtual:slow-erase"), kEnglish);
  ASSERT_TRUE(tool.WaitForOutput("Erasing unit 1 of 3"));
  tool.Signal(SIGINT);
  ASSERT_TRUE(tool.WaitForOutput("press Ctrl-C again to stop anyway"));
  tool.Signal(SIGINT);
  const ProcessResult run = tool.Finish();

  EXPECT_EQ(run.exitCode, 5) << run.err;
  EXPECT_NE(run.err.find("The new firmware is updating,and it is turned off\nStopping now leaves "
                         "the controller without complete firmware"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("Stopped at your request; the controller holds incomplete firmware"),
            std::string::npos)
      << run.err;
  // Stopped after an erase unit, before any image data went out.
  EXPECT_EQ(run.out.find("Writing:"), std::string::npos) << run.out;
  const std::vector<std::u16string> lines = ReadLogLines(logPath);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), loglines::FlashInfo(kFileContent, 1));
}

// Paced, so that the transfer lasts long enough for a rate: the virtual controller answers at
// once, and a fast transfer of 12 KiB is over before a rate settles.
TEST_F(CliFlash, TerminalShowsALiveStatusLineWithTheRate) {
  std::vector<std::string> arguments = Flash("virtual:crc-mismatch-head");
  arguments.push_back("--paced");
  ChildProcess tool(HALVEX_FLASH_PATH, arguments, kEnglish, /*terminal=*/true);
  const ProcessResult run = tool.Finish();
  EXPECT_EQ(run.exitCode, 4) << run.out;
  // The status line is redrawn in place: carriage return, erase to the end of the line.
  EXPECT_NE(run.out.find("\r\x1b[KWriting: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" KiB/s)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\r\x1b[KVerifying block 0 (blocks 0 to 2)"), std::string::npos)
      << run.out;
}

}  // namespace
}  // namespace halvex::testing
