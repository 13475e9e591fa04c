/*
 * Runs the table of unusable image files through the whole dialog and checks what the user is
 * told, what the log says and what reaches the controller. Each file gets a new rig, so the
 * message boxes, the log and the received frames belong to that file alone. A file is either no
 * firmware image or an image cut short, and the notice must say the one and not the other.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/utf.h"
#include "protocol/command_frame.h"
#include "tests/support/dialog_rig.h"
#include "tests/support/image_file_table.h"

namespace halvex {
namespace {

using testing::DialogRig;
using testing::ImageFileCase;

bool Contains(const std::u16string& text, const std::string& piece) {
  return text.find(FromUtf8(piece)) != std::u16string::npos;
}

// The notice of the one box shown after choosing `file`.
std::u16string NoticeFor(DialogRig& rig, const ImageFileCase& file) {
  // The controller is plugged in before the start so that its type probe can enable the button,
  // which ChooseImage needs.
  rig.PlugController();
  rig.Start();
  EXPECT_TRUE(rig.ChooseImage(rig.WriteFile("chosen.dat", file.bytes)));
  rig.FinishUpdate();
  const std::vector<WindowCall> boxes = rig.MessageBoxes();
  EXPECT_EQ(boxes.size(), 1u);
  // The count is only expected, not asserted, because a function that returns a value cannot use
  // ASSERT; this return keeps boxes[0] from being read when there is no box.
  if (boxes.size() != 1) return {};
  EXPECT_EQ(boxes[0].boxIcon, MessageBoxIcon::kError);
  return boxes[0].text;
}

TEST(DialogImageCheck, AFileThatIsNoImageIsCalledSoAndACutShortImageKeepsItsNotice) {
  for (const ImageFileCase& file : testing::ImageFileCases()) {
    SCOPED_TRACE(file.name);
    DialogRig rig;
    const std::u16string notice = NoticeFor(rig, file);
    EXPECT_EQ(Contains(notice, testing::kNotFirmwareImage), file.notFirmware) << ToUtf8(notice);
    EXPECT_EQ(Contains(notice, testing::kCutShort), !file.notFirmware) << ToUtf8(notice);
    EXPECT_TRUE(Contains(notice, file.because)) << ToUtf8(notice);

    // Nothing was asked of the controller but its type, and the button waits for another file.
    EXPECT_EQ(rig.controller->CountReceived(CMD_FLASH_INFO), 0u);
    EXPECT_EQ(rig.controller->CountReceived(CMD_ERASE), 0u);
    EXPECT_TRUE(rig.ButtonEnabled());
    // The log says why, in the line of whichever check refused the file.
    const std::u16string log = rig.Log();
    // The launch writes this line only after its own checks have passed. A log without it means
    // that no worker ran, and a log with it means that the worker's type check did the refusing.
    const bool refusedAtLaunch = log.find(u"读取crc") == std::u16string::npos;
    const std::u16string why = !file.notFirmware ? u"image truncated:"
                               : refusedAtLaunch ? u"not a firmware image:"
                                                 : u"升级固件不匹配:";
    EXPECT_NE(log.find(why), std::u16string::npos) << ToUtf8(log);
  }
}

TEST(DialogImageCheck, SaysSoInChinese) {
  for (const ImageFileCase& file : testing::ImageFileCases()) {
    SCOPED_TRACE(file.name);
    DialogRig rig("zh_CN.UTF-8");
    const std::u16string notice = NoticeFor(rig, file);
    EXPECT_EQ(notice.find(u"此文件不是此手柄的固件文件") != std::u16string::npos, file.notFirmware)
        << ToUtf8(notice);
    EXPECT_EQ(notice.find(u"可能下载不完整") != std::u16string::npos, !file.notFirmware)
        << ToUtf8(notice);
  }
}

}  // namespace
}  // namespace halvex
