#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>

#include "app/texts.h"
#include "app/update_app.h"
#include "app/update_dlg.h"
#include "controller/virtual_scenarios.h"
#include "platform/file.h"
#include "platform/utf.h"
#include "protocol/command_frame.h"
#include "tests/support/dialog_rig.h"

namespace halvex {
namespace {

using testing::DialogRig;
using testing::ImageWithArea;
using testing::kTitle;
using testing::MessageBoxCall;
using testing::ScopedEnvironmentVariable;
using testing::ShowCall;
using Kind = WindowCall::Kind;
using Calls = std::vector<WindowCall>;

// That is 10752 bytes, sent as 234 chunks of at most 46 bytes: 233 full ones and a last one of 34.
constexpr uint32_t kArea = 0x2A00;  // three erase units, so that block 2 is checked too
// The log of a launch that passed its own checks. Anything shorter shows which check stopped it,
// and 开始升级 after these lines shows that the worker began the sequence.
const std::u16string kLaunchLines = u"打开文件\r\n打开文件成功\r\n读取crc\r\n";

// The default is the type that the rig's controller reports, so another value gives an image that
// is sound but made for a different product.
std::vector<uint8_t> Image(uint32_t pid = 0x201E) {
  SampleImageSpec spec = ImageWithArea(kArea);
  spec.pid = pid;
  return MakeSampleImage(spec);
}

// A 28-byte image for another product, announcing no body: the worker starts and stops at
// the type check.
std::vector<uint8_t> HeadOnlyForAnotherProduct() {
  SampleImageSpec spec;
  spec.fileContent = 0;
  spec.pid = 0x201F;
  spec.bodyBytes = 0;
  return MakeSampleImage(spec);
}

// The text of the one notice shown, or a failure when there was not exactly one.
std::u16string OnlyNotice(DialogRig& rig) {
  const Calls boxes = rig.MessageBoxes();
  EXPECT_EQ(boxes.size(), 1u);
  // Only a void function can use ASSERT, so the count is expected above and this return protects
  // the access to boxes[0].
  if (boxes.size() != 1) return {};
  EXPECT_EQ(boxes[0].buttons, MessageBoxButtons::kOk);
  EXPECT_EQ(boxes[0].caption, kTitle);
  return boxes[0].text;
}

bool Contains(const std::u16string& text, const std::u16string& piece) {
  return text.find(piece) != std::u16string::npos;
}

TEST(UpdateLaunch, CancelledFileDialogOnlyHidesTheLabel) {
  DialogRig rig;
  rig.PlugController();
  rig.Start();
  // The comparison below is exact, so the calls made during the start must be gone first.
  rig.window.ClearCalls();
  ASSERT_TRUE(rig.window.ClickUpdateButton());

  // No answer was queued for the chooser, which counts as a cancel. The order matters too: the
  // success label of an earlier update goes away before the chooser opens.
  EXPECT_EQ(rig.window.Calls(), (Calls{ShowCall(IDC_SUCCESS_LABEL, false),
                                       WindowCall{.kind = Kind::kGetOpenFileName}}));
  ASSERT_EQ(rig.window.FileRequests().size(), 1u);
  const OpenFileRequest request = rig.window.FileRequests()[0];
  EXPECT_EQ(request.filterPattern, u"*.dat");
  EXPECT_EQ(request.defaultExtension, u"*.*");
  EXPECT_EQ(request.initialFolder, std::filesystem::current_path().string());
  EXPECT_TRUE(rig.dlg.m_strImagePath.empty());
  // The log is begun only once a file has been chosen, so a cancel keeps the log of the previous
  // attempt.
  EXPECT_FALSE(std::filesystem::exists(rig.logPath));
}

TEST(UpdateLaunch, InitialFolderIsLeftOutWhenTheCurrentDirectoryIsTooLong) {
  DialogRig rig;
  // Each round adds 41 characters, a slash and a name of 40, until the path is longer than 255.
  // The length comes from many short names because a single name that long could not be created.
  std::string longFolder = rig.dir.Path("");
  while (longFolder.size() <= 255) longFolder += "/" + std::string(40, 'd');
  std::filesystem::create_directories(longFolder);
  const std::filesystem::path before = std::filesystem::current_path();
  rig.PlugController();
  rig.Start();
  std::filesystem::current_path(longFolder);
  const bool clicked = rig.window.ClickUpdateButton();
  // The directory is shared by the whole process, so it is put back before the first assertion
  // that could leave the test.
  std::filesystem::current_path(before);
  ASSERT_TRUE(clicked);
  ASSERT_EQ(rig.window.FileRequests().size(), 1u);
  EXPECT_EQ(rig.window.FileRequests()[0].initialFolder, "");
}

TEST(UpdateLaunch, ImageThatCannotBeOpenedLeavesOnlyTheOpenLineAndANoticeThatSaysWhy) {
  const std::string folder = "folder.dat";
  struct Case {
    const char* locale;
    const char* name;  // "held" is held open by another program
    std::u16string reason;
  };
  const Case cases[] = {
      {"en_US.UTF-8", "held", u"another program has it open"},
      {"en_US.UTF-8", "gone.dat", u"the file or a folder on its path does not exist"},
      {"en_US.UTF-8", "folder.dat", u"it is a folder, not a file"},
      {"zh_CN.UTF-8", "gone.dat", u"文件或其所在的文件夹不存在"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.locale << " " << c.name);
    DialogRig rig(c.locale);
    rig.PlugController();
    rig.Start();
    const std::string path = rig.dir.Path(c.name);
    // Declared after the rig, so it is closed before the rig goes. It must stay open during the
    // launch, or the file named held would open without trouble.
    File holder;  // another program holding the image
    if (std::string(c.name) == "held") {
      rig.WriteFile(c.name, Image());
      ASSERT_TRUE(holder.Open(path, File::Mode::kReadUnshared));
    }
    if (c.name == folder) std::filesystem::create_directory(path);
    ASSERT_TRUE(rig.ChooseImage(path));
    rig.FinishUpdate();
    EXPECT_EQ(rig.dlg.m_strImagePath, path);
    EXPECT_EQ(rig.Log(), u"打开文件\r\n");
    const std::u16string notice = OnlyNotice(rig);
    // The notice begins with the general text in the language of the rig and gives the path and
    // the reason after it.
    EXPECT_TRUE(notice.starts_with(LoadText(7) + u"\n")) << ToUtf8(notice);
    EXPECT_TRUE(Contains(notice, FromUtf8(path))) << ToUtf8(notice);
    EXPECT_TRUE(Contains(notice, c.reason)) << ToUtf8(notice);
    EXPECT_EQ(rig.controller->CountReceived(CMD_FLASH_INFO), 0u);
    EXPECT_TRUE(rig.ButtonEnabled()) << "another image can be chosen at once";
  }
}

TEST(UpdateLaunch, FileShorterThanTheHeadIsRefusedInEitherLanguage) {
  // One language per interface: the headline is the program's own Chinese text only in the
  // Chinese interface; the log keeps it in both.
  const struct {
    const char* locale;
    std::u16string headline;
    std::u16string explanation;
  } cases[] = {
      {"en_US.UTF-8", u"File does not match\n", u"shorter than the 28-byte image head"},
      {"zh_CN.UTF-8", u"文件不匹配\n", u"文件短于 28 字节的固件头"},
  };
  for (const auto& [locale, headline, explanation] : cases) {
    SCOPED_TRACE(locale);
    DialogRig rig(locale);
    rig.PlugController();
    rig.Start();
    ASSERT_TRUE(rig.ChooseImage(rig.WriteFile("short.dat", std::vector<uint8_t>(27, 0x11))));
    rig.FinishUpdate();
    // The headline first, then what it means.
    const std::u16string notice = OnlyNotice(rig);
    EXPECT_TRUE(notice.starts_with(headline)) << ToUtf8(notice);
    EXPECT_TRUE(Contains(notice, explanation)) << ToUtf8(notice);
    EXPECT_EQ(rig.Log(), u"打开文件\r\n打开文件成功\r\n文件不匹配");
    EXPECT_EQ(rig.controller->CountReceived(CMD_FLASH_INFO), 0u) << "no worker";
  }
}

// A download cut short would have the controller erased and then fail for want of bytes.
TEST(UpdateLaunch, TruncatedImageNeverReachesAnErase) {
  DialogRig rig;
  rig.PlugController();
  rig.Start();
  std::vector<uint8_t> image = Image();
  // A single lost byte is enough. The file still has a whole head, so only the comparison of the
  // announced length with the real one can refuse it.
  image.resize(image.size() - 1);
  ASSERT_TRUE(rig.ChooseImage(rig.WriteFile("cut.dat", image)));
  rig.FinishUpdate();
  EXPECT_EQ(rig.controller->CountReceived(CMD_ERASE), 0u);
  EXPECT_EQ(rig.controller->CountReceived(CMD_FLASH_INFO), 0u) << "no worker";
  EXPECT_TRUE(rig.Log().starts_with(u"打开文件\r\n打开文件成功\r\nimage truncated:"));
  const std::u16string notice = OnlyNotice(rig);
  EXPECT_TRUE(notice.starts_with(u"Firmware update failure\n")) << ToUtf8(notice);
  EXPECT_TRUE(Contains(notice, u"download the image again")) << ToUtf8(notice);
  EXPECT_TRUE(rig.ButtonEnabled());
  // The flag stays clear because no worker started, which leaves the dialog free for another
  // attempt.
  EXPECT_EQ(rig.state.g_bUpdating.load(), 0);
}

TEST(UpdateLaunch, FileOfTwentyEightBytesStartsTheWorker) {
  DialogRig rig;
  rig.PlugController();
  rig.Start();
  // Together with the 27-byte case this fixes the limit: a file of exactly 28 bytes passes the
  // head check, and what stops it is the worker's comparison of the types.
  ASSERT_TRUE(rig.ChooseImage(rig.WriteFile("head.dat", HeadOnlyForAnotherProduct())));
  rig.FinishUpdate();
  EXPECT_EQ(rig.Log(),
            kLaunchLines + u"开始升级\r\n升级固件不匹配:gamepad_type:201e---pid:201f\r\n");
  // The type check gives the button back, so that another image can be chosen at once.
  EXPECT_TRUE(rig.ButtonEnabled());
  EXPECT_EQ(rig.state.g_bUpdating.load(), 0);
}

// No folder can be made below a plain file, so neither place takes the log.
TEST(UpdateLaunch, LogThatCannotBeCreatedAnywhereIsReportedAndNothingStarts) {
  DialogRig rig("en_US.UTF-8", {"blocker/1.txt", "blocker/state/1.txt"});
  rig.WriteFile("blocker", {});
  rig.PlugController();
  rig.Start();
  ASSERT_TRUE(rig.ChooseImage(rig.WriteFile("a.dat", Image())));
  rig.FinishUpdate();
  // The notice names both places and gives the reason for each, so the test compares it as a
  // whole.
  const std::u16string notice = OnlyNotice(rig);
  const std::u16string missing = u" (the file or a folder on its path does not exist)";
  EXPECT_EQ(notice, u"Firmware update failure\nThe update log cannot be created at " +
                        FromUtf8(rig.logPaths[0]) + missing + u" or at " +
                        FromUtf8(rig.logPaths[1]) + missing +
                        u", and nothing was sent to the controller: free some disk space, or "
                        u"make the program's folder writable, and try again.");
  EXPECT_EQ(rig.controller->CountReceived(CMD_FLASH_INFO), 0u);
}

TEST(UpdateLaunch, LogFallsBackAndAFailureNoticeSaysWhereItWent) {
  // The first place lies below a plain file and fails; the second is an ordinary name in the rig's
  // folder and must be taken.
  DialogRig rig("en_US.UTF-8", {"blocker/1.txt", "1.txt"});
  rig.WriteFile("blocker", {});
  // The scenario fails after the log has begun, because a notice that tells where the log went
  // needs an attempt that got that far.
  rig.controller = MakeVirtualController(*FindVirtualScenario("no-flash-info"));
  rig.PlugController();
  rig.Start();
  ASSERT_TRUE(rig.ChooseImage(rig.WriteFile("a.dat", Image())));
  rig.FinishUpdate();
  EXPECT_EQ(rig.state.g_strLogPath, rig.logPaths[1]);
  const std::u16string notice = OnlyNotice(rig);
  EXPECT_TRUE(notice.starts_with(u"Firmware update failure, please handle work in BOOT mode\n"))
      << ToUtf8(notice);
  EXPECT_TRUE(
      notice.ends_with(u"\nThe log of this attempt is at " + FromUtf8(rig.logPaths[1]) + u"."))
      << ToUtf8(notice);
  EXPECT_TRUE(rig.Log().starts_with(kLaunchLines + u"开始升级\r\n"));
}

// A failed update can leave the update marked as running; a launch then still opens the
// image and begins the log, but the worker does not run the sequence.
TEST(UpdateLaunch, WorkerDoesNothingWhileAnUpdateIsStillMarkedAsRunning) {
  DialogRig rig;
  rig.controller = MakeVirtualController(*FindVirtualScenario("no-flash-info"));
  rig.PlugController();
  rig.Start();
  const std::string image = rig.WriteFile("a.dat", Image());
  ASSERT_TRUE(rig.ChooseImage(image));
  rig.FinishUpdate();
  // The rest of the test depends on this leftover flag. It is what makes the next worker return
  // without sending anything.
  ASSERT_EQ(rig.state.g_bUpdating.load(), 1);
  // The counts are taken after the failure, so that any frame or box added by the second launch
  // shows up as a difference.
  const size_t frames = rig.controller->Received().size();
  const size_t notices = rig.MessageBoxes().size();

  // The button is disabled; the command comes by the keyboard.
  rig.window.QueueOpenFileAnswer(image);
  rig.dlg.OnUsbUpdate();
  rig.FinishUpdate();
  // The log was begun again and holds only the launch lines; 开始升级 is absent because the worker
  // left before writing it.
  EXPECT_EQ(rig.Log(), kLaunchLines);
  EXPECT_EQ(rig.controller->Received().size(), frames);
  EXPECT_EQ(rig.MessageBoxes().size(), notices);
}

TEST(UpdateLaunch, SecondChoiceClosesTheFirstAndStartsTheLogAnew) {
  DialogRig rig;
  rig.PlugController();
  rig.Start();
  const std::string first = rig.WriteFile("short.dat", std::vector<uint8_t>(27, 0x11));
  ASSERT_TRUE(rig.ChooseImage(first));
  rig.FinishUpdate();
  ASSERT_EQ(rig.Log(), u"打开文件\r\n打开文件成功\r\n文件不匹配");

  ASSERT_TRUE(rig.ChooseImage(rig.WriteFile("head.dat", HeadOnlyForAnotherProduct())));
  rig.FinishUpdate();
  EXPECT_EQ(rig.Log(),
            kLaunchLines + u"开始升级\r\n升级固件不匹配:gamepad_type:201e---pid:201f\r\n");
  File reopened;
  // An unshared open fails while another handle has the file, so its success proves that the
  // second launch let go of the first image.
  EXPECT_TRUE(reopened.Open(first, File::Mode::kReadUnshared)) << "the first image was closed";
}

TEST(UpdateLaunch, ClickWhileTheWorkerRunsShowsNoFileDialog) {
  DialogRig rig;
  rig.PlugController();
  rig.Start();
  // A fatal failure inside a helper returns only from that helper. The wrapper ends the test as
  // well, which would otherwise go on without a held worker.
  ASSERT_NO_FATAL_FAILURE(rig.HoldWorkerInFirstExchange(rig.WriteFile("a.dat", Image())));
  rig.window.ClearCalls();
  // The worker has disabled the button, so the command comes by another way (the keyboard).
  rig.dlg.OnUsbUpdate();
  EXPECT_EQ(rig.window.Calls(), Calls{});
  // The worker waits on the rig's clock, so FinishUpdate would never return if the clock were not
  // released first.
  rig.clock.Release();
  rig.FinishUpdate();
}

TEST(UpdateDialog, FullUpdateReportsSuccessAndLeavesTheButtonDisabled) {
  DialogRig rig;
  rig.PlugController();
  rig.Start();
  const std::vector<uint8_t> image = Image();
  rig.window.ClearCalls();
  ASSERT_TRUE(rig.ChooseImage(rig.WriteFile("a.dat", image)));
  rig.FinishUpdate();

  EXPECT_EQ(rig.MessageBoxes(),
            (Calls{MessageBoxCall(u"Updated successful!", MessageBoxButtons::kOk)}));
  EXPECT_TRUE(rig.window.IsWindowVisible(IDC_SUCCESS_LABEL));
  EXPECT_FALSE(rig.ButtonEnabled());
  EXPECT_EQ(rig.window.GetProgressPos(), 0);
  // The erase fills the bar once, unit by unit (three units of 0x1000 bytes); then 0 before
  // the transfer, one position per chunk, and 0 at the end.
  const std::vector<WindowCall> all = rig.window.Calls(Kind::kSetProgressPos);
  const std::vector<int> erase = {0, 33, 66};
  ASSERT_GT(all.size(), erase.size());
  for (size_t i = 0; i < erase.size(); ++i) {
    EXPECT_EQ(all[i].value, erase[i]) << "erase position " << i;
  }
  const std::vector<WindowCall> progress(all.begin() + erase.size(), all.end());
  const size_t chunks = (kArea + 45) / 46;
  ASSERT_EQ(progress.size(), chunks + 2);
  EXPECT_EQ(progress.front().value, 0);
  EXPECT_EQ(progress.back().value, 0);
  for (size_t i = 1; i + 1 < progress.size(); ++i) {
    EXPECT_GE(progress[i].value, progress[i - 1].value) << "position " << i;
  }
  EXPECT_GT(progress[chunks].value, 90);
  EXPECT_EQ(rig.state.g_bUpdating.load(), 0);
  EXPECT_FALSE(rig.state.g_fileImage.IsOpen());

  const uint32_t start = rig.controller->Settings().updateStart;
  const std::vector<uint8_t> area = testing::UpdateArea(image, start, start + kArea);
  ASSERT_GE(rig.controller->Flash().size(), area.size());
  EXPECT_TRUE(std::equal(area.begin(), area.end(), rig.controller->Flash().begin()));
  EXPECT_TRUE(rig.controller->EndUpdateReceived());
  EXPECT_TRUE(rig.Log().starts_with(kLaunchLines + u"开始升级\r\n"));
  EXPECT_TRUE(rig.Log().ends_with(u"写入成功\r\n"));

  // Closing once the update has ended asks nothing.
  EXPECT_TRUE(rig.window.Close());
  EXPECT_EQ(rig.MessageBoxes().size(), 1u);
}

// The window after an attempt: a controller that arrives finds neither the success label nor
// the bar's figure of the last attempt, however it ended.
TEST(UpdateDialog, ANewControllerClearsTheLastAttemptFromTheWindow) {
  struct Case {
    const char* scenario;
    bool labelAfter;  // the label shows when the attempt has ended
    bool barAfter;    // the bar stands above 0 when the attempt has ended
  };
  const Case cases[] = {
      {"normal", true, false},
      {"unplug-transfer", false, true},
      {"unplug-erase", false, false},  // the transfer was still begun, from 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    DialogRig rig;
    rig.controller = MakeVirtualController(*FindVirtualScenario(c.scenario));
    rig.PlugController();
    rig.Start();
    ASSERT_TRUE(rig.ChooseImage(rig.WriteFile("a.dat", Image())));
    rig.FinishUpdate();
    ASSERT_EQ(rig.window.IsWindowVisible(IDC_SUCCESS_LABEL), c.labelAfter);
    ASSERT_EQ(rig.window.GetProgressPos() > 0, c.barAfter) << rig.window.GetProgressPos();

    rig.bus.Unplug(rig.controller->Path());
    rig.Settle();
    rig.controller = MakeVirtualController(*FindVirtualScenario("normal"));
    rig.PlugController();
    rig.Settle();
    EXPECT_FALSE(rig.window.IsWindowVisible(IDC_SUCCESS_LABEL));
    EXPECT_EQ(rig.window.GetProgressPos(), 0);
    EXPECT_TRUE(rig.ButtonEnabled());
  }
}

TEST(UpdateDialog, SameImageAgainAfterReplugStartsANewLogAndUpdate) {
  DialogRig rig;
  rig.PlugController();
  rig.Start();
  const std::string image = rig.WriteFile("a.dat", Image());
  ASSERT_TRUE(rig.ChooseImage(image));
  rig.FinishUpdate();
  ASSERT_FALSE(rig.ButtonEnabled()) << "the button stays disabled after a completion";

  // A completed update leaves the button disabled, and only a new arrival with its type probe
  // enables it again. Settle waits for the removal and then for the probe, so that the click below
  // finds the button enabled.
  rig.bus.Unplug(rig.controller->Path());
  rig.Settle();
  rig.PlugController();
  rig.Settle();
  ASSERT_TRUE(rig.ChooseImage(image));
  rig.FinishUpdate();
  const std::u16string log = rig.Log();
  EXPECT_TRUE(log.starts_with(kLaunchLines + u"开始升级\r\n"));
  // The first 开始升级 begins exactly at the length of the launch lines. The search starts one
  // character later, so it finds only a second run written into the same log.
  EXPECT_EQ(log.find(u"开始升级", kLaunchLines.size() + 1), std::u16string::npos)
      << "one run per log";
  EXPECT_EQ(rig.MessageBoxes().size(), 2u);
  EXPECT_EQ(rig.controller->CountReceived(CMD_END_UPDATE), 2u);
}

TEST(UpdateDialog, FailedUpdateTellsTheUserWhatHappenedAndWhereTheLogIs) {
  struct Case {
    const char* scenario;
    uint32_t pid;
    const char* locale;
    std::u16string title;  // the original's text, kept first
    std::u16string what;   // what happened, in the user's language
  };
  const std::u16string silent = u"Firmware update failure, please handle work in BOOT mode";
  // The amounts are whole chunks of 46 bytes: 4600 is 100 of them and 9200 is 200, out of 10752. A
  // controller that falls silent or goes away gets the text about BOOT mode, while a wrong
  // checksum or a wrong product type gets the plain one. In the last row the controller behaves
  // normally and only the image is wrong.
  const Case cases[] = {
      {"no-flash-info", 0x201E, "en_US.UTF-8", silent,
       u"did not answer the request for its flash layout, and nothing was erased"},
      {"no-flash-info", 0x201E, "zh_CN.UTF-8", u"固件更新失败,请将手柄工作在 BOOT 模式",
       u"手柄没有回应读取闪存布局的请求，未擦除任何内容"},
      {"lost-acks", 0x201E, "en_US.UTF-8", silent,
       u"stopped acknowledging the image after 4600 of 10752 bytes"},
      {"unplug-transfer", 0x201E, "en_US.UTF-8", silent,
       u"was disconnected after 9200 of 10752 bytes had been written"},
      {"unplug-verify", 0x201E, "en_US.UTF-8", silent,
       u"was disconnected during the check of flash block 2"},
      {"crc-mismatch", 0x201E, "en_US.UTF-8", u"Firmware update failure",
       u"flash block 2 differs from the image"},
      {"crc-mismatch-head", 0x201E, "zh_CN.UTF-8", u"固件更新失败",
       u"手柄的闪存块 0 与固件文件不一致"},
      {"normal", 0x201F, "en_US.UTF-8", u"Firmware update failure",
       u"made for product type 0x201f, not for this controller's 0x201e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.scenario << " " << std::hex << c.pid << " " << c.locale);
    DialogRig rig(c.locale);
    // The rig already has a controller, so the one for the scenario must take its place before it
    // is plugged in.
    rig.controller = MakeVirtualController(*FindVirtualScenario(c.scenario));
    rig.PlugController();
    rig.Start();
    ASSERT_TRUE(rig.ChooseImage(rig.WriteFile("a.dat", Image(c.pid))));
    rig.FinishUpdate();
    const std::u16string notice = OnlyNotice(rig);
    EXPECT_TRUE(notice.starts_with(c.title + u"\n")) << ToUtf8(notice);
    EXPECT_TRUE(Contains(notice, c.what)) << ToUtf8(notice);
    EXPECT_TRUE(Contains(notice, FromUtf8(rig.logPath))) << ToUtf8(notice);
    EXPECT_FALSE(rig.window.IsWindowVisible(IDC_SUCCESS_LABEL));
  }
}

TEST(DevicePresence, DevicesComingAndGoingDuringAnUpdateLeaveItAlone) {
  DialogRig rig;
  rig.PlugController();
  rig.Start();
  ASSERT_NO_FATAL_FAILURE(rig.HoldWorkerInFirstExchange(rig.WriteFile("a.dat", Image())));
  const size_t framesSoFar = rig.controller->Received().size();
  rig.window.ClearCalls();

  // An arrival normally starts a type probe, and its frames would mix with those of the running
  // update. A device with other ids is used, and the frame count shows that the controller was not
  // probed either.
  rig.bus.Plug(std::make_shared<VirtualHidDevice>("virtual:mouse", 0x046D, 0xC077));
  rig.window.Pump();  // the held worker cannot be waited for
  rig.bus.Unplug("virtual:mouse");
  rig.window.Pump();
  EXPECT_EQ(rig.controller->Received().size(), framesSoFar) << "no probe frame";
  // An arrival can also clear this flag, as the re-plug tests below show. It must not do so while
  // a worker is really running.
  EXPECT_EQ(rig.state.g_bUpdating.load(), 1);
  EXPECT_EQ(rig.window.Calls(), Calls{});

  rig.clock.Release();
  rig.FinishUpdate();
  EXPECT_EQ(rig.MessageBoxes(),
            (Calls{MessageBoxCall(u"Updated successful!", MessageBoxButtons::kOk)}));
}

TEST(DevicePresence, ReplugAfterAnUpdateThatLeftTheFlagSetMakesTheControllerUsable) {
  DialogRig rig;
  rig.controller = MakeVirtualController(*FindVirtualScenario("no-flash-info"));
  rig.PlugController();
  rig.Start();
  ASSERT_TRUE(rig.ChooseImage(rig.WriteFile("a.dat", Image())));
  rig.FinishUpdate();
  ASSERT_EQ(rig.state.g_bUpdating.load(), 1);
  ASSERT_FALSE(rig.ButtonEnabled());

  rig.bus.Unplug(rig.controller->Path());
  rig.Settle();
  EXPECT_FALSE(rig.ButtonEnabled());
  // Counted after the removal, so that the queries of the first start are left out.
  const uint32_t queries = rig.controller->CountReceived(CMD_QUERY_TYPE);
  rig.PlugController();
  rig.Settle();
  EXPECT_EQ(rig.state.g_bUpdating.load(), 0);
  // The probe of the re-plug sends ten type queries. They show that the flag left set by the
  // failed update no longer holds the probe back.
  EXPECT_EQ(rig.controller->CountReceived(CMD_QUERY_TYPE), queries + 10);
  EXPECT_TRUE(rig.ButtonEnabled());
}

// The failure notice asks the user to re-plug the controller in update mode; the re-plug comes
// while the notice is still open and must make the controller usable there and then.
TEST(DevicePresence, ReplugWhileTheFailureNoticeIsOpenMakesTheControllerUsable) {
  DialogRig rig;
  rig.controller = MakeVirtualController(*FindVirtualScenario("no-flash-info"));
  rig.PlugController();
  rig.Start();
  // Recorded from inside the open box, because the state after the update cannot tell when the
  // button became usable.
  bool enabledWhileOpen = false;
  // The action runs while the failure box is still shown, which puts the removal and the arrival
  // before the user's OK. It uses this function's variables by reference, so it must run before
  // the test returns.
  rig.window.QueueMessageBoxAction([&] {
    rig.bus.Unplug(rig.controller->Path());
    rig.Settle();
    rig.PlugController();
    rig.Settle();
    enabledWhileOpen = rig.ButtonEnabled();
  });
  ASSERT_TRUE(rig.ChooseImage(rig.WriteFile("a.dat", Image())));
  rig.FinishUpdate();
  ASSERT_EQ(rig.MessageBoxes().size(), 1u);
  EXPECT_TRUE(enabledWhileOpen);
  EXPECT_TRUE(rig.ButtonEnabled());
  EXPECT_EQ(rig.state.g_bUpdating.load(), 0);
}

TEST(DialogClose, AnIdleDialogClosesWithoutAQuestion) {
  DialogRig rig;
  rig.PlugController();
  rig.Start();
  EXPECT_TRUE(rig.window.Close());
  EXPECT_EQ(rig.MessageBoxes(), Calls{});
}

TEST(DialogClose, DuringAnUpdateAsksFirstAndStopsTheWorkerOnYes) {
  DialogRig rig;
  rig.PlugController();
  rig.Start();
  ASSERT_NO_FATAL_FAILURE(rig.HoldWorkerInFirstExchange(rig.WriteFile("a.dat", Image())));
  const WindowCall question = MessageBoxCall(u"The firmware is being updated. Stop the update now?",
                                             MessageBoxButtons::kYesNo, MessageBoxIcon::kQuestion);

  // Three close attempts follow one after the other on the same held worker: No and Enter leave
  // the window and the update alone, and only Yes closes.
  rig.window.QueueMessageBoxAnswer(MessageBoxResult::kNo);
  EXPECT_FALSE(rig.window.Close());
  EXPECT_TRUE(rig.window.IsOpen());
  EXPECT_EQ(rig.MessageBoxes(), (Calls{question}));

  // Esc then Enter must not cost the controller its firmware: Enter answers No.
  rig.window.QueueMessageBoxEnter();
  EXPECT_FALSE(rig.window.Close());
  EXPECT_TRUE(rig.window.IsOpen());
  EXPECT_TRUE(rig.dlg.m_hUpdateThread.IsRunning());

  rig.window.QueueMessageBoxAnswer(MessageBoxResult::kYes);
  // The worker is still held at this point, so closing only asks it to stop and does not wait for
  // its end.
  EXPECT_TRUE(rig.window.Close());
  EXPECT_FALSE(rig.window.IsOpen());
  rig.clock.Release();
  // The counts below are final only after the thread has ended; read earlier, they could miss an
  // erase or a notice still to come.
  rig.dlg.m_hUpdateThread.Join();
  // Stopped after the exchange it stood in: nothing erased, and no failure notice.
  EXPECT_EQ(rig.controller->CountReceived(CMD_ERASE), 0u);
  EXPECT_EQ(rig.MessageBoxes(), (Calls{question, question, question}));
}

TEST(UpdateApp, RunsTheDialogModallyAndReleasesTheControllerAfterwards) {
  DialogRig rig;
  // The app looks for its folders itself, so the variable keeps what it writes inside the rig's
  // folder. It must be set before the app is built and stay set during the run.
  const ScopedEnvironmentVariable stateHome("XDG_STATE_HOME", rig.dir.Path("state"));
  rig.PlugController();
  size_t handlesDuringTheRun = 0;
  // The handles can only be counted while the dialog runs, since none is left open once
  // InitInstance has returned.
  rig.window.AddStep([&] { handlesDuringTheRun = rig.bus.OpenHandleCount(); });
  rig.window.AddStep([&] { EXPECT_TRUE(rig.window.Close()); });
  // Steps run in order for as long as the dialog is open, so this one fails the test if the modal
  // loop goes on after the close.
  rig.window.AddStep([&] { ADD_FAILURE() << "a step ran after the dialog was closed"; });

  CUpdateApp app(rig.window, rig.bus, rig.clock, rig.state, ReadPace::kPaced);
  // The result is false even after a normal run, because the dialog has already ended and no
  // message loop is wanted afterwards.
  EXPECT_FALSE(app.InitInstance());
  EXPECT_EQ(rig.window.GetWindowText(kDialogItself), kTitle);
  EXPECT_EQ(handlesDuringTheRun, 2u) << "the start-up probe opened the channel";
  EXPECT_EQ(rig.bus.OpenHandleCount(), 0u);
  EXPECT_FALSE(rig.window.IsOpen());
}

// The rig's controller answers, and its reads time out, on the bus's clock: the worker's own
// clock counts only the pauses that the update sleeps. Paced, every pause before a read and
// the one before the end of the update; fast, only the latter.
TEST(UpdateApp, HandsThePaceToTheDialogsUpdate) {
  const uint32_t chunks = (kArea + 45) / 46;
  const struct {
    ReadPace pace;
    uint64_t sleptMs;
  } cases[] = {
      // The flash information, every chunk's answer, block 2's checksum, the end.
      {ReadPace::kPaced, 16 + 5 * chunks + 20 + 2000},
      {ReadPace::kFast, 2000},
  };
  for (const auto& c : cases) {
    DialogRig rig;
    const ScopedEnvironmentVariable stateHome("XDG_STATE_HOME", rig.dir.Path("state"));
    rig.PlugController();
    const std::string image = rig.WriteFile("image.dat", Image());
    rig.window.AddStep([&] {
      // The type probe answers beside the dialog, and its answer enables the button.
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!rig.ButtonEnabled() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        rig.window.Pump();
      }
    });
    rig.window.AddStep([&] { EXPECT_TRUE(rig.ChooseImage(image)); });
    rig.window.AddStep([&] {
      // The worker tells its success in a message box, after its last pause.
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (rig.MessageBoxes().empty() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_EQ(rig.MessageBoxes().size(), 1u) << "the update never ended";
    });
    rig.window.AddStep([&] {
      // Between the success box and the end of its worker the update still runs, and a close
      // asks (answered No here); once the worker has ended the window closes.
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      bool closed = false;
      while (!(closed = rig.window.Close()) && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        rig.window.Pump();
      }
      EXPECT_TRUE(closed);
    });

    CUpdateApp app(rig.window, rig.bus, rig.clock, rig.state, c.pace);
    app.InitInstance();
    EXPECT_EQ(rig.clock.NowMs(), c.sleptMs) << ReadPaceName(c.pace);
  }
}

TEST(UpdateApp, HandsThePermissionNoticeToTheDialog) {
  DialogRig rig;
  const ScopedEnvironmentVariable stateHome("XDG_STATE_HOME", rig.dir.Path("state"));
  // Set before the plug, so that the first attempt to open the controller already fails and gives
  // the dialog a reason for the notice.
  rig.controller->SetOpenable(false);
  rig.PlugController();
  const std::string node = rig.controller->Path();
  CUpdateApp app(rig.window, rig.bus, rig.clock, rig.state, ReadPace::kPaced,
                 {[&] { return std::vector<std::string>{node}; }, u"fix", u"install the rule"});
  EXPECT_FALSE(app.InitInstance());
  // The box joins the first text and the refused node with an empty line between them. It is a
  // warning with only an OK button, and the second text is not part of it.
  EXPECT_EQ(rig.MessageBoxes(),
            (Calls{MessageBoxCall(u"fix\n\nvirtual:controller", MessageBoxButtons::kOk,
                                  MessageBoxIcon::kWarning)}));
}

}  // namespace
}  // namespace halvex
