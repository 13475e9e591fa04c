#include "app/update_launch.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/update_rig.h"

namespace halvex {
namespace {

using testing::ReadLogText;
using testing::TempDir;

class LaunchTest : public ::testing::Test {
 protected:
  std::string WriteImage(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir.Path(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  LaunchResult Launch(const std::string& image) {
    return PrepareUpdate(state, image, {logPath}, header);
  }
  // The log where the launch put it. It is opened unshared, so it is closed first.
  std::u16string LogText() {
    state.g_fileLog.Close();
    return ReadLogText(state.g_strLogPath);
  }

  TempDir dir;
  std::string logPath = dir.Path("1.txt");
  RunState state;
  kv_firmware_header header;
};

TEST_F(LaunchTest, HeadIsReadFromAFileOfAtLeastTwentyEightBytes) {
  std::vector<uint8_t> bytes(28, 0);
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
  EXPECT_EQ(Launch(WriteImage("short.dat", std::vector<uint8_t>(27, 1))),
            LaunchResult::kImageShorterThanHead);
  EXPECT_EQ(LogText(), u"打开文件\r\n打开文件成功\r\n文件不匹配");
  EXPECT_TRUE(state.g_fileImage.IsOpen());
}

TEST_F(LaunchTest, ImageThatCannotBeOpenedLeavesOnlyTheOpenLine) {
  const std::string held = WriteImage("held.dat", std::vector<uint8_t>(64, 1));
  File holder;
  ASSERT_TRUE(holder.Open(held, File::Mode::kReadUnshared));
  for (const std::string& path : {held, dir.Path("missing.dat")}) {
    EXPECT_EQ(Launch(path), LaunchResult::kImageNotOpened) << path;
    EXPECT_EQ(LogText(), u"打开文件\r\n") << path;
    EXPECT_EQ(state.g_bImageOpen, 0);
  }
}

TEST_F(LaunchTest, LogThatCannotBeCreatedStopsTheLaunch) {
  logPath = dir.Path("no-such-folder/1.txt");
  EXPECT_EQ(Launch(WriteImage("a.dat", std::vector<uint8_t>(64, 1))), LaunchResult::kLogNotCreated);
}

TEST_F(LaunchTest, LogFallsBackToTheNextPlaceThatTakesIt) {
  const std::string fallback = dir.Path("1-fallback.txt");
  ASSERT_EQ(PrepareUpdate(state, WriteImage("a.dat", std::vector<uint8_t>(64, 1)),
                          {dir.Path("no-such-folder/1.txt"), fallback}, header),
            LaunchResult::kReady);
  EXPECT_EQ(state.g_strLogPath, fallback);
  EXPECT_EQ(LogText(), u"打开文件\r\n打开文件成功\r\n读取crc\r\n");
}

TEST_F(LaunchTest, SecondChoiceClosesTheFirstAndStartsTheLogAnew) {
  const std::string image = WriteImage("a.dat", std::vector<uint8_t>(64, 1));
  ASSERT_EQ(Launch(image), LaunchResult::kReady);
  state.g_fileLog.WriteLog(u"开始升级\r\n");
  ASSERT_EQ(Launch(image), LaunchResult::kReady) << "the same file opens again";
  EXPECT_EQ(LogText(), u"打开文件\r\n打开文件成功\r\n读取crc\r\n");
}

}  // namespace
}  // namespace halvex
