/*
 * Writes recordings of HID traffic and reads them back, then gives the reader damaged files and
 * pins the exact error text for each. A recording holds one JSON object per line: a header, then
 * events for listings, writes and reads. Open takes in the header and Next returns one event per
 * call. CheckRecording goes through a whole file in one call, so it also finds damage that Open
 * alone does not reach.
 */
#include "hid/report_recording.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/update_rig.h"

namespace halvex {
namespace {

using testing::TempDir;

// Sets no kind, so the event keeps the default of RecordedEvent; reads and listings set theirs.
RecordedEvent Write(uint64_t timeMs, std::vector<uint8_t> report, bool written) {
  RecordedEvent event;
  event.timeMs = timeMs;
  event.report = std::move(report);
  event.written = written;
  return event;
}

RecordedEvent Read(uint64_t timeMs, ReadResult result, std::vector<uint8_t> report) {
  RecordedEvent event;
  event.kind = RecordedEvent::Kind::kRead;
  event.timeMs = timeMs;
  event.result = result;
  event.timeoutMs = 200;
  // A read that timed out has waited its full 200 ms; the other results get 5, a wait shorter than
  // the time-out.
  event.waitedMs = result == ReadResult::kTimedOut ? 200 : 5;
  event.report = std::move(report);
  return event;
}

TEST(ReportRecordingTest, WhatIsWrittenIsReadBackTheSame) {
  TempDir dir;
  const std::string path = dir.Path("update.jsonl");
  const RecordingHeader header{"halvex-flash 2.16.0", "paced", std::string(64, 'a')};
  // An answer has to be a full report, because the reader refuses a shorter one as damage. A write
  // may be shorter, like the four bytes below.
  std::vector<uint8_t> answer(kReportSize, 0);
  answer[1] = 0x05;
  answer[4] = 0xC1;
  RecordedEvent listing;
  listing.kind = RecordedEvent::Kind::kList;
  // The quotes in the second path check that strings are escaped on writing and restored on
  // reading.
  listing.interfaces = {{"/dev/hidraw3", 0x1209, 0x3208}, {"a \"quoted\" path", 1, 2}};
  const std::vector<RecordedEvent> events = {
      listing,
      Write(3, {0x00, 0x05, 0xC1, 0x00}, true),
      Read(19, ReadResult::kReport, answer),
      Read(24, ReadResult::kTimedOut, {}),
      Read(424, ReadResult::kWaitFailed, {}),
      Write(425, std::vector<uint8_t>(kReportSize, 0xAB), false),
  };
  {
    // The block destroys the writer before the reader opens the same path.
    RecordingWriter writer;
    ASSERT_TRUE(writer.Create(path, header));
    for (const RecordedEvent& event : events) writer.Append(event);
    EXPECT_TRUE(writer.Finish());
  }
  RecordingReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(path, error)) << error;
  EXPECT_EQ(reader.Header(), header);
  for (const RecordedEvent& expected : events) {
    const std::optional<RecordedEvent> event = reader.Next(error);
    ASSERT_TRUE(event.has_value()) << error;
    EXPECT_EQ(*event, expected) << RecordedEventLine(expected);
  }
  // No event together with an empty error means the end of a whole recording. After damage the
  // error holds the reason, so a caller has to look at both.
  EXPECT_FALSE(reader.Next(error).has_value());
  EXPECT_EQ(error, "");
}

TEST(ReportRecordingTest, AFileThatIsNoRecordingOrIsDamagedIsToldApart) {
  // The line break belongs to the header line: one case below drops just that character, and the
  // line then counts as cut short although its JSON is complete.
  const std::string head =
      R"({"format":"halvex-update-recording","version":1,"program":"p","pace":"fast","imageSha256":""})"
      "\n";
  // Content is judged before the line end. A last line without a line break is cut short if its
  // JSON is incomplete or if it is a valid event, but complete JSON that is no valid event, such
  // as the operation "erase", is damaged with or without the break. Header lines with a wrong
  // format, another version or lacking fields likewise get their own message.
  const struct {
    std::string name;
    std::string content;
    std::string openError;  // empty: opens, and the first event fails
    std::string eventError;
  } cases[] = {
      {"empty", "", "is empty", ""},
      {"an update log", "\xFF\xFE\x53\x62", "is not a recording of an update", ""},
      {"other JSON", R"({"format":"something else","version":1})",
       "is not a recording of an update", ""},
      {"a later version", R"({"format":"halvex-update-recording","version":2})",
       "is a recording of format version 2, and this program reads version 1", ""},
      {"header without its fields", R"({"format":"halvex-update-recording","version":1})",
       "has a damaged header (line 1)", ""},
      {"a line too long", std::string(70000, ' '),
       "has a line longer than any recording holds (line 1)", ""},
      {"an event cut short", head + R"({"t":3,"op":"write","writ)", "",
       "is cut short: line 2 ends in the middle; ask for the whole file, copied after the "
       "program has ended"},
      {"a header cut before its line end", head.substr(0, head.size() - 1),
       "is cut short: line 1 ends in the middle; ask for the whole file, copied after the "
       "program has ended",
       ""},
      {"an event cut before its line end", head + R"({"t":3,"op":"list","interfaces":[]})", "",
       "is cut short: line 2 ends in the middle; ask for the whole file, copied after the "
       "program has ended"},
      {"a damaged line that is not the last",
       head + R"({"t":3,"op":"erase"})"
              "\n"
              R"({"t":4,"op":"list","interfaces":[]})"
              "\n",
       "", "is damaged at line 2"},
      {"an unknown operation", head + R"({"t":3,"op":"erase"})", "", "is damaged at line 2"},
      {"a report that is not hex", head + R"({"t":3,"op":"write","written":true,"report":"zz"})",
       "", "is damaged at line 2"},
      {"an answer shorter than a report",
       head + R"({"t":3,"op":"read","result":0,"timeout":200,"waited":1,"report":"0005"})", "",
       "is damaged at line 2"},
      {"a time-out that holds a report",
       head + R"({"t":3,"op":"read","result":258,"timeout":200,"waited":1,"report":"00"})", "",
       "is damaged at line 2"},
      {"a negative time", head + R"({"t":-3,"op":"list","interfaces":[]})", "",
       "is damaged at line 2"},
      {"a result that no read ends with",
       head + R"({"t":3,"op":"read","result":257,"timeout":200,"waited":1})", "",
       "is damaged at line 2"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Path("case.jsonl");
    // The cases share one path, so each replaces the content of the one before. Binary mode keeps
    // "\n" a single byte on Windows, and the temporary stream closes the file at the end of this
    // statement, before Open reads it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
    RecordingReader reader;
    std::string error;
    const bool opened = reader.Open(path, error);
    EXPECT_EQ(error, c.openError);
    if (!opened) continue;
    EXPECT_FALSE(reader.Next(error).has_value());
    EXPECT_EQ(error, c.eventError);
  }
}

// A replay reads its recording whole before anything is sent: each file it could not follow
// to its end is refused with its own reason, the header-only file among them.
TEST(ReportRecordingTest, AWholeRecordingIsCheckedBeforeAReplay) {
  const std::string head =
      R"({"format":"halvex-update-recording","version":1,"program":"p","pace":"fast",)"
      R"("imageSha256":")" +
      std::string(64, 'c') + "\"}\n";
  const std::string listing = R"({"t":3,"op":"list","interfaces":[]})"
                              "\n";
  TempDir dir;
  const struct {
    std::string name;
    std::string path;
    std::string content;  // written to `path` unless it is the folder
    std::string error;    // empty: the recording is whole
  } cases[] = {
      {"whole", dir.Path("whole.jsonl"), head + listing + listing, ""},
      {"a folder", dir.Path(""), "", "is a folder, not a recording"},
      {"only its header line", dir.Path("head.jsonl"), head,
       "holds only its header line: nothing crossed the channel while it recorded"},
      {"damaged far after its start", dir.Path("damaged.jsonl"),
       head + listing + listing + "{\n" + listing, "is damaged at line 4"},
      {"cut short at its end", dir.Path("cut.jsonl"), head + listing + listing.substr(0, 9),
       "is cut short: line 3 ends in the middle; ask for the whole file, copied after the "
       "program has ended"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder case names the directory itself, so nothing is written there. The other paths
    // differ, which leaves whole.jsonl in place for the check after the loop.
    if (c.path != dir.Path("")) std::ofstream(c.path, std::ios::binary) << c.content;
    RecordingHeader header;
    std::string error;
    EXPECT_EQ(CheckRecording(c.path, header, error), c.error.empty());
    EXPECT_EQ(error, c.error);
  }
  RecordingHeader header;
  std::string error;
  ASSERT_TRUE(CheckRecording(dir.Path("whole.jsonl"), header, error));
  EXPECT_EQ(header.imageSha256, std::string(64, 'c'));
}

}  // namespace
}  // namespace halvex
