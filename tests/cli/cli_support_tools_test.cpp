#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/flash_fixture.h"
#include "tests/cli/tool_process.h"

namespace halvex::testing {
namespace {

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::trunc);
  for (const std::string& line : lines) out << line << '\n';
}

// The program as an owner runs it and as support replays it: the same log, the same ending.
TEST_F(CliFlash, ARecordedUpdateReplaysToTheSameLogAndExitCode) {
  const std::string recording = dir.Path("update.jsonl");
  const ProcessResult recorded =
      RunTool(Flash("virtual:crc-mismatch", {"--record", recording, "--paced"}));
  EXPECT_EQ(recorded.exitCode, 4) << recorded.err;
  const std::vector<std::string> lines = Lines(recording);
  ASSERT_GT(lines.size(), 2u);
  EXPECT_EQ(lines.front().find(
                R"({"format":"halvex-update-recording","version":1,"program":"halvex-flash )"),
            0u)
      << lines.front();
  EXPECT_NE(lines.front().find(R"("pace":"paced","imageSha256":")"), std::string::npos);

  const std::string replayedLog = dir.Path("replayed.txt");
  const ProcessResult replayed = RunTool(
      {"flash", imagePath, "--device", "replay:" + recording, "--log", replayedLog, "--paced"});
  EXPECT_EQ(replayed.exitCode, 4) << replayed.err;
  EXPECT_EQ(ReadFileBytes(replayedLog), ReadFileBytes(logPath));
}

TEST_F(CliFlash, AReplayThatDiffersSaysWhereAndEndsWithExitCode1) {
  const std::string recording = dir.Path("update.jsonl");
  ASSERT_EQ(RunTool(Flash("virtual:crc-mismatch", {"--record", recording})).exitCode, 4);
  std::vector<std::string> lines = Lines(recording);
  // The first erase request; its byte 20 is 0 on the wire.
  size_t writes = 0;
  size_t erase = 0;
  for (std::string& line : lines) {
    if (line.find(R"("op":"write")") == std::string::npos) continue;
    ++writes;
    const size_t report = line.find(R"("report":")") + 10;
    if (erase != 0 || line.compare(report, 6, "000504") != 0) continue;
    erase = writes;
    ASSERT_EQ(line[report + 2 * 20 + 1], '0') << line;
    line[report + 2 * 20 + 1] = '1';
  }
  ASSERT_NE(erase, 0u);
  WriteLines(recording, lines);

  const ProcessResult replayed =
      RunTool({"flash", imagePath, "--device", "replay:" + recording, "--log", logPath});
  EXPECT_EQ(replayed.exitCode, 1);
  EXPECT_NE(replayed.err.find(
                "The replay differs from the recording: at exchange " + std::to_string(erase) +
                " the program sent 00 05 04 00 00 00 00 00 ff ff 00 10 00 00 00 00 00 00 00 00 "
                "00 "),
            std::string::npos)
      << replayed.err;
  EXPECT_NE(replayed.err.find(", where the recording holds 00 05 04 00 00 00 00 00 ff ff 00 10 00 "
                              "00 00 00 00 00 00 00 01 "),
            std::string::npos)
      << replayed.err;
  EXPECT_NE(replayed.err.find("; they differ first at byte 20."), std::string::npos)
      << replayed.err;
}

TEST_F(CliFlash, RecordingAndReplayRefuseFilesTheyCannotUse) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {Flash("virtual", {"--record", dir.Path("missing/update.jsonl")}),
       "The recording " + dir.Path("missing/update.jsonl") + " cannot be created: "},
      {{"flash", imagePath, "--device", "replay:" + logPath},
       "--device replay: needs a recording made with --record; the file " + logPath +
           " cannot be read (see halvex-flash --help)."},
      {{"flash", imagePath, "--device", "replay:" + imagePath},
       "--device replay: needs a recording made with --record; the file " + imagePath +
           " is not a recording of an update (see halvex-flash --help)."},
      {{"flash", imagePath, "--device", "replay:"},
       "--device replay: needs a recording made with --record; name its path (see "
       "halvex-flash --help)."},
  };
  for (const auto& c : cases) {
    const ProcessResult run = RunTool(c.arguments);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

TEST_F(CliFlash, ExplainTellsTheLogAndRefusesWhatIsNone) {
  ASSERT_EQ(RunTool(Flash("virtual:lost-ack")).exitCode, 0);
  const ProcessResult text = RunTool({"explain", logPath});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("Resent: 1 chunk, at offset 0x11f8 (4×)."), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("Ending: The image was written and every chunk acknowledged"),
            std::string::npos)
      << text.out;

  const ProcessResult json = RunTool({"explain", logPath, "--json"});
  EXPECT_EQ(json.exitCode, 0) << json.err;
  const std::vector<std::string> objects = CanonicalJsonLines(json.out);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_NE(objects[0].find(R"("resent":[{"offset":4600,"times":4}],"resentChunks":1)"),
            std::string::npos)
      << objects[0];
  EXPECT_NE(objects[0].find(R"("ending":"written")"), std::string::npos) << objects[0];

  const ProcessResult notALog = RunTool({"explain", imagePath});
  EXPECT_EQ(notALog.exitCode, 1);
  EXPECT_EQ(notALog.err, imagePath +
                             " is not an update log: it does not begin with FF FE, the "
                             "mark of the UTF-16 text that update logs are.\n");
}

}  // namespace
}  // namespace halvex::testing
