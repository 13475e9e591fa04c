/*
 * Checks the update log in two halves. The `UpdateLogTest` cases create a real file in a temporary
 * folder, write through `UpdateLog`, then close it and compare what is on disk, or provoke
 * failures and look at the return values and the failure count. The `LogLines` cases touch no
 * file: they compare the text built by the `loglines` functions character for character, so a
 * change of label, digit format or line end shows up here.
 */
#include "protocol/update_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image/firmware_header.h"
#include "protocol/log_lines.h"
#include "tests/support/update_rig.h"

namespace halvex {
namespace {

using halvex::testing::ReadFileBytes;
using halvex::testing::ReadLogText;

class UpdateLogTest : public ::testing::Test {
 protected:
  // Must stay declared before `path`, whose initializer calls it: members are initialized in
  // declaration order. GoogleTest builds a new fixture for each test, so no log carries over.
  halvex::testing::TempDir dir;
  std::string path = dir.Path("1.txt");
};

TEST_F(UpdateLogTest, StartsWithTheMarkAndAppendsUtf16LittleEndian) {
  UpdateLog log;
  ASSERT_TRUE(log.Create(path));
  ASSERT_TRUE(log.WriteLog(loglines::kOpen));
  ASSERT_TRUE(log.WriteLog(u"ret1\r\n"));
  // FF FE is the byte order mark. Each UTF-16 unit follows low byte first: 53 62 is U+6253, the
  // first character of `kOpen`. The 0D 00 0A 00 after four characters belongs to `kOpen` itself,
  // as `WriteLog` adds no line end.
  const std::vector<uint8_t> expected = {0xFF, 0xFE, 0x53, 0x62, 0x00, 0x5F, 0x87, 0x65, 0xF6,
                                         0x4E, 0x0D, 0x00, 0x0A, 0x00, 'r',  0,    'e',  0,
                                         't',  0,    '1',  0,    0x0D, 0x00, 0x0A, 0x00};
  EXPECT_EQ(log.FailedWrites(), 0u);
  log.Close();
  EXPECT_EQ(ReadFileBytes(path), expected);
}

TEST_F(UpdateLogTest, CreateStartsANewLogOverTheOldOne) {
  UpdateLog log;
  ASSERT_TRUE(log.Create(path));
  ASSERT_TRUE(log.WriteLog(loglines::kOpen));
  ASSERT_TRUE(log.WriteLog(loglines::kOpenSuccess));
  ASSERT_TRUE(log.Create(path));  // the next file choice, with the first log still open
  ASSERT_TRUE(log.WriteLog(loglines::kOpen));
  log.Close();
  EXPECT_EQ(ReadLogText(path), u"打开文件\r\n");
}

TEST_F(UpdateLogTest, ALogHeldByAnotherOpenerIsNeitherCreatedNorEmptied) {
  UpdateLog first;
  ASSERT_TRUE(first.Create(path));
  ASSERT_TRUE(first.WriteLog(loglines::kHeadMismatch));
  UpdateLog second;
  EXPECT_FALSE(second.Create(path));
  EXPECT_FALSE(second.IsOpen());
  first.Close();
  // The text survives only if the refused `Create` fails before it truncates the file. This line
  // has no line end of its own.
  EXPECT_EQ(ReadLogText(path), u"文件不匹配");
}

TEST_F(UpdateLogTest, CreateFailsWhereTheFolderIsMissing) {
  UpdateLog log;
  EXPECT_FALSE(log.Create(dir.Path("gone/1.txt")));
  EXPECT_FALSE(log.IsOpen());
  // Writing without an open log reports failure through the return value.
  EXPECT_FALSE(log.WriteLog(loglines::kOpen));
}

TEST_F(UpdateLogTest, AFullDiskIsCountedAndNeverFatal) {
  UpdateLog log;
  // On Linux this device opens normally, but each write to it fails with "no space left". The
  // count of 1 right after `Create` therefore needs the mark to be written out at once, not held
  // in a buffer; the two lines below then bring it to 3.
  EXPECT_FALSE(log.Create("/dev/full"));  // the mark itself does not fit
  EXPECT_EQ(log.FailedWrites(), 1u);
  EXPECT_FALSE(log.WriteLog(loglines::kStart));
  EXPECT_FALSE(log.WriteLog(loglines::FlashInfo(0x2A00, 1)));
  EXPECT_EQ(log.FailedWrites(), 3u);
  // A new log elsewhere starts counting afresh.
  ASSERT_TRUE(log.Create(path));
  EXPECT_EQ(log.FailedWrites(), 0u);
  EXPECT_TRUE(log.WriteLog(loglines::kStart));
}

TEST(LogLines, HexIsLowercaseWithoutPrefixOrLeadingZeros) {
  struct Case {
    uint32_t value;
    std::u16string text;
  };
  // Zero still yields one digit, and zeros inside or at the end stay: 258 is 0x102, giving "102".
  // The last two values show that the top bit is not taken as a sign.
  const Case cases[] = {
      {0, u"0"},
      {5, u"5"},
      {0x10, u"10"},
      {46, u"2e"},
      {0xAB, u"ab"},
      {258, u"102"},
      {0x201E, u"201e"},
      {0x1000, u"1000"},
      {0x80000000, u"80000000"},
      {0xFFFFFFFF, u"ffffffff"},
  };
  for (const Case& c : cases) EXPECT_EQ(loglines::Hex(c.value), c.text) << c.value;
}

TEST(LogLines, NumberedLinesReadExactly) {
  struct Case {
    std::u16string line;
    std::u16string text;
  };
  const Case cases[] = {
      {loglines::TypeMismatch(gamepad_type, 0x201F),
       u"升级固件不匹配:gamepad_type:201e---pid:201f\r\n"},
      {loglines::FlashInfo(0x2A00, 1), u"fileContent:2a00---ret:1\r\n"},
      {loglines::FlashInfo(0, 0), u"fileContent:0---ret:0\r\n"},
      {loglines::EraseFailure(0x3000, 0x1000),
       u"擦除失败:eraseFlashOffset:3000---eraseUnitSize:1000\r\n"},
      {loglines::SendResult(0), u"ret0\r\n"},
      {loglines::ReadStatus(ReadResult::kReport), u"iResult0\r\n"},
      {loglines::ReadStatus(ReadResult::kTimedOut), u"iResult102\r\n"},
      {loglines::ReadStatus(ReadResult::kNotOpen), u"iResult80\r\n"},
      {loglines::ReadStatus(ReadResult::kWaitFailed), u"iResultffffffff\r\n"},
      {loglines::AnswerMismatch(0x00C1, 0x0100), u"cmdc1---cmd_params:100\r\n"},
      {loglines::InvalidLayout(0x2000, 0x2000, 0x1000),
       u"invalid update area:fileContent:2000---updateStart:2000---eraseUnitSize:1000\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.line, c.text);
}

TEST(LogLines, FrameDumpOfTheLastThreeByteChunk) {
  uint8_t frame[64] = {0x05, 0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0x49, 0x57, 0x00,
                       0x2A, 0x00, 0x00, 0xFD, 0x29, 0x00, 0x00, 0x61, 0x62, 0x63};
  std::u16string expected = u"writebuffer:5 3 0 0 0 3 0 49 57 0 2a 0 0 fd 29 0 0 61 62 63 ";
  // The initializer sets 20 of the 64 bytes and the language zeroes the other 44, which the dump
  // must still list.
  for (int i = 0; i < 44; ++i) expected += u"0 ";
  expected += u"\r\n";
  EXPECT_EQ(loglines::FrameDump(frame), expected);
}

TEST(LogLines, DumpsListAll64BytesEachFollowedByASpace) {
  struct Case {
    uint8_t fill;
    // Label, 64 bytes with their spaces, then CR LF: 12 + 64 * 2 + 2 = 142 with one digit per
    // byte, 12 + 64 * 3 + 2 = 206 with two. The answer's label is one character shorter.
    size_t frameLength;
    size_t answerLength;
  };
  // One digit per byte gives the shortest dumps, two digits the longest.
  const Case cases[] = {{0x00, 142, 141}, {0x0F, 142, 141}, {0x10, 206, 205}, {0xFF, 206, 205}};
  for (const Case& c : cases) {
    uint8_t bytes[64];
    std::fill(std::begin(bytes), std::end(bytes), c.fill);
    const std::u16string frame = loglines::FrameDump(bytes);
    const std::u16string answer = loglines::AnswerDump(bytes);
    // Converted to int so that a failure prints a number, not a raw character.
    EXPECT_EQ(frame.size(), c.frameLength) << int{c.fill};
    EXPECT_EQ(answer.size(), c.answerLength) << int{c.fill};
    // Searching backwards from position 0 can match only there, which makes this a "starts with"
    // test.
    EXPECT_EQ(answer.rfind(u"readbuffer:", 0), 0u);
    EXPECT_EQ(answer.substr(answer.size() - 3), u" \r\n");
  }
  uint8_t answer[64] = {0x00, 0x05, 0x00, 0x00, 0x03, 0x00};
  // A nonzero last byte proves that the dump reaches index 63.
  answer[63] = 0xAB;
  const std::u16string dump = loglines::AnswerDump(answer);
  EXPECT_EQ(dump.substr(0, 24), u"readbuffer:0 5 0 0 3 0 0");
  EXPECT_EQ(dump.substr(dump.size() - 7), u"0 ab \r\n");
}

}  // namespace
}  // namespace halvex
