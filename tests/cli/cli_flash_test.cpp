/*
 * Runs the command-line tool as a child process against simulated controllers and checks what its
 * flash command reports. Each test builds an argument list, with the fixture's Flash() or by hand
 * around imagePath and logPath, hands it to RunTool() and judges the ended process by exit code,
 * standard output, standard error and log. The part after "virtual:" picks how the simulated
 * controller behaves. JSON output passes through CanonicalJsonLines() before it is compared, so
 * the expected strings hold their keys in alphabetical order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/cli/flash_fixture.h"
#include "tests/cli/tool_process.h"

namespace halvex::testing {
namespace {

// A path as a JSON string holds it: Windows' backslashes escaped.
std::string InJson(std::string path) {
  // The search resumes behind the inserted backslash and the one it escapes; from at + 1 it would
  // find the same backslash again and never end. In C:\a the hit is at 2, the path becomes C:\\a
  // and the search goes on at 4. Quotes and control characters stay as they are, so the path must
  // hold none.
  for (size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 2)) {
    path.insert(at, 1, '\\');
  }
  return path;
}

// Also the language rule: with a Chinese UI the success message is the Chinese one.
TEST_F(CliFlash, JsonGivesOneParsableObjectPerEvent) {
  std::vector<std::string> arguments = Flash("virtual");
  arguments.push_back("--json");
  const ProcessResult run = RunTool(arguments, kChinese);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");

  const std::vector<std::string> events = CanonicalJsonLines(run.out);
  // front() and back() need a filled vector, so too few events must end the test here.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), R"({"device":"virtual:controller","deviceType":8222,"event":"start",)"
                            R"("fileContent":20480,"image":")" +
                                InJson(imagePath) + R"(","log":")" + InJson(logPath) +
                                R"(","pace":"fast"})");
  // The pieces are looked for among all the events, so only the first and the last event are tied
  // to a place.
  const auto has = [&](const std::string& piece) { return HasEvent(events, piece); };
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
    // Two cases share the pace "fast", so the count of logs so far keeps the names apart:
    // fast0.txt, fast1.txt, paced2.txt.
    const std::string caseLog = dir.Path(c.pace + std::to_string(logs.size()) + ".txt");
    std::vector<std::string> arguments = {"flash", imagePath, "--device", "virtual:late-answers",
                                          "--log", caseLog,   "--json"};
    arguments.insert(arguments.end(), c.paceOptions.begin(), c.paceOptions.end());
    const ProcessResult run = RunTool(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> events = CanonicalJsonLines(run.out);
    ASSERT_FALSE(events.empty());
    // The pace is the last key of the start event, which is why the piece can end with the closing
    // brace.
    EXPECT_NE(events.front().find(R"("pace":")" + c.pace + R"("})"), std::string::npos)
        << events.front();
    logs.push_back(ReadFileBytes(caseLog));
  }
  // The ASSERT in the loop leaves the whole test, so all three logs exist here.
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
  // On failure the result event itself carries the message and the title, which a successful
  // update gives in a success event before its result. The exit code stands both here and in the
  // process's own status.
  EXPECT_EQ(events.back(),
            R"({"event":"result","exitCode":4,"message":"The controller's flash block 2 differs )"
            R"(from the image, so its firmware is damaged: unplug the controller, hold LB + RB )"
            R"(while plugging it in again (the power light blinks), and flash again. Should )"
            R"(block 2 differ again, the fault lies in the controller's flash, not in the )"
            R"(cable.","outcome":"verify-mismatch","title":"Firmware update failure"})");
}

TEST_F(CliFlash, FailureTitleFollowsTheUiLanguage) {
  const ProcessResult run = RunTool(Flash("virtual:no-flash-info"), kChinese);
  EXPECT_EQ(run.exitCode, 3);
  // Title and reason are searched as one string, so the reason must follow on the very next line.
  EXPECT_NE(run.err.find("固件更新失败,请将手柄工作在 BOOT 模式\n手柄没有回应读取闪存布局的请求"),
            std::string::npos)
      << run.err;
}

// Exit 0 means that every block was compared: a controller that never answered the save-head
// request leaves blocks 0 and 1 unchecked, which a script must be able to tell.
TEST_F(CliFlash, HeadNeverComparedIsNotASuccess) {
  const ProcessResult text = RunTool(Flash("virtual:no-save-head"));
  EXPECT_EQ(text.exitCode, 6) << text.err;
  EXPECT_EQ(text.out.find("Updated successful!"), std::string::npos) << text.out;
  EXPECT_NE(text.err.find("Firmware update failure\nThe image was written and every block from 2 "
                          "on matches it, but the controller did not answer the request to save "
                          "the image head, so blocks 0 and 1 were not checked"),
            std::string::npos)
      << text.err;

  // The same ending in JSON: the exit code must not depend on the output format, and no success
  // event may precede the result.
  const ProcessResult json = RunTool(Flash("virtual:no-save-head", {"--json"}));
  EXPECT_EQ(json.exitCode, 6) << json.err;
  const std::vector<std::string> events = CanonicalJsonLines(json.out);
  ASSERT_FALSE(events.empty());
  EXPECT_FALSE(HasEvent(events, R"("event":"success")")) << json.out;
  EXPECT_NE(events.back().find(R"("event":"result","exitCode":6,)"), std::string::npos)
      << events.back();
  EXPECT_NE(events.back().find(R"("outcome":"head-unverified")"), std::string::npos)
      << events.back();
}

struct StallCase {
  std::vector<std::string> arguments;  // after the image; LOG and DIR stand for the scratch ones
  std::string prefix;                  // what each line of the update begins with

  // GoogleTest prints the parameter through this function. An empty prefix marks the run with one
  // controller, whose lines carry no device name.
  friend void PrintTo(const StallCase& c, std::ostream* os) {
    *os << (c.prefix.empty() ? "one" : "several");
  }
};

// CliFlash is already a complete fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class CliStall : public CliFlash, public ::testing::WithParamInterface<StallCase> {};

// A chunk whose acknowledgement is lost four times is sent again four times: each time the
// output says what the update waits for, the chunk's offset and the try, in order.
TEST_P(CliStall, SaysWhatTheUpdateWaitsFor) {
  const StallCase& c = GetParam();
  std::vector<std::string> arguments = {"flash", imagePath};
  // The parameters are made before any fixture exists, so the scratch paths can only be filled in
  // here.
  for (const std::string& argument : c.arguments) {
    arguments.push_back(argument == "LOG"   ? logPath
                        : argument == "DIR" ? dir.Path("logs")
                                            : argument);
  }
  const ProcessResult run = RunTool(arguments);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  size_t at = 0;
  // The first sending counts as try 1, so four resends are tries 2 to 5. Each search starts at the
  // previous hit, which makes a line that comes too early count as missing.
  for (int attempt = 2; attempt <= 5; ++attempt) {
    const std::string line = c.prefix +
                             "Waiting for the controller: resending the chunk at 0x11f8, try " +
                             std::to_string(attempt) + "\n";
    at = run.out.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << run.out;
  }
  EXPECT_EQ(run.out.find("try 6"), std::string::npos) << run.out;
}

// With two controllers the lines name the one they are about. Only the first loses
// acknowledgements, so the prefix is that of virtual:controller-1.
INSTANTIATE_TEST_SUITE_P(
    Views, CliStall,
    ::testing::Values(StallCase{{"--device", "virtual:lost-ack", "--log", "LOG"}, ""},
                      StallCase{{"--device", "virtual:lost-ack", "--device", "virtual", "--log-dir",
                                 "DIR"},
                                "virtual:controller-1: "}));

}  // namespace
}  // namespace halvex::testing
