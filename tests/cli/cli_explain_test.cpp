/*
 * Makes update logs by running updates against virtual controllers, then checks what the
 * explanation says of them. ScenarioLog and LaunchLog produce the bytes, WithoutLines and Utf16
 * make damaged or foreign ones, and WriteLog puts them in a file. ReadUpdateLog then either
 * refuses the file with a reason or fills a summary, from which EndingOf, ExplanationText and
 * ExplanationJson are derived. The tests hold the explanation to what the lines show, so it may
 * not claim block checks or steps that the log leaves out.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/update_launch.h"
#include "cli/explain/log_explanation.h"
#include "controller/virtual_scenarios.h"
#include "platform/utf.h"
#include "tests/cli/image_files.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/update_rig.h"

namespace halvex::testing {
namespace {

// The log of an update with a scenario's controller, in virtual time: a 12 KiB update area,
// 268 chunks, past those where the scenarios lose acknowledgements or the cable.
std::vector<uint8_t> ScenarioLog(const VirtualScenario& scenario) {
  // The chunks hold 46 bytes, so 12288 bytes take 267 full chunks and a last one of 6, which makes
  // 268. The faults are added before the controller is connected, so they are in place from the
  // first request.
  UpdateRig rig(scenario.settings, ReadPace::kFast);
  for (const VirtualFault& fault : scenario.faults) rig.controller->AddFault(fault);
  rig.Connect();
  // The launch writes the log's first lines, as both programs run it.
  WriteBytes(rig.imagePath, MakeSampleImage({.fileContent = 0x5000}));
  // The head goes into the engine's own header, so this has to come before Run. EXPECT is used
  // since ASSERT returns without a value, which a function returning bytes cannot do.
  EXPECT_EQ(PrepareUpdate(rig.state, rig.imagePath, {rig.logPath}, rig.engine.m_header).result,
            LaunchResult::kReady);
  rig.Run();
  // The log is closed before it is read back, so that the bytes returned are the finished file.
  rig.state.g_fileLog.Close();
  return ReadFileBytes(rig.logPath);
}

std::string WriteLog(const TempDir& dir, const std::string& name,
                     const std::vector<uint8_t>& bytes) {
  const std::string path = dir.Path(name);
  std::ofstream(std::filesystem::u8path(path), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

// The result starts with the mark FF FE and holds the low byte of each unit first, as in the real
// logs: 'a' becomes 61 00.
std::vector<uint8_t> Utf16(const std::u16string& text) {
  std::vector<uint8_t> bytes = {0xFF, 0xFE};
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

TEST(CliExplain, EveryScenarioIsToldAsItHappened) {
  const ScopedUiLanguage english("en_US.UTF-8");
  // What each scenario's log must say: its ending, and a piece of the explanation.
  const struct {
    std::string scenario;
    std::string ending;
    // Offsets here are chunk numbers times 46: 100 * 46 = 4600 = 0x11f8 is the chunk whose
    // acknowledgement is lost, and 200 * 46 = 9200 = 0x23f0 is the one being sent when the cable
    // goes. An empty list leaves the ending and the checks common to the scenarios.
    std::vector<std::string> pieces;
  } cases[] = {
      {"normal", "written", {"268 chunks sent in 268 frames, 268 acknowledged (12288 of 12288"}},
      {"silent", "no-flash-info", {"did not answer the request for its flash layout"}},
      {"wrong-type", "written", {}},
      {"late-probe", "written", {}},
      {"no-flash-info", "no-flash-info", {"nothing was erased"}},
      {"slow-erase", "written", {"every erase unit was acknowledged"}},
      {"lost-ack", "written", {"Resent: 1 chunk, at offset 0x11f8 (4×)."}},
      {"lost-acks", "write-failed", {"Never acknowledged: the chunk at offset 0x11f8."}},
      {"late-answers", "written", {"timed out"}},
      {"stale-answers", "written", {"20 answers to another request (0x0004 (erase) ×20)"}},
      {"wrong-lead", "written", {"1 with wrong lead bytes"}},
      {"crc-mismatch", "verification", {"a block check failed", "The log holds no block check"}},
      {"crc-mismatch-head", "verification", {"a block check failed"}},
      {"no-save-head", "written", {}},
      {"unplug-erase",
       "write-failed",
       {"the erase unit at offset 0x1000 (units of 0x1000 bytes) went unanswered; the 1 unit "
        "before it was acknowledged",
        "The controller was unplugged"}},
      {"unplug-transfer",
       "write-failed",
       {"Never acknowledged: the chunk at offset 0x23f0.",
        "Frames that could not be sent (the controller had gone): 5.", "was disconnected"}},
      {"unplug-verify", "verification", {"268 acknowledged"}},
  };
  // A scenario added to the program without a row here fails at once, instead of going untested.
  ASSERT_EQ(std::size(cases), VirtualScenarios().size());
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    const VirtualScenario* scenario = FindVirtualScenario(c.scenario);
    ASSERT_NE(scenario, nullptr);
    const std::string path = WriteLog(dir, c.scenario + ".txt", ScenarioLog(*scenario));
    // A fresh summary for each log, so that no count carries over from the scenario before.
    UpdateLogSummary summary;
    const std::optional<Failure> problem = ReadUpdateLog(path, summary);
    ASSERT_FALSE(problem.has_value()) << ToUtf8(problem->sentence);
    const LogEnding ending = EndingOf(summary);
    EXPECT_EQ(ending.name, c.ending);
    // Two endings carry no failure sentence: "written", and "verification", where the log stops
    // short of telling how the checks went.
    EXPECT_EQ(ending.failure.has_value(), c.ending != "written" && c.ending != "verification");
    const std::string text = ToUtf8(ExplanationText(path, summary));
    for (const std::string& piece : c.pieces)
      EXPECT_NE(text.find(piece), std::string::npos) << text;
    EXPECT_NE(text.find("Not in the log:"), std::string::npos);
    // The log of a head saved and checked, and of one never compared, are the same: the
    // success line claims the writing, and leaves the block checks to the exit code.
    if (c.ending == "written") {
      for (const char* piece :
           {"The image was written and every chunk acknowledged",
            "The block checks are not in the log",
            "the program's exit code or its message at the end tells whether every block matched",
            "Image: product type 0x201e, body of 0x5000 bytes"}) {
        EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
      }
    }
    EXPECT_EQ(text.find("every block checked matched"), std::string::npos) << text;
    EXPECT_EQ(text.find("verified"), std::string::npos) << text;
  }
}

// The success line ends the log of an update whose head went unchecked (exit code 6) as it
// ends one whose every block matched (exit code 0): nothing in the log tells them apart, in
// any language, so neither is called verified.
TEST(CliExplain, TheSuccessLineClaimsOnlyTheWriting) {
  const std::vector<uint8_t> checked = ScenarioLog(*FindVirtualScenario("normal"));
  const std::vector<uint8_t> unchecked = ScenarioLog(*FindVirtualScenario("no-save-head"));
  // This equality is the ground for the rest of the test: as the two logs match byte for byte, no
  // wording drawn from them could tell exit code 0 from 6.
  ASSERT_EQ(checked, unchecked);
  TempDir dir;
  const std::string path = WriteLog(dir, "1.txt", unchecked);
  UpdateLogSummary summary;
  ASSERT_FALSE(ReadUpdateLog(path, summary).has_value());

  const ScopedUiLanguage chinese("zh_CN.UTF-8");
  const std::string text = ToUtf8(ExplanationText(path, summary));
  // The Chinese pieces say that the firmware was written and each chunk acknowledged, that the log
  // has no block check, and "exit code 6". The one that must be absent says that all checked
  // blocks matched.
  EXPECT_NE(text.find("固件已写入，每个数据块都已确认"), std::string::npos) << text;
  EXPECT_NE(text.find("日志中没有块校验"), std::string::npos) << text;
  EXPECT_NE(text.find("退出码 6"), std::string::npos) << text;
  EXPECT_EQ(text.find("所有校验过的块都一致"), std::string::npos) << text;
  // The ending's name in the JSON stays English under a Chinese interface, so programs can compare
  // it.
  const std::string json = ExplanationJson(path, summary).Text();
  EXPECT_NE(json.find(R"("ending":"written")"), std::string::npos) << json;
  EXPECT_EQ(json.find("verified"), std::string::npos) << json;
}

// The log of a launch: the image at `image` (none when empty) opened and its head read.
std::vector<uint8_t> LaunchLog(const std::vector<uint8_t>& image) {
  UpdateRig rig;
  if (!image.empty()) WriteBytes(rig.imagePath, image);
  // The result is not checked, because launches that fail are wanted here too. The rig is neither
  // connected nor run, so the log stops where the launch does.
  PrepareUpdate(rig.state, rig.imagePath, {rig.logPath}, rig.engine.m_header);
  rig.state.g_fileLog.Close();
  return ReadFileBytes(rig.logPath);
}

// `log` without `count` lines from line `first` on (0 the first): what a disk that was full
// for a while during the update leaves (those texts could not be written, the later ones were).
std::vector<uint8_t> WithoutLines(const std::vector<uint8_t>& log, size_t first, size_t count) {
  // Gives the offset just past the CR LF that ends the line at `at`. It moves by whole code units,
  // so `at` must be even: for "ab" starting at byte 2, the CR is at 6 and the result is 10. A line
  // without an end would give an offset beyond the log, so `log` must hold at least first + count
  // ended lines.
  const auto lineEnd = [&](size_t at) {
    while (at + 3 < log.size() && !(log[at] == '\r' && log[at + 1] == 0 && log[at + 2] == '\n'))
      at += 2;
    return at + 4;
  };
  size_t from = 2;  // after the byte-order mark
  for (size_t line = 0; line < first; ++line) from = lineEnd(from);
  size_t to = from;
  for (size_t line = 0; line < count; ++line) to = lineEnd(to);
  std::vector<uint8_t> bytes = log;
  bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(from),
              bytes.begin() + static_cast<std::ptrdiff_t>(to));
  return bytes;
}

// What the log holds decides what is told: a product type only from a head that the log
// shows, and lines lost on the way (the log's texts failed for a while) are named as lost
// rather than taken for steps that were never reached.
TEST(CliExplain, TellsOnlyWhatTheLinesShow) {
  const ScopedUiLanguage english("en_US.UTF-8");
  const std::vector<uint8_t> normal = ScenarioLog(*FindVirtualScenario("normal"));
  const std::vector<uint8_t> erase = ScenarioLog(*FindVirtualScenario("unplug-erase"));
  const struct {
    std::string name;
    std::vector<uint8_t> log;
    std::string ending;
    std::vector<std::string> pieces;
    // These are the wrong conclusions that a gap invites, such as "did not open" when merely the
    // line about opening is lost.
    std::vector<std::string> absent;
  } cases[] = {
      {"image that did not open",
       LaunchLog({}),
       "image-not-opened",
       {"The image file did not open"},
       {"product type", "Missing:"}},
      {"image shorter than its head",
       LaunchLog(FirstBytes(SampleBytes(0x3000), 27)),
       "image-short",
       {"Image: the log holds nothing of its head."},
       {"product type", "Missing:"}},
      {"head read, update not started",
       LaunchLog(SampleBytes(0x5000)),
       "not-started",
       {"Image: the log holds nothing of its head.",
        "Steps reached: the image file was opened, "
        "its head read."},
       {"product type"}},
      {"no line at all",
       {0xFF, 0xFE},
       "no-lines",
       {"The log holds no line", "nothing was sent to the controller"},
       {"did not open"}},
      {"open line lost",
       WithoutLines(normal, 0, 1),
       "written",
       {"Missing: the log lacks lines of steps before those it holds",
        "Image: product type 0x201e, body of 0x5000 bytes", "The image was written"},
       {"did not open"}},
      {"launch and start lines lost",
       WithoutLines(normal, 1, 3),
       "written",
       {"Missing:",
        "Steps reached: the image file was opened, its head read, the update "
        "started, the controller told its flash layout, erase, transfer"},
       {"did not open", "did not start"}},
      {"every line before the first frame lost",
       WithoutLines(normal, 0, 5),
       "written",
       {"Missing:", "Image: the log holds nothing of its head.",
        "the controller told its flash layout, erase, transfer, verification"},
       {"did not open", "before the flash layout", "did not tell its flash layout"}},
      {"flash-info line lost, the erase failure kept",
       WithoutLines(erase, 4, 1),
       "write-failed",
       {"Missing:", "the erase unit at offset 0x1000"},
       {"did not tell its flash layout"}},
      {"nothing lost", normal, "written", {"The image was written"}, {"Missing:"}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same file; opening it for writing empties it, so a longer log
    // leaves no tail behind a shorter one.
    const std::string path = WriteLog(dir, "case.txt", c.log);
    UpdateLogSummary summary;
    const std::optional<Failure> problem = ReadUpdateLog(path, summary);
    ASSERT_FALSE(problem.has_value()) << ToUtf8(problem->sentence);
    EXPECT_EQ(EndingOf(summary).name, c.ending);
    const std::string text = ToUtf8(ExplanationText(path, summary));
    for (const std::string& piece : c.pieces)
      EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
    for (const std::string& piece : c.absent)
      EXPECT_EQ(text.find(piece), std::string::npos) << piece << "\n" << text;
    const std::string json = ExplanationJson(path, summary).Text();
    // The raw string ends in a quotation mark, so the text sought is "ending":"written" with both
    // quotes, and a longer name beginning alike does not match.
    EXPECT_NE(json.find(R"("ending":")" + c.ending + '"'), std::string::npos) << json;
  }
}

// The failure sentence is the failure table's, in the user's language.
TEST(CliExplain, AFailureEndsWithTheSentenceTheProgramShowed) {
  const ScopedUiLanguage chinese("zh_CN.UTF-8");
  TempDir dir;
  const std::string path =
      WriteLog(dir, "1.txt", ScenarioLog(*FindVirtualScenario("unplug-transfer")));
  UpdateLogSummary summary;
  ASSERT_FALSE(ReadUpdateLog(path, summary).has_value());
  // This outcome repeats by hand what ScenarioLog's run comes to, and must change with it: 200
  // chunks of 46 bytes acknowledged before the cable goes (9200 = 0x23f0), an update area of
  // 0x3000 bytes and an image body of 0x5000.
  UpdateOutcome outcome;
  outcome.exit = UpdateExit::kWriteFailed;
  outcome.eraseStarted = true;
  outcome.bytesWritten = 200 * 46;
  outcome.total = 0x3000;
  kv_firmware_header header;
  header.fileContent = 0x5000;
  const Failure expected = UpdateFailure(outcome, header, false);
  const LogEnding ending = EndingOf(summary);
  ASSERT_TRUE(ending.failure.has_value());
  EXPECT_EQ(ending.failure->sentence, expected.sentence);
  EXPECT_NE(ExplanationText(path, summary).find(FailureText(expected)), std::u16string::npos);
}

TEST(CliExplain, ADamagedLogIsRefusedWithItsReason) {
  const std::string kNotUtf16 =
      "is not an update log: it does not begin with FF FE, the mark of the UTF-16 text that "
      "update logs are.";
  const ScopedUiLanguage english("en_US.UTF-8");
  TempDir dir;
  const std::vector<uint8_t> whole = ScenarioLog(*FindVirtualScenario("normal"));
  // The three lines say "open file", "file opened" and "file does not match"; the last has no line
  // end.
  const std::vector<uint8_t> headShort = Utf16(u"打开文件\r\n打开文件成功\r\n文件不匹配");
  const std::string enormous = dir.Path("enormous.txt");
  {
    std::ofstream(std::filesystem::u8path(enormous), std::ios::binary) << "\xFF\xFE";
    // Growing the file fills it with zeros without writing a gigabyte from here, and takes it two
    // bytes past 1 GiB. The stream above is a temporary, already closed by now.
    std::filesystem::resize_file(std::filesystem::u8path(enormous), (1ull << 30) + 2);
  }
  const struct {
    std::string name;
    std::vector<uint8_t> bytes;
    // The cases draw the line between a cut log and a foreign file. A dump line broken off at byte
    // 300, or at 301 in the middle of a code unit, is reported as cut short, while 600 letters
    // without a line end are no log line at all. The advice names 1.txt whatever the file is
    // called, here case.txt.
    std::string message;  // after the path and a space
  } cases[] = {
      {"empty", {}, "is empty: an update log begins with the bytes FF FE."},
      {"one byte", {0xFF}, kNotUtf16},
      {"UTF-8 text", {'o', 'p', 'e', 'n', '\r', '\n'}, kNotUtf16},
      {"another program's UTF-16 text", Utf16(u"[Settings]\r\nwindow=3\r\n"),
       "is not an update log: line 1 is none of the lines that an update writes."},
      // Lines 1 to 5 take 108 bytes; line 6 dumps the first frame.
      {"cut inside a dump line",
       {whole.begin(), whole.begin() + 300},
       "is cut short: line 6 ends in the middle. Ask for the whole file (copy 1.txt after the "
       "program has ended)."},
      {"cut inside a code unit",
       {whole.begin(), whole.begin() + 301},
       "is cut short: line 6 ends in the middle. Ask for the whole file (copy 1.txt after the "
       "program has ended)."},
      {"a dump of 63 bytes",
       Utf16(u"打开文件\r\nwritebuffer:" +
             [] {
               std::u16string numbers;
               for (int i = 0; i < 63; ++i) numbers += u"0 ";
               return numbers;
             }() +
             u"\r\n"),
       "is not an update log: line 2 is none of the lines that an update writes."},
      {"text after the head mismatch",
       [&] {
         std::vector<uint8_t> bytes = headShort;
         bytes.push_back('x');
         bytes.push_back(0);
         return bytes;
       }(),
       "is not an update log: line 4 is none of the lines that an update writes."},
      {"a line without end", Utf16(std::u16string(600, u'a')),
       "is not an update log: line 1 is none of the lines that an update writes."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteLog(dir, "case.txt", c.bytes);
    UpdateLogSummary summary;
    const std::optional<Failure> problem = ReadUpdateLog(path, summary);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->code, ExitCode::kBadInput);
    // The whole sentence is compared, so the path must stand first, just as it was given.
    EXPECT_EQ(ToUtf8(problem->sentence), path + " " + c.message);
  }
  // Both reads below share this summary, so the refused one must leave nothing behind that would
  // alter the ending of the next.
  UpdateLogSummary summary;
  const std::optional<Failure> tooLarge = ReadUpdateLog(enormous, summary);
  ASSERT_TRUE(tooLarge.has_value());
  EXPECT_EQ(ToUtf8(tooLarge->sentence),
            enormous + " is larger than any update log (1 GiB), so it is not read.");
  // The head-mismatch text ends a log without a line end, and is read as such.
  const std::string shortHead = WriteLog(dir, "short.txt", headShort);
  ASSERT_FALSE(ReadUpdateLog(shortHead, summary).has_value());
  EXPECT_EQ(EndingOf(summary).name, "image-short");
}

}  // namespace
}  // namespace halvex::testing
