#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "protocol/log_lines.h"
#include "tests/cli/image_files.h"
#include "tests/cli/tool_process.h"
#include "tests/support/update_rig.h"

namespace halvex::testing {
namespace {

constexpr const char* kUpdateFailure = "Firmware update failure\n";
constexpr const char* kReplugInBootMode =
    "Firmware update failure, please handle work in BOOT mode\n";

// The virtual controller's update area starts at body offset 0x2000: a body of 0x5000 bytes
// gives a 12 KiB area (267 chunks, three blocks), enough for every scenario to strike.
std::vector<uint8_t> Image(uint32_t fileContent = 0x5000, uint32_t pid = 0x201E,
                           uint32_t bodyBytes = 0xFFFFFFFF) {
  return SampleBytes(fileContent, pid, bodyBytes);
}

struct FailureCase {
  const char* name;
  std::string device;  // --device; a leading "socket" is a socket path where nobody listens
  std::vector<uint8_t> image;
  int exitCode;
  std::string title;     // the localised line before the sentence, empty for none
  std::string sentence;  // a piece of the sentence
  bool logWritten;
  std::u16string lastLogText;  // empty: not checked
  std::vector<std::string> moreArguments = {};

  friend void PrintTo(const FailureCase& failure, std::ostream* os) { *os << failure.name; }
};

class CliFlashFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CliFlashFailure, ExitsWithItsCodeAndSaysWhatToDo) {
  const FailureCase& failure = GetParam();
  TempDir dir;
  const std::string image = WriteBytes(dir.Path("image.dat"), failure.image);
  const std::string log = dir.Path("1.txt");
  const std::string device =
      failure.device == "socket" ? "socket:" + dir.Path("nobody.sock") : failure.device;
  std::vector<std::string> arguments = {"flash", image, "--device", device, "--log", log};
  arguments.insert(arguments.end(), failure.moreArguments.begin(), failure.moreArguments.end());

  const ProcessResult run = RunTool(arguments);
  EXPECT_EQ(run.exitCode, failure.exitCode) << run.err;
  EXPECT_NE(run.err.find(failure.title + failure.sentence), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("Updated successful!"), std::string::npos) << run.out;

  ASSERT_EQ(std::filesystem::exists(log), failure.logWritten);
  if (!failure.logWritten) return;
  const std::vector<std::u16string> lines = ReadLogLines(log);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), loglines::kWriteSuccess), 0);
  if (!failure.lastLogText.empty()) {
    EXPECT_EQ(lines.back(), failure.lastLogText);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Exits, CliFlashFailure,
    ::testing::Values(
        FailureCase{"ImageForOtherProduct", "virtual", Image(0x5000, 0x201F), 1, kUpdateFailure,
                    "The image is made for product type 0x201f, not for this controller's 0x201e",
                    true, u"升级固件不匹配:gamepad_type:201e---pid:201f\r\n"},
        FailureCase{"FileShorterThanHead", "virtual", FirstBytes(Image(), 27), 1, "文件不匹配\n",
                    "The file is shorter than the 28-byte image head", true, u"文件不匹配"},
        FailureCase{"BodyShorterThanAnnounced", "virtual", Image(0x5000, 0x201E, 0x1000), 1,
                    kUpdateFailure, "The image holds only 4096 of the 20480 body bytes", false,
                    u""},
        FailureCase{"EmptyBody", "virtual", Image(0), 1, kUpdateFailure,
                    "The image head announces an empty body (fileContent 0)", true,
                    u"fileContent:0---ret:1\r\n"},
        FailureCase{"ImageEndsWhereTheAreaBegins", "virtual", Image(0x2000), 1, kUpdateFailure,
                    "The image does not fit this controller's flash layout", true,
                    loglines::InvalidLayout(0x2000, 0x2000, 0x1000)},
        FailureCase{"NoFlashInformation", "virtual:no-flash-info", Image(), 3, kReplugInBootMode,
                    "The controller did not answer the request for its flash layout, and nothing "
                    "was erased",
                    true, u"fileContent:5000---ret:0\r\n"},
        FailureCase{"ChunksNotAcknowledged", "virtual:lost-acks", Image(), 3, kReplugInBootMode,
                    "The controller stopped acknowledging the image after 4600 of 12288 bytes",
                    true, u"写入失败\r\n"},
        FailureCase{"UnpluggedDuringTransfer", "virtual:unplug-transfer", Image(), 3,
                    kReplugInBootMode,
                    "The controller was disconnected after 9200 of 12288 bytes had been written",
                    true, u"写入失败\r\n"},
        FailureCase{"UnpluggedDuringErase", "virtual:unplug-erase", Image(), 3, kReplugInBootMode,
                    "The controller was disconnected after 0 of 12288 bytes had been written", true,
                    u"写入失败\r\n"},
        FailureCase{"UnpluggedDuringVerification", "virtual:unplug-verify", Image(), 3,
                    kReplugInBootMode,
                    "The controller was disconnected during the check of flash block 2", true, u""},
        FailureCase{"BlockDiffers", "virtual:crc-mismatch", Image(), 4, kUpdateFailure,
                    "The controller's flash block 2 differs from the image", true, u""},
        FailureCase{"HeadBlockDiffers", "virtual:crc-mismatch-head", Image(), 4, kUpdateFailure,
                    "The controller's flash block 0 differs from the image", true, u""},
        FailureCase{
            "UnsupportedDeviceType", "virtual:wrong-type", Image(), 3, kUpdateFailure,
            "The controller reports device type 0x2030, which this updater does not support", false,
            u""},
        FailureCase{"SilentController", "virtual:silent", Image(), 3, kReplugInBootMode,
                    "The controller does not answer", false, u""},
        FailureCase{"NoController", "socket", Image(), 2, kUpdateFailure,
                    "No controller in update mode was found", false, u""},
        FailureCase{"NoneAppearedInTime",
                    "socket",
                    Image(),
                    2,
                    kUpdateFailure,
                    "No controller in update mode appeared within 1 s",
                    false,
                    u"",
                    {"--wait=1"}}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace halvex::testing
