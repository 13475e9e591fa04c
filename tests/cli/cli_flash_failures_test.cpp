/*
 * Runs the command-line tool's flash command against one failing setup per FailureCase and checks
 * what the user is left with: the exit code, the error text, the absence of a success message and
 * the state of the log. A case is plain data, whose device and sentence may hold marks for paths
 * that exist only once the test has made its temporary folder. The test writes the image there,
 * expands the marks, runs the tool to its end and then inspects its output and the log. The body
 * is shared by every instantiation of CliFlashFailure, including those for a single platform, so a
 * change here affects them too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "protocol/log_lines.h"
#include "tests/cli/flash_failure_case.h"
#include "tests/cli/image_files.h"
#include "tests/cli/tool_process.h"
#include "tests/support/update_rig.h"

namespace halvex::testing {
namespace {

// Stands {dir} and {image} in for their paths.
std::string Expand(std::string text, const std::string& dir, const std::string& image) {
  for (const auto& [mark, path] :
       {std::pair<std::string, std::string>{"{dir}", dir}, {"{image}", image}}) {
    // The search starts again from the beginning after each replacement, so a mark may occur
    // several times, but a path must not contain its own mark or the loop would not end. With dir
    // "/tmp/x/", "socket:{dir}nobody.sock" becomes "socket:/tmp/x/nobody.sock".
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
      text.replace(at, mark.size(), path);
    }
  }
  return text;
}

TEST_P(CliFlashFailure, ExitsWithItsCodeAndSaysWhatToDo) {
  const FailureCase& failure = GetParam();
  TempDir dir;
  const std::string image = WriteBytes(dir.Path("image.dat"), failure.image);
  const std::string log = dir.Path("1.txt");
  const std::string device = Expand(failure.device, dir.Path(""), image);
  std::vector<std::string> arguments = {"flash", image, "--log", log};
  // An empty device leaves the option out altogether, so the tool has to look for a controller
  // itself.
  if (!device.empty()) arguments.insert(arguments.end(), {"--device", device});
  arguments.insert(arguments.end(), failure.moreArguments.begin(), failure.moreArguments.end());

  const ProcessResult run = RunTool(arguments);
  EXPECT_EQ(run.exitCode, failure.exitCode) << run.err;
  // Title and sentence must follow each other directly, so a title carries its own line break, as
  // "File does not match\n" does. The sentence is expanded with the same paths as the device, and
  // further text may follow it.
  EXPECT_NE(run.err.find(failure.title + Expand(failure.sentence, dir.Path(""), image)),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.out.find("Updated successful!"), std::string::npos) << run.out;

  // A case without a log requires that no file exists at all, not even an empty one. The assertion
  // ends the test on a mismatch, before a missing log is read.
  ASSERT_EQ(std::filesystem::exists(log), failure.logWritten);
  if (!failure.logWritten) return;
  const std::vector<std::u16string> lines = ReadLogLines(log);
  // Calling back() below on an empty vector would be undefined.
  ASSERT_FALSE(lines.empty());
  // The success line may not appear anywhere in the log, not just at its end.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), loglines::kWriteSuccess), 0);
  // An empty lastLogText means that the case makes no claim about the last line, as for failures
  // during verification.
  if (!failure.lastLogText.empty()) {
    EXPECT_EQ(lines.back(), failure.lastLogText);
  }
}

// Among these cases, 1 stands for an unusable image or device path, 2 for no controller in time, 3
// for a controller that is unsupported, silent or lost, and 4 for a block that differs. The
// default image announces 0x5000 bytes and the area begins at 0x2000, which leaves 0x3000, the
// 12288 bytes in the messages, or three erase units of 0x1000.
INSTANTIATE_TEST_SUITE_P(
    Exits, CliFlashFailure,
    ::testing::Values(
        // What `info` names as stopping an update is refused before any controller is asked.
        FailureCase{"ImageForOtherProduct", "virtual", FailureImage(0x5000, 0x201F), 1,
                    kUpdateFailure,
                    "The controller was left as it was: this file is not a firmware image for "
                    "this controller (it is made for product type 0x201f, not for this "
                    "controller's 0x201e)",
                    false, u""},
        FailureCase{"FileShorterThanHead", "virtual", FirstBytes(FailureImage(), 27), 1,
                    "File does not match\n", "The file is shorter than the 28-byte image head",
                    false, u""},
        FailureCase{"BodyShorterThanAnnounced", "virtual", FailureImage(0x5000, 0x201E, 0x1000), 1,
                    kUpdateFailure, "The image holds only 4096 of the 20480 body bytes", false,
                    u""},
        FailureCase{"EmptyBody", "virtual", FailureImage(0), 1, kUpdateFailure,
                    "The image head announces an empty body (fileContent 0)", false, u""},
        FailureCase{"ImageEndsWhereTheAreaBegins", "virtual", FailureImage(0x2000), 1,
                    kUpdateFailure, "The image does not fit this controller's flash layout", true,
                    loglines::InvalidLayout(0x2000, 0x2000, 0x1000)},
        FailureCase{"NoFlashInformation", "virtual:no-flash-info", FailureImage(), 3,
                    kReplugInBootMode,
                    "The controller did not answer the request for its flash layout, and nothing "
                    "was erased",
                    true, u"fileContent:5000---ret:0\r\n"},
        FailureCase{"ChunksNotAcknowledged", "virtual:lost-acks", FailureImage(), 3,
                    kReplugInBootMode,
                    "The controller stopped acknowledging the image after 4600 of 12288 bytes",
                    true, u"写入失败\r\n"},
        FailureCase{"UnpluggedDuringTransfer", "virtual:unplug-transfer", FailureImage(), 3,
                    kReplugInBootMode,
                    "The controller was disconnected after 9200 of 12288 bytes had been written",
                    true, u"写入失败\r\n"},
        FailureCase{"UnpluggedDuringErase", "virtual:unplug-erase", FailureImage(), 3,
                    kReplugInBootMode,
                    "The controller was disconnected while erasing unit 2 of 3; nothing was "
                    "written yet: unplug the controller",
                    true, u"写入失败\r\n"},
        FailureCase{"UnpluggedDuringVerification", "virtual:unplug-verify", FailureImage(), 3,
                    kReplugInBootMode,
                    "The controller was disconnected during the check of flash block 2", true, u""},
        FailureCase{"BlockDiffers", "virtual:crc-mismatch", FailureImage(), 4, kUpdateFailure,
                    "The controller's flash block 2 differs from the image", true, u""},
        FailureCase{"HeadBlockDiffers", "virtual:crc-mismatch-head", FailureImage(), 4,
                    kUpdateFailure, "The controller's flash block 0 differs from the image", true,
                    u""},
        FailureCase{
            "UnsupportedDeviceType", "virtual:wrong-type", FailureImage(), 3, kUpdateFailure,
            "The controller reports device type 0x2030, which this updater does not support", false,
            u""},
        FailureCase{"SilentController", "virtual:silent", FailureImage(), 3, kReplugInBootMode,
                    "The controller does not answer", false, u""},
        FailureCase{"NothingAtTheDevicePath", "{dir}hidraw9", FailureImage(), 1, kUpdateFailure,
                    "--device {dir}hidraw9 is not a device: nothing exists at that path", false,
                    u""},
        FailureCase{"DevicePathIsAFile", "{image}", FailureImage(), 1, kUpdateFailure,
                    "--device {image} is not a device: it is not a HID interface of this system",
                    false, u""},
        FailureCase{"NoneAppearedInTimeAtTheDevicePath",
                    "{dir}hidraw9",
                    FailureImage(),
                    2,
                    kUpdateFailure,
                    "No controller in update mode appeared within 1 s",
                    false,
                    u"",
                    {"--wait", "1"}}),
    FailureCaseName);

}  // namespace
}  // namespace halvex::testing
