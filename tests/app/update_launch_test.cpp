/*
 * Runs PrepareUpdate on small image files and checks its result, the log lines it writes and
 * whether the image stays open. Launch passes the fixture's state, log path and header to
 * PrepareUpdate and keeps the outcome; LogText then closes the log and reads it back. The state
 * survives from one Launch to the next within a test, so tests that launch repeatedly also check
 * that a new launch copes with what the last one left behind.
 */
#include "app/update_launch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include "protocol/log_lines.h"
#include "tests/support/update_rig.h"

namespace halvex {
namespace {

using testing::ReadLogText;
using testing::TempDir;

class LaunchTest : public ::testing::Test {
 protected:
  // The stream is a temporary, so the file is flushed and closed before the path is returned.
  // Writing a name again replaces the old content, which lets a loop reuse one name.
  std::string WriteImage(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir.Path(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // A head for this controller announcing `fileContent` body bytes, and `bodyBytes` of body.
  std::string WriteImage(const std::string& name, uint32_t fileContent, size_t bodyBytes) {
    // The filler covers the head as well; the serialized head then overwrites the front, and the
    // body stays 0x5A. The body's real length is independent of the announced one, so a test can
    // make them disagree.
    std::vector<uint8_t> bytes(kImageHeadLength + bodyBytes, 0x5A);
    kv_firmware_header head;
    head.fileContent = fileContent;
    head.pid = gamepad_type;
    uint8_t headBytes[kv_firmware_header::kSize];
    head.Serialize(headBytes);
    std::copy(std::begin(headBytes), std::end(headBytes), bytes.begin());
    return WriteImage(name, bytes);
  }
  std::string WriteValidImage(const std::string& name) { return WriteImage(name, 36, 36); }
  // The log path is read at the time of the call, so a test may change it first.
  LaunchResult Launch(const std::string& image) {
    outcome = PrepareUpdate(state, image, {logPath}, header);
    return outcome.result;
  }
  // The log where the launch put it. It is opened unshared, so it is closed first.
  std::u16string LogText() {
    state.g_fileLog.Close();
    // The path comes from the state, not from logPath, so this also finds a log that went to a
    // fallback place.
    return ReadLogText(state.g_strLogPath);
  }

  TempDir dir;
  // Members are initialized in the order declared, so dir must stay above logPath. Destruction
  // runs in reverse, so the state goes before the directory its files lie in.
  std::string logPath = dir.Path("1.txt");
  RunState state;
  kv_firmware_header header;
  LaunchOutcome outcome;
};

TEST_F(LaunchTest, HeadIsReadFromAFileThatHoldsTheBodyItAnnounces) {
  // The head is laid out by hand instead of with Serialize, so a mistake shared by writing and
  // reading cannot hide. Values are little-endian: 0x00 then 0x2A gives 0x2A00, exactly the body
  // length after the 28 head bytes.
  std::vector<uint8_t> bytes(28 + 0x2A00, 0);
  bytes[8] = 0x00;
  bytes[9] = 0x2A;  // fileContent 0x2A00
  bytes[12] = 0x1E;
  bytes[13] = 0x20;  // pid 0x201E
  EXPECT_EQ(Launch(WriteImage("a.dat", bytes)), LaunchResult::kReady);
  EXPECT_EQ(header.fileContent, 0x2A00u);
  EXPECT_EQ(header.pid, 0x201Eu);
  EXPECT_EQ(LogText(), u"打开文件\r\n打开文件成功\r\n读取crc\r\n");
  EXPECT_TRUE(state.g_fileImage.IsOpen());
  EXPECT_EQ(state.g_bImageOpen, 1);
}

TEST_F(LaunchTest, FileShorterThanTheHeadIsRefusedAndStaysOpen) {
  // 27 bytes is one short of the 28-byte head.
  EXPECT_EQ(Launch(WriteImage("short.dat", std::vector<uint8_t>(27, 1))),
            LaunchResult::kImageShorterThanHead);
  EXPECT_EQ(LogText(), u"打开文件\r\n打开文件成功\r\n文件不匹配");
  EXPECT_TRUE(state.g_fileImage.IsOpen());
}

// A download cut short must not cost the controller its firmware: the launch refuses the image
// before any worker could erase, and the log says why.
TEST_F(LaunchTest, BodyShorterThanAnnouncedIsRefusedBeforeTheUpdate) {
  struct Case {
    uint32_t fileContent;
    size_t bodyBytes;
    LaunchResult result;
  };
  // The first and third rows fix the boundary: 0x0FFF held of 0x1000 announced is refused, 0x1000
  // held is enough.
  for (const Case& c :
       {Case{0x1000, 0x0FFF, LaunchResult::kImageTruncated},
        Case{0x1000, 0, LaunchResult::kImageTruncated}, Case{0x1000, 0x1000, LaunchResult::kReady},
        Case{0x1000, 0x1400, LaunchResult::kReady},  // trailing bytes are fine
        Case{0, 0, LaunchResult::kReady}}) {
    SCOPED_TRACE(::testing::Message() << c.fileContent << " announced, " << c.bodyBytes << " held");
    EXPECT_EQ(Launch(WriteImage("cut.dat", c.fileContent, c.bodyBytes)), c.result);
    if (c.result == LaunchResult::kReady) continue;
    EXPECT_EQ(outcome.bodyBytes, c.bodyBytes);
    EXPECT_EQ(LogText(), u"打开文件\r\n打开文件成功\r\nimage truncated:fileContent:1000---body:" +
                             loglines::Hex(static_cast<uint32_t>(c.bodyBytes)) + u"\r\n");
    // Unlike a file too short for its head, a truncated image is closed again.
    EXPECT_FALSE(state.g_fileImage.IsOpen());
  }
}

TEST_F(LaunchTest, ImageThatCannotBeOpenedLeavesOnlyTheOpenLineAndTellsWhy) {
  const std::string held = WriteValidImage("held.dat");
  File holder;
  // The holder must stay open through the loop: the held file is a valid image, so only this
  // unshared handle makes opening it fail.
  ASSERT_TRUE(holder.Open(held, File::Mode::kReadUnshared));
  std::filesystem::create_directory(dir.Path("folder.dat"));
  const std::pair<std::string, FileError> cases[] = {
      {held, FileError::kInUse},
      {dir.Path("missing.dat"), FileError::kNotFound},
      {dir.Path("folder.dat"), FileError::kIsDirectory},
  };
  for (const auto& [path, why] : cases) {
    EXPECT_EQ(Launch(path), LaunchResult::kImageNotOpened) << path;
    EXPECT_EQ(outcome.fileError, why) << path;
    // All rounds share one log path, so a single line here also shows that each launch starts the
    // log afresh.
    EXPECT_EQ(LogText(), u"打开文件\r\n") << path;
    EXPECT_EQ(state.g_bImageOpen, 0);
  }
}

TEST_F(LaunchTest, LogThatCannotBeCreatedStopsTheLaunchAndTellsWhy) {
  // A folder cannot be made below a file.
  WriteValidImage("plain-file");
  logPath = dir.Path("plain-file/1.txt");
  EXPECT_EQ(Launch(WriteValidImage("a.dat")), LaunchResult::kLogNotCreated);
  ASSERT_EQ(outcome.logAttempts.size(), 1u);
  EXPECT_EQ(outcome.logAttempts[0].path, logPath);
  EXPECT_EQ(outcome.logAttempts[0].error, FileError::kNotFound);
}

TEST_F(LaunchTest, LogFallsBackToTheNextPlaceAndMakesItsFolderOnlyThen) {
  const std::string fallback = dir.Path("state/halvex-update/1.txt");
  EXPECT_FALSE(std::filesystem::exists(dir.Path("state")));
  WriteValidImage("plain-file");
  // Launch passes a single place, so this test calls PrepareUpdate itself to give it two.
  ASSERT_EQ(PrepareUpdate(state, WriteValidImage("a.dat"), {dir.Path("plain-file/1.txt"), fallback},
                          header)
                .result,
            LaunchResult::kReady);
  EXPECT_EQ(state.g_strLogPath, fallback);
  EXPECT_EQ(LogText(), u"打开文件\r\n打开文件成功\r\n读取crc\r\n");
}

TEST_F(LaunchTest, SecondChoiceClosesTheFirstAndStartsTheLogAnew) {
  const std::string image = WriteValidImage("a.dat");
  ASSERT_EQ(Launch(image), LaunchResult::kReady);
  // This extra line would show up below if the second launch appended to the old log.
  state.g_fileLog.WriteLog(u"开始升级\r\n");
  ASSERT_EQ(Launch(image), LaunchResult::kReady) << "the same file opens again";
  EXPECT_EQ(LogText(), u"打开文件\r\n打开文件成功\r\n读取crc\r\n");
}

}  // namespace
}  // namespace halvex
