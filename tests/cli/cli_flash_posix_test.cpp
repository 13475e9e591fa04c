#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "controller/virtual_scenarios.h"
#include "protocol/command_frame.h"
#include "protocol/log_lines.h"
#include "tests/cli/flash_fixture.h"
#include "tests/cli/socket_controller.h"
#include "tests/cli/tool_process.h"

namespace halvex::testing {
namespace {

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
  ASSERT_TRUE(tool.WaitForOutput("Press Ctrl-C again to stop after the exchange under way"));
  tool.Signal(SIGINT);
  const ProcessResult run = tool.Finish();

  EXPECT_EQ(run.exitCode, 5) << run.err;
  // Once, as a statement of what the second press does: not the dialog's question.
  const std::string warning =
      "Stopping now leaves the controller without complete firmware. Press Ctrl-C again to stop "
      "after the exchange under way.\n";
  EXPECT_NE(run.err.find(warning), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(warning), run.err.rfind(warning)) << run.err;
  EXPECT_EQ(run.err.find("Stop the update now?"), std::string::npos) << run.err;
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
  ChildProcess tool(HALVEX_FLASH_PATH, arguments, kEnglish, {.terminal = true});
  const ProcessResult run = tool.Finish();
  EXPECT_EQ(run.exitCode, 4) << run.out;
  // The status line is redrawn in place: carriage return, erase to the end of the line.
  EXPECT_NE(run.out.find("\r\x1b[KWriting: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" KiB/s)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\r\x1b[KVerifying block 0 (blocks 0 to 2)"), std::string::npos)
      << run.out;
}

// Each redraw of the status line, as the terminal was sent it: the text after each
// carriage return and erase.
std::vector<std::string> StatusDraws(const std::string& output) {
  std::vector<std::string> draws;
  constexpr std::string_view kRedraw = "\r\x1b[K";
  for (size_t at = output.find(kRedraw); at != std::string::npos; at = output.find(kRedraw, at)) {
    at += kRedraw.size();
    draws.push_back(output.substr(at, output.find_first_of("\r\n", at) - at));
  }
  return draws;
}

// A status line as wide as the terminal or wider wraps, and every redraw then leaves a new
// copy on the screen.
TEST_F(CliFlash, StatusLineFitsANarrowTerminal) {
  ChildProcess tool(HALVEX_FLASH_PATH, Flash("virtual:crc-mismatch-head"), kEnglish,
                    {.terminal = true, .terminalColumns = 40});
  const ProcessResult run = tool.Finish();
  EXPECT_EQ(run.exitCode, 4) << run.out;
  const std::vector<std::string> draws = StatusDraws(run.out);
  EXPECT_TRUE(std::any_of(draws.begin(), draws.end(), [](const std::string& draw) {
    return draw.starts_with("Writing: ");
  })) << run.out;
  for (const std::string& draw : draws) EXPECT_LE(draw.size(), 39u) << draw;
}

// The verification ends with the head blocks 0 and 1, in quick succession: the last one
// verified stays on screen all the same, after block 0.
TEST_F(CliFlash, TerminalKeepsTheLastBlockVerified) {
  ChildProcess tool(HALVEX_FLASH_PATH, Flash("virtual"), kEnglish, {.terminal = true});
  const ProcessResult run = tool.Finish();
  EXPECT_EQ(run.exitCode, 0) << run.out;
  const std::vector<std::string> draws = StatusDraws(run.out);
  const auto block = [&](const std::string& text) {
    return std::find(draws.begin(), draws.end(), text) - draws.begin();
  };
  const auto last = block("Verifying block 1 (blocks 0 to 2)");
  EXPECT_LT(last, static_cast<ptrdiff_t>(draws.size())) << run.out;
  EXPECT_LT(block("Verifying block 0 (blocks 0 to 2)"), last) << run.out;
  EXPECT_LT(last, block("Closing the update")) << run.out;
}

struct EndRequest {
  const char* name;
  int signalNumber;
  bool json;

  friend void PrintTo(const EndRequest& request, std::ostream* os) { *os << request.name; }
};

class CliEndRequest : public CliFlash, public ::testing::WithParamInterface<EndRequest> {};

// SIGTERM and SIGHUP (the terminal closed) are the second Ctrl-C: no warning, the update
// stops after the current exchange, and the result is told, so the log and a script's JSON
// end as with Ctrl-C instead of being cut off mid-write.
TEST_P(CliEndRequest, StopsAfterTheCurrentExchangeWithTheResult) {
  const EndRequest& request = GetParam();
  ChildProcess tool(HALVEX_FLASH_PATH,
                    Flash("virtual:slow-erase", request.json ? std::vector<std::string>{"--json"}
                                                             : std::vector<std::string>{}),
                    kEnglish);
  ASSERT_TRUE(tool.WaitForOutput(request.json ? R"("phase":"erase")" : "Erasing unit 1 of 3"));
  tool.Signal(request.signalNumber);
  const ProcessResult run = tool.Finish();

  EXPECT_EQ(run.exitCode, 5) << run.err;
  if (request.json) {
    const std::vector<std::string> events = CanonicalJsonLines(run.out);
    ASSERT_FALSE(events.empty());
    EXPECT_FALSE(HasEvent(events, R"("name":"stop-warning")")) << run.out;
    EXPECT_TRUE(HasEvent(events, R"("message":"Asked to end. Stopping after the current )"
                                 R"(exchange.","name":"stopping")"))
        << run.out;
    EXPECT_NE(events.back().find(R"("event":"result","exitCode":5,)"), std::string::npos)
        << events.back();
    EXPECT_NE(events.back().find(R"("outcome":"stopped")"), std::string::npos) << events.back();
  } else {
    EXPECT_EQ(run.err.find("press Ctrl-C again"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Asked to end. Stopping after the current exchange.\nFirmware update "
                           "failure\nStopped at your request; the controller holds incomplete "
                           "firmware"),
              std::string::npos)
        << run.err;
  }
  const std::vector<std::u16string> lines = ReadLogLines(logPath);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), loglines::FlashInfo(kFileContent, 1));
}

INSTANTIATE_TEST_SUITE_P(Signals, CliEndRequest,
                         ::testing::Values(EndRequest{"SigtermText", SIGTERM, false},
                                           EndRequest{"SigtermJson", SIGTERM, true},
                                           EndRequest{"SighupJson", SIGHUP, true}),
                         [](const ::testing::TestParamInfo<EndRequest>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(CliFlash, SigtermWhileWaitingForTheControllerStopsAtOnce) {
  ChildProcess tool(HALVEX_FLASH_PATH, Flash("socket:" + dir.Path("c.sock"), {"--wait", "100"}),
                    kEnglish);
  ASSERT_TRUE(tool.WaitForOutput("Waiting up to 100 s for a controller in update mode"));
  tool.Signal(SIGTERM);
  const ProcessResult run = tool.Finish();
  EXPECT_EQ(run.exitCode, 5) << run.err;
  EXPECT_NE(run.err.find("Stopped before anything was sent to the controller."), std::string::npos)
      << run.err;
}

// A full disk during the update costs the log texts, not the update: the end says so, and
// the JSON result counts them. A file-size limit fails the log's writes as a full disk does.
TEST_F(CliFlash, LogThatLostTextsIsReportedAtTheEnd) {
  constexpr size_t kLogRoom = 4096;
  const ProcessResult text =
      ChildProcess(HALVEX_FLASH_PATH, Flash("virtual"), kEnglish, {.fileSizeLimit = kLogRoom})
          .Finish();
  EXPECT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.err.find("texts could not be written to the update log at " + logPath +
                          " (the disk may be full), so it is incomplete."),
            std::string::npos)
      << text.err;
  EXPECT_LE(ReadFileBytes(logPath).size(), kLogRoom);

  const ProcessResult json = ChildProcess(HALVEX_FLASH_PATH, Flash("virtual", {"--json"}), kEnglish,
                                          {.fileSizeLimit = kLogRoom})
                                 .Finish();
  EXPECT_EQ(json.exitCode, 0) << json.err;
  const std::vector<std::string> events = CanonicalJsonLines(json.out);
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(HasEvent(events, R"("name":"log-incomplete")")) << json.out;
  EXPECT_NE(events.back().find(R"("logWritesFailed":)"), std::string::npos) << events.back();
  EXPECT_NE(events.back().find(R"("outcome":"completed")"), std::string::npos) << events.back();
}

// A disk with room for the log's byte-order mark only: the launch cannot write the log's
// first line and ends there, and explain tells that, not that the image did not open.
TEST_F(CliFlash, ALogWithoutRoomForItsFirstLineIsExplainedAsSuch) {
  const ProcessResult run =
      ChildProcess(HALVEX_FLASH_PATH, Flash("virtual"), kEnglish, {.fileSizeLimit = 2}).Finish();
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("nothing was sent to the controller"), std::string::npos) << run.err;
  ASSERT_EQ(ReadFileBytes(logPath), (std::vector<uint8_t>{0xFF, 0xFE}));

  const ProcessResult text = RunTool({"explain", logPath});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("Ending: The log holds no line: its first text could not be written"),
            std::string::npos)
      << text.out;
  EXPECT_EQ(text.out.find("did not open"), std::string::npos) << text.out;
  const ProcessResult json = RunTool({"explain", logPath, "--json"});
  const std::vector<std::string> objects = CanonicalJsonLines(json.out);
  ASSERT_EQ(objects.size(), 1u) << json.out;
  EXPECT_NE(objects[0].find(R"("ending":"no-lines")"), std::string::npos) << objects[0];
}

}  // namespace
}  // namespace halvex::testing
