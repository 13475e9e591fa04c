// The status line and the outcomes that the dialog tells: what the person at the window sees
// of the controller and of an update, in both languages.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/update_dlg.h"
#include "controller/virtual_scenarios.h"
#include "hid/device_change.h"
#include "platform/utf.h"
#include "protocol/command_frame.h"
#include "tests/support/dialog_rig.h"

namespace halvex {
namespace {

using testing::DialogRig;
using testing::ImageWithArea;
using testing::MessageBoxCall;
using Kind = WindowCall::Kind;
using Calls = std::vector<WindowCall>;

constexpr uint32_t kArea = 0x2A00;  // three erase units and three verified blocks

std::vector<uint8_t> Image(uint32_t pid = 0x201E) {
  SampleImageSpec spec = ImageWithArea(kArea);
  spec.pid = pid;
  return MakeSampleImage(spec);
}

std::u16string Status(DialogRig& rig) {
  return rig.window.GetWindowText(IDC_STATUS);
}

// Every text that the status line was given, in order.
std::vector<std::string> StatusTexts(DialogRig& rig) {
  std::vector<std::string> texts;
  for (const WindowCall& call : rig.window.Calls(Kind::kSetWindowText)) {
    if (call.control == IDC_STATUS) texts.push_back(ToUtf8(call.text));
  }
  return texts;
}

bool Contains(const std::u16string& text, const std::u16string& piece) {
  return text.find(piece) != std::u16string::npos;
}

TEST(StatusLine, SaysWhatTheControllerIsAndWhatToDo) {
  struct Case {
    const char* scenario;  // nullptr: no controller plugged in
    const char* locale;
    std::u16string status;
  };
  const Case cases[] = {
      {nullptr, "en_US.UTF-8", u"No controller: hold LB + RB while plugging the cable in."},
      {nullptr, "zh_CN.UTF-8", u"未找到手柄：按住 LB + RB 插入 USB 数据线。"},
      {"silent", "en_US.UTF-8", u"The controller does not answer: re-plug it holding LB + RB."},
      {"silent", "zh_CN.UTF-8", u"手柄没有回应：请按住 LB + RB 重新插入。"},
      {"wrong-type", "en_US.UTF-8",
       u"Controller type 0x2030 is not supported: check it is the right one."},
      {"wrong-type", "zh_CN.UTF-8", u"手柄类型 0x2030 不受支持：请确认手柄型号正确。"},
      {"normal", "en_US.UTF-8",
       u"Controller ready: click USB_Update and choose the firmware file."},
      {"normal", "zh_CN.UTF-8", u"手柄已就绪：点击升级按钮，选择固件文件。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.scenario ? c.scenario : "none") << " " << c.locale);
    DialogRig rig(c.locale);
    if (c.scenario != nullptr) {
      rig.controller = MakeVirtualController(*FindVirtualScenario(c.scenario));
      rig.PlugController();
    }
    rig.Start();
    EXPECT_EQ(ToUtf8(Status(rig)), ToUtf8(c.status));
  }
}

TEST(StatusLine, FollowsTheControllerComingAndGoing) {
  DialogRig rig;
  rig.Start();
  const std::u16string none = Status(rig);
  rig.PlugController();
  rig.Settle();
  EXPECT_TRUE(Contains(Status(rig), u"ready")) << ToUtf8(Status(rig));
  rig.bus.Unplug(rig.controller->Path());
  rig.Settle();
  EXPECT_EQ(Status(rig), none);
}

TEST(StatusLine, AControllerThisUserMayNotOpenIsToldEveryTimeItComes) {
  DialogRig rig;
  bool listed = false;  // the system lists the controller's node
  rig.dlg.m_permissionNotice = {[&] {
                                  return listed ? std::vector<std::string>{"/dev/hidraw3"}
                                                : std::vector<std::string>{};
                                },
                                u"fix", u"install the rule"};
  rig.controller->SetOpenable(false);
  const std::u16string denied = u"This user may not open the controller: install the rule";
  listed = true;
  rig.PlugController();
  rig.Start();
  EXPECT_EQ(Status(rig), denied);

  listed = false;
  rig.bus.Unplug(rig.controller->Path());
  rig.Settle();
  EXPECT_TRUE(Contains(Status(rig), u"No controller")) << ToUtf8(Status(rig));

  listed = true;
  rig.PlugController();
  rig.Settle();
  EXPECT_EQ(Status(rig), denied);
  EXPECT_FALSE(rig.ButtonEnabled());
  EXPECT_EQ(rig.MessageBoxes().size(), 1u) << "the box comes once";
}

TEST(StatusLine, TellsEachPhaseOfAnUpdateWithItsFigures) {
  DialogRig rig;
  rig.PlugController();
  rig.Start();
  rig.window.ClearCalls();
  ASSERT_TRUE(rig.ChooseImage(rig.WriteFile("a.dat", Image())));
  rig.FinishUpdate();

  std::vector<std::string> texts = StatusTexts(rig);
  // The writing figures: one text per new percentage, rising to 100.
  std::vector<std::string> writing;
  std::erase_if(texts, [&](const std::string& text) {
    if (!text.starts_with("Writing ")) return false;
    writing.push_back(text);
    return true;
  });
  ASSERT_FALSE(writing.empty());
  EXPECT_EQ(writing.back(), "Writing 100 %...");
  for (size_t i = 1; i < writing.size(); ++i) {
    EXPECT_LT(std::stoi(writing[i - 1].substr(8)), std::stoi(writing[i].substr(8))) << writing[i];
  }
  // Blocks 2 and up are checked before the head is saved, blocks 0 and 1 after it.
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Reading the controller's flash layout...",
                       "Erasing unit 1 of 3...",
                       "Erasing unit 2 of 3...",
                       "Erasing unit 3 of 3...",
                       "Verifying block 1 of 3...",
                       "Saving the image head...",
                       "Verifying block 2 of 3...",
                       "Verifying block 3 of 3...",
                       "Closing the update, a few seconds...",
                       "Done, every block matches: re-plug the controller to update again.",
                   }));
}

TEST(StatusLine, PhasesInChinese) {
  DialogRig rig("zh_CN.UTF-8");
  rig.PlugController();
  rig.Start();
  rig.window.ClearCalls();
  ASSERT_TRUE(rig.ChooseImage(rig.WriteFile("a.dat", Image())));
  rig.FinishUpdate();
  const std::vector<std::string> texts = StatusTexts(rig);
  for (const char* expected :
       {"正在擦除第 2 个单元，共 3 个...", "正在写入 100 %...", "正在校验第 3 块，共 3 块...",
        "完成，所有块均一致：重新插入手柄后可再次升级。"}) {
    EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
  }
}

// After an end the line says how it ended in a few words and what the button waits for: a
// new file at once when nothing reached the controller, a re-plug otherwise.
TEST(StatusLine, AfterAnEndSaysHowItEndedAndWhatComesNext) {
  struct Case {
    const char* scenario;
    uint32_t pid;
    std::u16string status;
  };
  const Case cases[] = {
      {"normal", 0x201E, u"Done, every block matches: re-plug the controller to update again."},
      {"no-save-head", 0x201E,
       u"Written, not fully verified: re-plug the controller to update again."},
      {"crc-mismatch", 0x201E,
       u"Failed, flash block 2 differs from the image: re-plug the controller to update again."},
      {"unplug-transfer", 0x201E,
       u"Disconnected while writing, firmware incomplete: re-plug the controller to update "
       u"again."},
      {"lost-acks", 0x201E,
       u"Failed while writing, firmware incomplete: re-plug the controller to update again."},
      {"no-flash-info", 0x201E,
       u"Failed, the controller did not tell its flash layout: re-plug the controller to "
       u"update again."},
      {"normal", 0x201F,
       u"Not started, the image is for another product: choose the firmware "
       u"file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.scenario << " " << std::hex << c.pid);
    DialogRig rig;
    rig.controller = MakeVirtualController(*FindVirtualScenario(c.scenario));
    rig.PlugController();
    rig.Start();
    ASSERT_TRUE(rig.ChooseImage(rig.WriteFile("a.dat", Image(c.pid))));
    rig.FinishUpdate();
    EXPECT_EQ(ToUtf8(Status(rig)), ToUtf8(c.status));
    EXPECT_EQ(rig.ButtonEnabled(), c.pid != 0x201E);
  }
}

// Where the controller was lost decides the words: the phase it left in, in both languages,
// and no cable blamed for a failure that comes back at the same place whatever the cable.
TEST(UpdateOutcome, TheEndSaysWhereTheControllerWasLost) {
  VirtualControllerSettings smallFlash;
  smallFlash.flashSize = 0x2000;  // two of the image's three erase units
  const auto unplugAt = [](uint16_t command, uint32_t occurrence) {
    return std::vector<VirtualFault>{{VirtualFault::Kind::kUnplug, command, occurrence, 1, 0}};
  };
  struct Case {
    const char* name;
    const char* locale;
    VirtualControllerSettings settings;
    std::vector<VirtualFault> faults;
    std::u16string status;
    std::u16string notice;  // a piece of it
    bool blamesTheCable;
    uint8_t oldFirmware = 0xFF;  // what the flash held before
  };
  const Case cases[] = {
      {"unplugged at the second erase unit",
       "en_US.UTF-8",
       {},
       unplugAt(CMD_ERASE, 2),
       u"Disconnected while erasing, nothing written: re-plug the controller to update again.",
       u"The controller was disconnected while erasing unit 2 of 3; nothing was written yet: "
       u"unplug the controller",
       false},
      {"unplugged at the second erase unit",
       "zh_CN.UTF-8",
       {},
       unplugAt(CMD_ERASE, 2),
       u"擦除时手柄被断开，尚未写入：重新插入手柄后可再次升级。",
       u"擦除第 2 个单元（共 3 个）时手柄被断开，尚未写入任何内容：拔下手柄",
       false},
      {"unplugged at the first erase unit",
       "en_US.UTF-8",
       {},
       unplugAt(CMD_ERASE, 1),
       u"Disconnected while erasing, nothing written: re-plug the controller to update again.",
       u"while erasing unit 1 of 3; nothing was written yet",
       false},
      {"image larger than the flash",
       "en_US.UTF-8",
       smallFlash,
       {},
       u"Failed, the erase of unit 3 of 3 was not confirmed: re-plug the controller to update "
       u"again.",
       u"The controller did not confirm the erase of unit 3 of 3 although it answered the "
       u"requests after it, so the image is most likely larger than its flash",
       false},
      {"image larger than the flash",
       "zh_CN.UTF-8",
       smallFlash,
       {},
       u"失败，第 3 个单元（共 3 个）的擦除未被确认：重新插入手柄后可再次升级。",
       u"手柄没有确认第 3 个单元（共 3 个）的擦除，但回应了之后的请求，因此固件很可能比手柄的闪存"
       u"大",
       false},
      // Erases carried out but never answered, over the earlier firmware: the first unit's is
      // lost, the units after it keep what they held, and block 2 differs because of it.
      {"erase never answered",
       "en_US.UTF-8",
       {},
       {{VirtualFault::Kind::kSilent, CMD_ERASE, 1, 0, 0}},
       u"Failed, the erase of unit 1 of 3 was not confirmed: re-plug the controller to update "
       u"again.",
       u"The controller did not confirm the erase of unit 1 of 3 although it answered the "
       u"requests after it",
       false,
       0x5A},
      {"unplugged at the flash layout",
       "en_US.UTF-8",
       {},
       unplugAt(CMD_FLASH_INFO, 1),
       u"Disconnected before telling its flash layout: re-plug the controller to update again.",
       u"The controller was disconnected before it told its flash layout, and nothing was erased",
       false},
      {"unplugged at the flash layout",
       "zh_CN.UTF-8",
       {},
       unplugAt(CMD_FLASH_INFO, 1),
       u"告知闪存布局前手柄被断开：重新插入手柄后可再次升级。",
       u"手柄在告知闪存布局之前被断开，未擦除任何内容",
       false},
      {"unplugged at the first chunk",
       "en_US.UTF-8",
       {},
       unplugAt(CMD_WRITE_DATA, 1),
       u"Disconnected while writing, firmware incomplete: re-plug the controller to update "
       u"again.",
       u"The controller was disconnected after 0 of 10752 bytes had been written",
       false},
      {"unplugged at the check of block 2",
       "en_US.UTF-8",
       {},
       unplugAt(CMD_BLOCK_CRC, 1),
       u"Disconnected while checking: re-plug the controller to update again.",
       u"The controller was disconnected during the check of flash block 2",
       false},
      {"unplugged at the save-head request",
       "en_US.UTF-8",
       {},
       unplugAt(CMD_SAVE_HEAD, 1),
       u"Disconnected while checking: re-plug the controller to update again.",
       u"disconnected while saving the image head or during the check of flash block 0 (every "
       u"block from 2 on matched)",
       false},
      {"unplugged at the save-head request",
       "zh_CN.UTF-8",
       {},
       unplugAt(CMD_SAVE_HEAD, 1),
       u"校验时手柄被断开：重新插入手柄后可再次升级。",
       u"手柄在保存固件头或校验闪存块 0 时被断开（从第 2 块起均一致）",
       false},
      {"unplugged at the check of block 1",
       "en_US.UTF-8",
       {},
       unplugAt(CMD_BLOCK_CRC, 3),
       u"Disconnected while checking: re-plug the controller to update again.",
       u"The controller was disconnected during the check of flash block 1",
       false},
      {"block 2 differs",
       "en_US.UTF-8",
       {},
       {{VirtualFault::Kind::kCorruptBlock, CMD_BLOCK_CRC, 1, 0, 2}},
       u"Failed, flash block 2 differs from the image: re-plug the controller to update again.",
       u"Should block 2 differ again, the fault lies in the controller's flash, not in the cable.",
       false},
      {"block 2 differs",
       "zh_CN.UTF-8",
       {},
       {{VirtualFault::Kind::kCorruptBlock, CMD_BLOCK_CRC, 1, 0, 2}},
       u"失败，闪存块 2 与固件文件不一致：重新插入手柄后可再次升级。",
       u"如果闪存块 2 再次不一致，问题出在手柄的闪存，而不在数据线。",
       false},
      // A controller that stops answering in the middle of the transfer may well be the cable's.
      {"acknowledgements lost",
       "en_US.UTF-8",
       {},
       {{VirtualFault::Kind::kSilent, CMD_WRITE_DATA, 101, 0, 0}},
       u"Failed while writing, firmware incomplete: re-plug the controller to update again.",
       u"stopped acknowledging the image after 4600 of 10752 bytes",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.locale);
    DialogRig rig(c.locale);
    rig.controller = std::make_shared<VirtualController>(c.settings);
    for (const VirtualFault& fault : c.faults) rig.controller->AddFault(fault);
    std::fill(rig.controller->MutableFlash().begin(), rig.controller->MutableFlash().end(),
              c.oldFirmware);
    rig.PlugController();
    rig.Start();
    ASSERT_TRUE(rig.ChooseImage(rig.WriteFile("a.dat", Image())));
    rig.FinishUpdate();
    EXPECT_EQ(ToUtf8(Status(rig)), ToUtf8(c.status));
    const Calls boxes = rig.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Contains(boxes[0].text, c.notice)) << ToUtf8(boxes[0].text);
    const bool chinese = std::string(c.locale) == "zh_CN.UTF-8";
    EXPECT_EQ(Contains(boxes[0].text, chinese ? u"请检查数据线" : u"check the cable"),
              c.blamesTheCable)
        << ToUtf8(boxes[0].text);
  }
}

// The command line calls this exit 6: the dialog must not call it a success either.
TEST(UpdateOutcome, HeadNotSavedIsANoticeNotASuccess) {
  for (const char* locale : {"en_US.UTF-8", "zh_CN.UTF-8"}) {
    SCOPED_TRACE(locale);
    DialogRig rig(locale);
    rig.controller = MakeVirtualController(*FindVirtualScenario("no-save-head"));
    rig.PlugController();
    rig.Start();
    ASSERT_TRUE(rig.ChooseImage(rig.WriteFile("a.dat", Image())));
    rig.FinishUpdate();

    const Calls boxes = rig.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::u16string notice = boxes[0].text;
    const bool chinese = std::string(locale) == "zh_CN.UTF-8";
    EXPECT_TRUE(Contains(
        notice, chinese ? u"第 0 块和第 1 块未经校验" : u"blocks 0 and 1 were not checked"))
        << ToUtf8(notice);
    EXPECT_FALSE(Contains(notice, chinese ? u"更新成功" : u"successful")) << ToUtf8(notice);
    EXPECT_TRUE(Contains(notice, FromUtf8(rig.logPath))) << ToUtf8(notice);
    EXPECT_FALSE(rig.window.IsWindowVisible(IDC_SUCCESS_LABEL));
    EXPECT_FALSE(rig.ButtonEnabled());
    EXPECT_TRUE(rig.controller->EndUpdateReceived()) << "the update itself ran to its end";
  }
}

// The controller leaves while the user looks for the file: the removal is still on its way
// when the chooser returns.
TEST(UpdateLaunch, ControllerUnpluggedWhileChoosingStartsNothing) {
  for (const char* locale : {"en_US.UTF-8", "zh_CN.UTF-8"}) {
    SCOPED_TRACE(locale);
    DialogRig rig(locale);
    rig.PlugController();
    rig.Start();
    const std::string image = rig.WriteFile("a.dat", Image());
    rig.bus.Unplug(rig.controller->Path());
    ASSERT_TRUE(rig.ChooseImage(image));
    rig.Settle();

    const Calls boxes = rig.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Contains(boxes[0].text, std::string(locale) == "zh_CN.UTF-8"
                                            ? u"选择文件时手柄被拔下"
                                            : u"unplugged while the file was being chosen"))
        << ToUtf8(boxes[0].text);
    EXPECT_FALSE(rig.dlg.m_hUpdateThread.IsRunning());
    EXPECT_FALSE(std::filesystem::exists(rig.logPath)) << "no log was begun";
    EXPECT_FALSE(rig.state.g_fileImage.IsOpen());
    EXPECT_EQ(rig.controller->CountReceived(CMD_FLASH_INFO), 0u);
    EXPECT_FALSE(rig.ButtonEnabled());
    const std::vector<std::string> texts = StatusTexts(rig);
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        ToUtf8(std::string(locale) == "zh_CN.UTF-8"
                                   ? u"手柄已被拔下：未开始升级。"
                                   : u"The controller was unplugged: nothing was started.")),
              texts.end());
  }
}

// The controller is re-plugged while the user looks for the file: the arrival starts a type
// probe inside the chooser's loop, and an update chosen before the probe's answer has been
// handled must wait for it, not race it.
TEST(UpdateLaunch, ControllerReplugWhileChoosingStartsNothingUntilItIsReady) {
  DialogRig rig;
  rig.PlugController();
  rig.Start();
  const std::string image = rig.WriteFile("a.dat", Image());
  rig.window.QueueOpenFileAnswer(image, [&rig] {
    rig.bus.Unplug(rig.controller->Path());
    rig.PlugController();
    // The arrival handled as the chooser's loop would hand it over; the answer that the probe
    // posts stays queued until the chooser has returned, whenever the probe ends.
    rig.dlg.OnDeviceChange(kDbtDeviceArrival, 0);
  });
  ASSERT_TRUE(rig.window.ClickUpdateButton());

  const Calls boxes = rig.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(Contains(boxes[0].text, u"changed while the file was being chosen"))
      << ToUtf8(boxes[0].text);
  EXPECT_FALSE(std::filesystem::exists(rig.logPath)) << "no log was begun";
  EXPECT_EQ(rig.controller->CountReceived(CMD_FLASH_INFO), 0u);

  // Once the probe has answered, the next choice updates the controller to its end.
  rig.Settle();
  ASSERT_TRUE(rig.ButtonEnabled());
  ASSERT_TRUE(rig.ChooseImage(image));
  rig.FinishUpdate();
  EXPECT_TRUE(rig.controller->EndUpdateReceived());
}

// The close question is open when the update ends: it goes, and the outcome takes its place;
// the dialog stays open.
TEST(DialogClose, TheQuestionEndsWhenTheUpdateEnds) {
  struct Case {
    const char* scenario;
    std::u16string outcome;  // a piece of the box that follows
  };
  const Case cases[] = {
      {"normal", u"Updated successful!"},
      {"crc-mismatch", u"flash block 2 differs from the image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    DialogRig rig;
    rig.controller = MakeVirtualController(*FindVirtualScenario(c.scenario));
    rig.PlugController();
    rig.Start();
    ASSERT_NO_FATAL_FAILURE(rig.HoldWorkerInFirstExchange(rig.WriteFile("a.dat", Image())));
    rig.window.ClearCalls();
    rig.window.QueueMessageBoxAction([&] {
      rig.clock.Release();
      rig.FinishUpdate();
    });
    EXPECT_FALSE(rig.window.Close()) << "an ended question does not close the dialog";
    EXPECT_TRUE(rig.window.IsOpen());

    const Calls calls = rig.window.Calls();
    std::vector<Kind> boxes;
    for (const WindowCall& call : calls) {
      if (call.kind == Kind::kMessageBox || call.kind == Kind::kEndOpenQuestion) {
        boxes.push_back(call.kind);
      }
    }
    EXPECT_EQ(boxes,
              (std::vector<Kind>{Kind::kMessageBox, Kind::kEndOpenQuestion, Kind::kMessageBox}));
    const Calls shown = rig.MessageBoxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].buttons, MessageBoxButtons::kYesNo);
    EXPECT_TRUE(Contains(shown[1].text, c.outcome)) << ToUtf8(shown[1].text);
  }
}

// Yes came while the update stood in its last pause, past the last check: the update completed
// anyway, and the user learns it before the program ends.
TEST(DialogClose, YesDuringTheLastPauseOfACompletedUpdateIsTold) {
  DialogRig rig;
  rig.PlugController();
  rig.Start();
  ASSERT_NO_FATAL_FAILURE(rig.HoldWorkerInFirstExchange(rig.WriteFile("a.dat", Image())));
  rig.window.QueueMessageBoxAction(
      [&] {
        rig.clock.Hold(2000);  // the pause before the end of the update
        ASSERT_TRUE(rig.clock.WaitForHeldSleeper());
      },
      MessageBoxResult::kYes);
  EXPECT_TRUE(rig.window.Close());
  rig.window.ClearCalls();
  rig.clock.Release();
  rig.dlg.AfterModalRun();

  EXPECT_TRUE(rig.controller->EndUpdateReceived());
  const Calls boxes = rig.MessageBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(),
            MessageBoxCall(u"The update had completed before it could be stopped: the controller "
                           u"holds the new firmware, and every block matches the image.",
                           MessageBoxButtons::kOk));
}

// The update clears its flag before its last pause; the dialog still counts it as running
// until its worker has ended, so a close there asks, and the ending is told either way.
TEST(DialogClose, TheLastPauseStillAsksAndTheEndingIsTold) {
  struct Case {
    const char* what;
    MessageBoxResult answer;
    bool closes;
    std::u16string told;
  };
  const Case cases[] = {
      {"No, then the update ends", MessageBoxResult::kNo, false, u"Updated successful!"},
      {"Yes", MessageBoxResult::kYes, true,
       u"The update had completed before it could be stopped: the controller holds the new "
       u"firmware, and every block matches the image."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DialogRig rig;
    rig.PlugController();
    rig.Start();
    rig.clock.Hold(2000);  // the pause before the end of the update
    ASSERT_TRUE(rig.ChooseImage(rig.WriteFile("a.dat", Image())));
    ASSERT_TRUE(rig.clock.WaitForHeldSleeper());
    ASSERT_EQ(rig.state.g_bUpdating.load(), 0) << "cleared before the pause";
    rig.window.ClearCalls();
    rig.window.QueueMessageBoxAnswer(c.answer);
    EXPECT_EQ(rig.window.Close(), c.closes);
    rig.clock.Release();
    if (c.closes) {
      rig.dlg.AfterModalRun();
    } else {
      rig.FinishUpdate();
      EXPECT_TRUE(rig.window.IsOpen());
    }
    // After Yes the worker's own success box meets a closed window, which answers it unseen;
    // the ending is then told last, by the dialog.
    const Calls boxes = rig.MessageBoxes();
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes.front().buttons, MessageBoxButtons::kYesNo) << "the question";
    EXPECT_EQ(ToUtf8(boxes.back().text), ToUtf8(c.told));
    EXPECT_TRUE(rig.controller->EndUpdateReceived());
  }
}

// Yes came during the exchange that then failed: the program ends, but says what failed.
TEST(DialogClose, YesDuringAnExchangeThatFailsTellsTheFailure) {
  DialogRig rig;
  rig.controller = MakeVirtualController(*FindVirtualScenario("crc-mismatch"));
  rig.PlugController();
  rig.Start();
  rig.clock.Hold(20);  // the pause before the answer of block 2's checksum
  ASSERT_TRUE(rig.ChooseImage(rig.WriteFile("a.dat", Image())));
  ASSERT_TRUE(rig.clock.WaitForHeldSleeper());
  rig.window.QueueMessageBoxAnswer(MessageBoxResult::kYes);
  EXPECT_TRUE(rig.window.Close());
  rig.window.ClearCalls();
  rig.clock.Release();
  rig.dlg.AfterModalRun();
  const Calls boxes = rig.MessageBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_TRUE(Contains(boxes.back().text, u"flash block 2 differs from the image"))
      << ToUtf8(boxes.back().text);
}

TEST(DialogClose, YesThatStoppedTheUpdateIsNotToldAsCompleted) {
  DialogRig rig;
  rig.PlugController();
  rig.Start();
  ASSERT_NO_FATAL_FAILURE(rig.HoldWorkerInFirstExchange(rig.WriteFile("a.dat", Image())));
  rig.window.QueueMessageBoxAnswer(MessageBoxResult::kYes);
  EXPECT_TRUE(rig.window.Close());
  rig.window.ClearCalls();
  rig.clock.Release();
  rig.dlg.AfterModalRun();
  EXPECT_FALSE(rig.controller->EndUpdateReceived());
  EXPECT_EQ(rig.MessageBoxes(), Calls{});
}

// The type probe runs beside the dialog: the window is up, says what it waits for and closes
// at once, while the controller is still being asked.
TEST(TypeProbe, TheWindowNeverWaitsForIt) {
  DialogRig rig;
  rig.controller = MakeVirtualController(*FindVirtualScenario("silent"));
  rig.PlugController();
  rig.window.Open(rig.dlg);
  EXPECT_EQ(Status(rig), u"Controller found: asking its type...");
  EXPECT_FALSE(rig.ButtonEnabled()) << "enabled only by an answer";
  EXPECT_TRUE(rig.window.Close()) << "no question: no update runs";
  rig.dlg.AfterModalRun();
  EXPECT_FALSE(rig.dlg.m_hUpdateThread.IsRunning());
}

// The answers of a controller that left while it was asked are not taken for the one that
// came instead.
TEST(TypeProbe, AControllerSwappedDuringTheProbeIsAskedAgain) {
  struct Case {
    const char* first;
    const char* second;
    bool enabled;
    std::u16string status;
  };
  const Case cases[] = {
      {"wrong-type", "normal", true,
       u"Controller ready: click USB_Update and choose the firmware file."},
      {"normal", "wrong-type", false,
       u"Controller type 0x2030 is not supported: check it is the right one."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    DialogRig rig;
    rig.controller = MakeVirtualController(*FindVirtualScenario(c.first));
    rig.PlugController();
    rig.window.Open(rig.dlg);
    rig.bus.Unplug(rig.controller->Path());
    rig.controller = MakeVirtualController(*FindVirtualScenario(c.second));
    rig.PlugController();
    rig.Settle();
    EXPECT_EQ(rig.ButtonEnabled(), c.enabled);
    EXPECT_EQ(ToUtf8(Status(rig)), ToUtf8(c.status));
    EXPECT_EQ(rig.controller->CountReceived(CMD_QUERY_TYPE), 10u);
  }
}

// The window updates one controller. With several plugged in it keeps the first it finds and
// says so while it asks its type and once it is ready; a second one that leaves gives back the
// plain texts.
struct TwoControllers {
  explicit TwoControllers(const char* firstScenario = "normal",
                          const char* secondScenario = "normal", const char* locale = "en_US.UTF-8")
      : rig(locale),
        second(
            MakeVirtualController(*FindVirtualScenario(secondScenario), "virtual:controller-2")) {
    rig.controller = MakeVirtualController(*FindVirtualScenario(firstScenario));
    rig.PlugController();
    rig.bus.Plug(second);
  }

  // Perhaps asked its type, but nothing of an update.
  static bool Untouched(const VirtualController& controller) {
    return !controller.EndUpdateReceived() &&
           std::ranges::all_of(controller.Flash(), [](uint8_t byte) { return byte == 0xFF; });
  }

  // Flashes an image and checks that it reached `target` and nothing reached `other`.
  void ExpectUpdateGoesTo(const VirtualController& target, const VirtualController& other) {
    const std::vector<uint8_t> image = Image();
    ASSERT_TRUE(rig.ChooseImage(rig.WriteFile("a.dat", image)));
    rig.FinishUpdate();
    const uint32_t start = target.Settings().updateStart;
    const std::vector<uint8_t> area = testing::UpdateArea(image, start, start + kArea);
    ASSERT_GE(target.Flash().size(), area.size());
    EXPECT_TRUE(std::equal(area.begin(), area.end(), target.Flash().begin()));
    EXPECT_TRUE(target.EndUpdateReceived());
    EXPECT_TRUE(Untouched(other)) << "the other controller was written to";
  }

  DialogRig rig;
  std::shared_ptr<VirtualController> second;
};

const std::u16string kReady = u"Controller ready: click USB_Update and choose the firmware file.";
const std::u16string kUnsupported =
    u"Controller type 0x2030 is not supported: check it is the right one.";
const std::u16string kTwo = u"2 controllers: the first one found is updated; unplug the others.";

TEST(ManyControllers, TheStatusSaysSoAndTheUpdateGoesToTheFirst) {
  TwoControllers two;
  DialogRig& rig = two.rig;
  rig.window.Open(rig.dlg);
  EXPECT_EQ(ToUtf8(Status(rig)), ToUtf8(kTwo)) << "while the probe runs";
  rig.Settle();
  EXPECT_EQ(ToUtf8(Status(rig)), ToUtf8(kTwo)) << "once ready";
  EXPECT_TRUE(rig.ButtonEnabled());
  EXPECT_EQ(two.second->CountReceived(CMD_QUERY_TYPE), 0u) << "only the first is asked its type";
  two.ExpectUpdateGoesTo(*rig.controller, *two.second);
}

TEST(ManyControllers, SaysSoInChinese) {
  TwoControllers two("normal", "normal", "zh_CN.UTF-8");
  two.rig.Start();
  EXPECT_EQ(ToUtf8(Status(two.rig)), "已连接 2 个手柄：只升级找到的第一个，请拔下其他手柄。");
}

TEST(ManyControllers, TheCountFollowsThePlugs) {
  TwoControllers two;
  DialogRig& rig = two.rig;
  const auto third = MakeVirtualController(*FindVirtualScenario("normal"), "virtual:controller-3");
  rig.bus.Plug(third);
  rig.Start();
  EXPECT_EQ(ToUtf8(Status(rig)),
            "3 controllers: the first one found is updated; unplug the others.");
  rig.bus.Unplug(third->Path());
  rig.Settle();
  EXPECT_EQ(ToUtf8(Status(rig)), ToUtf8(kTwo));
  rig.bus.Unplug(two.second->Path());
  rig.Settle();
  EXPECT_EQ(ToUtf8(Status(rig)), ToUtf8(kReady));
  EXPECT_TRUE(rig.ButtonEnabled());
  rig.bus.Plug(two.second);
  rig.Settle();
  EXPECT_EQ(ToUtf8(Status(rig)), ToUtf8(kTwo)) << "a second one plugged in while ready";
  EXPECT_TRUE(rig.ButtonEnabled());
}

// Another one leaves while the line speaks of the kept one: what it says stays.
TEST(ManyControllers, AnotherLeavingLeavesTheKeptOnesText) {
  TwoControllers two("wrong-type");
  DialogRig& rig = two.rig;
  rig.Start();
  EXPECT_EQ(ToUtf8(Status(rig)), ToUtf8(kUnsupported));
  rig.bus.Unplug(two.second->Path());
  rig.Settle();
  EXPECT_EQ(ToUtf8(Status(rig)), ToUtf8(kUnsupported));
  EXPECT_FALSE(rig.ButtonEnabled());
}

// The one kept leaves: the other, found first now, is asked its type before the button may
// flash it, and an update goes to it.
TEST(ManyControllers, WhenTheKeptOneLeavesTheOtherIsAskedAndUpdated) {
  struct Case {
    const char* second;
    bool enabled;
    std::u16string status;
  };
  const Case cases[] = {
      {"normal", true, kReady},
      {"wrong-type", false, kUnsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    TwoControllers two("normal", c.second);
    DialogRig& rig = two.rig;
    rig.Start();
    EXPECT_EQ(ToUtf8(Status(rig)), ToUtf8(kTwo));
    rig.bus.Unplug(rig.controller->Path());
    rig.Settle();
    EXPECT_EQ(ToUtf8(Status(rig)), ToUtf8(c.status));
    EXPECT_EQ(rig.ButtonEnabled(), c.enabled);
    EXPECT_GT(two.second->CountReceived(CMD_QUERY_TYPE), 0u);
    if (c.enabled) two.ExpectUpdateGoesTo(*two.second, *rig.controller);
  }
}

}  // namespace
}  // namespace halvex
