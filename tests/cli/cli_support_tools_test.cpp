/*
 * Checks what the tool offers for looking into an update afterwards: recording it with --record,
 * replaying the recording as a device, and explaining a log. Most tests first run flash on a
 * simulated controller to get a real recording or log, then feed that file, whole or altered, to a
 * second run. Lines() and WriteLines() let a test change single entries of a recording, which is a
 * text file with a header line followed by one JSON object per line. Within a test the order of
 * runs matters, since later ones read the files that earlier ones left in the fixture's scratch
 * folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/flash_fixture.h"
#include "tests/cli/tool_process.h"

namespace halvex::testing {
namespace {

// Returns the lines without their line ends. A file that cannot be opened gives an empty vector,
// so callers check the size before they use front().
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Replaces the file and ends every line, the last one too, so that a rewritten recording does not
// look cut short. The stream closes on return, before the tool reads the file.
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
  // A result of 0 means that the file starts with this text; the program's version follows and is
  // left open. The header is compared as written, not in canonical form, so its own key order
  // counts.
  EXPECT_EQ(lines.front().find(
                R"({"format":"halvex-update-recording","version":1,"program":"halvex-flash )"),
            0u)
      << lines.front();
  EXPECT_NE(lines.front().find(R"("pace":"paced","imageSha256":")"), std::string::npos);

  const std::string replayedLog = dir.Path("replayed.txt");
  // The replay writes to a log of its own, since the first run's log at logPath is what it is
  // compared with.
  const ProcessResult replayed = RunTool(
      {"flash", imagePath, "--device", "replay:" + recording, "--log", replayedLog, "--paced"});
  EXPECT_EQ(replayed.exitCode, 4) << replayed.err;
  EXPECT_EQ(ReadFileBytes(replayedLog), ReadFileBytes(logPath));
  // The controller is the recording's, not the device path of the machine it was made on.
  EXPECT_NE(replayed.out.find("Controller: replay of " + recording + ", device type 0x201e"),
            std::string::npos)
      << replayed.out;
  EXPECT_EQ(replayed.out.find("virtual:controller"), std::string::npos) << replayed.out;
}

TEST_F(CliFlash, AReplayThatDiffersSaysWhereAndEndsWithExitCode1) {
  const std::string recording = dir.Path("update.jsonl");
  ASSERT_EQ(RunTool(Flash("virtual:crc-mismatch", {"--record", recording})).exitCode, 4);
  std::vector<std::string> lines = Lines(recording);
  // The first erase request; its byte 20 is 0 on the wire.
  size_t writes = 0;
  // Number of the first erase request among the writes, counted from 1; 0 means none found yet.
  // The tool's message numbers exchanges the same way.
  size_t erase = 0;
  for (std::string& line : lines) {
    if (line.find(R"("op":"write")") == std::string::npos) continue;
    // Every write is counted before it is examined, so that the number is right when the erase
    // request turns up.
    ++writes;
    // The 10 is the length of "report":" with its quotes, so report points at the first hex digit.
    const size_t report = line.find(R"("report":")") + 10;
    // Once an erase request has been altered the others stay as recorded, so the replay has
    // exactly one place to differ.
    if (erase != 0 || line.compare(report, 6, "000504") != 0) continue;
    erase = writes;
    // Each byte takes two hex digits, so byte 20 starts 40 digits in, and + 1 picks its low digit.
    // Setting that to 1 turns 00 into 01. The ASSERT makes sure that this is a change.
    ASSERT_EQ(line[report + 2 * 20 + 1], '0') << line;
    line[report + 2 * 20 + 1] = '1';
  }
  ASSERT_NE(erase, 0u);
  WriteLines(recording, lines);

  const ProcessResult replayed =
      RunTool({"flash", imagePath, "--device", "replay:" + recording, "--log", logPath});
  EXPECT_EQ(replayed.exitCode, 1);
  // Both quoted reports run up to byte 20, counted from 0: the program sends 00 there, and the
  // altered recording holds 01. The exit code is 1, not the recorded 4, because the replay stops
  // at the erase and never reaches the mismatch.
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
  // A whole recording of a real update, and copies of it damaged as files get damaged. Its
  // log goes elsewhere: at logPath no file is to exist.
  const std::string recording = dir.Path("update.jsonl");
  ASSERT_EQ(RunTool({"flash", imagePath, "--device", "virtual", "--log", dir.Path("recorded.txt"),
                     "--record", recording})
                .exitCode,
            0);
  const std::vector<std::string> lines = Lines(recording);
  // Enough lines that the third from the end is an exchange far behind the header.
  ASSERT_GT(lines.size(), 20u);
  const std::string headerOnly = dir.Path("header.jsonl");
  WriteLines(headerOnly, {lines.front()});
  const std::string damaged = dir.Path("damaged.jsonl");
  std::vector<std::string> damagedLines = lines;
  damagedLines[lines.size() - 3] = R"({"t":12,"op":"write","written":true,"report":"0g"})";
  WriteLines(damaged, damagedLines);
  const std::string cut = dir.Path("cut.jsonl");
  {
    // Read and written as binary, so that exactly the last 10 bytes go and nothing else changes.
    // The last line then lacks its end, and the message names it by the full line count.
    const std::vector<uint8_t> bytes = ReadFileBytes(recording);
    std::ofstream(cut, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size() - 10));
  }
  const std::string folder = dir.Path("folder");
  std::filesystem::create_directory(folder);
  const std::string refused = "--device replay: needs a recording made with --record; the file ";
  // Each case has its own reason in the message, from a file that is absent to one that is
  // damaged. The first case would log to logPath, so it must be refused before its log begins;
  // otherwise the second would find a file there and give another reason. The last shows that list
  // checks a recording as flash does.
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
      {{"flash", imagePath, "--device", "replay:" + folder},
       refused + folder + " is a folder, not a recording (see halvex-flash --help)."},
      {{"flash", imagePath, "--device", "replay:" + headerOnly},
       refused + headerOnly +
           " holds only its header line: nothing crossed the channel while it recorded (see "
           "halvex-flash --help)."},
      {{"flash", imagePath, "--device", "replay:" + damaged},
       refused + damaged + " is damaged at line " + std::to_string(lines.size() - 2) +
           " (see halvex-flash --help)."},
      {{"flash", imagePath, "--device", "replay:" + cut},
       refused + cut + " is cut short: line " + std::to_string(lines.size()) +
           " ends in the middle; ask for the whole file, copied after the program has ended "
           "(see halvex-flash --help)."},
      {{"list", "--device", "replay:" + headerOnly}, refused + headerOnly + " holds only"},
  };
  for (const auto& c : cases) {
    const ProcessResult run = RunTool(c.arguments);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // The damage is told before anything is sent, not at the exchange where it lies: no log.
  EXPECT_EQ(RunTool({"flash", imagePath, "--device", "replay:" + damaged, "--log",
                     dir.Path("damaged.txt")})
                .out,
            "");
  EXPECT_FALSE(std::filesystem::exists(dir.Path("damaged.txt")));
}

// A recording answers as the update of the image it recorded: another image is refused by its
// digest before anything is sent (no log begun, nothing erased), not at the exchange where
// its first chunk differs.
TEST_F(CliFlash, AReplayRefusesAnotherImageBeforeAnythingIsSent) {
  const std::string recording = dir.Path("update.jsonl");
  ASSERT_EQ(RunTool(Flash("virtual", {"--record", recording})).exitCode, 0);
  std::vector<uint8_t> other = image;
  // Flips one bit behind the 28-byte head, so length and product type stay valid and only the
  // digest can tell the images apart.
  other[100] ^= 1;
  const std::string otherPath = WriteBytes(dir.Path("other.dat"), other);
  const std::string otherLog = dir.Path("other.txt");

  const ProcessResult run =
      RunTool({"flash", otherPath, "--device", "replay:" + recording, "--log", otherLog});
  EXPECT_EQ(run.exitCode, 1);
  const std::string recorded = Lines(recording).front();
  // The 15 skips "imageSha256":" with its quotes; the message shows the first 16 digits of the
  // digest.
  const size_t sha = recorded.find(R"("imageSha256":")") + 15;
  EXPECT_NE(run.err.find("--device replay:" + recording + " was recorded with image SHA " +
                         recorded.substr(sha, 16) + "…, this image is "),
            std::string::npos)
      << run.err;
  // The message must show two different digests, so the recorded one may not appear again as this
  // image's.
  EXPECT_EQ(run.err.find(recorded.substr(sha, 16) + "…, this image is " + recorded.substr(sha, 16)),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(std::filesystem::exists(otherLog));

  // The image it recorded replays.
  const ProcessResult same =
      RunTool({"flash", imagePath, "--device", "replay:" + recording, "--log", otherLog});
  // The same log path was absent a moment ago, so the refused run left nothing that this one would
  // meet.
  EXPECT_EQ(same.exitCode, 0) << same.err;
}

TEST_F(CliFlash, ExplainTellsTheLogAndRefusesWhatIsNone) {
  ASSERT_EQ(RunTool(Flash("virtual:lost-ack")).exitCode, 0);
  const ProcessResult text = RunTool({"explain", logPath});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  // One chunk was sent again four times, so the count of chunks is 1 and the 4 stands beside its
  // offset. The text gives the offset in hexadecimal and the JSON in decimal: 0x11f8 is 4600.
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
  // The whole of standard error is compared, so the refusal must be this one sentence without a
  // title.
  EXPECT_EQ(notALog.err, imagePath +
                             " is not an update log: it does not begin with FF FE, the "
                             "mark of the UTF-16 text that update logs are.\n");
}

}  // namespace
}  // namespace halvex::testing
