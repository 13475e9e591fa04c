/*
 * Checks how the update dialog sets itself up, paints, reacts to controllers coming and going, and
 * warns when one cannot be opened. A DialogRig joins the dialog to a window that records its
 * calls, a bus of virtual devices and a virtual controller, so the tests compare recorded calls,
 * the button state and the queries the controller received. What must be known at the first check,
 * such as a plugged controller or the permission notice, is set before Start or Open; later
 * changes on the bus take effect through Settle, and a bare event goes through Deliver. ClearCalls
 * drops the calls of earlier steps, so an exact comparison covers only the step under test.
 */
#include "app/update_dlg.h"

#include <gtest/gtest.h>

#include "app/texts.h"
#include "controller/virtual_scenarios.h"
#include "protocol/command_frame.h"
#include "tests/support/debug_output.h"
#include "tests/support/dialog_rig.h"

namespace halvex {
namespace {

using testing::DialogRig;
using testing::EnableCall;
using testing::kTitle;
using testing::MessageBoxCall;
using testing::ShowCall;
using testing::TextCall;
using Kind = WindowCall::Kind;
using Calls = std::vector<WindowCall>;

// A device whose ids are not the controller's. Its path is fixed, because a later step unplugs it
// by the literal "virtual:mouse"; two of them on one bus would share that path.
std::shared_ptr<VirtualHidDevice> Mouse() {
  return std::make_shared<VirtualHidDevice>("virtual:mouse", 0x046D, 0xC077);
}

// Only zh_CN gets the Chinese texts here: the zh_TW and zh_HK rows expect English, so matching on
// the "zh" prefix alone would fail. The controller is plugged in because the click further down
// needs an enabled button.
TEST(DialogStart, TextsFollowTheUiLanguage) {
  struct Case {
    const char* locale;
    std::u16string hint;
    std::u16string label;
    std::u16string fileType;
    std::u16string allFiles;
  };
  const std::u16string english = kEnglishInstructions;
  const Case cases[] = {
      {"zh_CN.UTF-8", kTemplateInstructions, u"更新成功！", u"固件文件 (*.dat)", u"所有文件 (*.*)"},
      {"en_US.UTF-8", english, u"Updated successful!", u"Firmware image (*.dat)",
       u"All files (*.*)"},
      {"zh_TW.UTF-8", english, u"Updated successful!", u"Firmware image (*.dat)",
       u"All files (*.*)"},
      {"zh_HK.UTF-8", english, u"Updated successful!", u"Firmware image (*.dat)",
       u"All files (*.*)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    DialogRig rig(c.locale);
    rig.PlugController();
    rig.Start();
    EXPECT_EQ(rig.window.GetWindowText(IDC_HINT), c.hint);
    EXPECT_EQ(rig.window.GetWindowText(IDC_SUCCESS_LABEL), c.label);
    EXPECT_FALSE(rig.window.IsWindowVisible(IDC_SUCCESS_LABEL));
    EXPECT_EQ(rig.window.ProgressLow(), 0);
    EXPECT_EQ(rig.window.ProgressHigh(), 100);
    EXPECT_EQ(rig.window.GetProgressPos(), 0);
    EXPECT_EQ(rig.window.GetWindowText(kDialogItself), kTitle);

    // The click is what makes the dialog ask for a file, and the request it leaves behind holds
    // the translated filter names. No answer is queued, so nothing is chosen and no update begins.
    ASSERT_TRUE(rig.window.ClickUpdateButton());  // and cancel the file dialog
    ASSERT_EQ(rig.window.FileRequests().size(), 1u);
    EXPECT_EQ(rig.window.FileRequests()[0].filterName, c.fileType);
    EXPECT_EQ(rig.window.FileRequests()[0].allFilesName, c.allFiles);
  }
}

TEST(DialogStart, SetsUpTheWindowInOrderWithNotificationsBeforeTheFirstCheck) {
  DialogRig rig;
  rig.Start();

  const IconHandle icon = rig.dlg.OnQueryDragIcon();
  ASSERT_NE(icon, nullptr);
  // The whole list is compared, so an extra, missing or reordered call fails the test. With no
  // controller present, the button is disabled and the status line is set before the title.
  EXPECT_EQ(
      rig.window.Calls(),
      (Calls{WindowCall{.kind = Kind::kSetIcon, .value = 1, .icon = icon},
             WindowCall{.kind = Kind::kSetIcon, .value = 0, .icon = icon},
             TextCall(IDC_HINT, kEnglishInstructions), ShowCall(IDC_SUCCESS_LABEL, false),
             WindowCall{.kind = Kind::kSetProgressRange, .value = 0, .value2 = 100},
             WindowCall{.kind = Kind::kSetProgressPos, .value = 0},
             EnableCall(IDC_USB_UPDATE, false),
             TextCall(IDC_STATUS, u"No controller: hold LB + RB while plugging the cable in."),
             TextCall(kDialogItself, kTitle)}));
  // The sink must be in place before the first search, which registers it.
  EXPECT_EQ(rig.bus.RegistrationCount(), 1u);
  EXPECT_NE(rig.dlg.m_hid.m_hDevNotify, nullptr);
}

// The expected corner follows (client - icon + 1) / 2 on each axis. For 546 x 318 with a 32 x 32
// icon that is 515 / 2 = 257 and 287 / 2 = 143. A client area smaller than the icon gives negative
// values: 10 - 32 + 1 = -21 becomes -10, and 10 - 48 + 1 = -37 becomes -18, where rounding down
// would give -11 and -19.
TEST(DialogPaint, MinimisedWindowShowsTheIconCentredOtherwiseTheDialogPaints) {
  struct Case {
    int width, height, iconWidth, iconHeight, x, y;
  };
  const Case cases[] = {
      {546, 318, 32, 32, 257, 143},
      {101, 50, 32, 32, 35, 9},
      {31, 31, 32, 32, 0, 0},
      {10, 10, 32, 48, -10, -18},  // the division truncates toward zero
  };
  DialogRig rig;
  rig.Start();
  const IconHandle icon = rig.dlg.OnQueryDragIcon();
  rig.window.SetIconic(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    // One rig serves all the rows, so the calls of the row before must go, or the exact comparison
    // would see them too.
    rig.window.ClearCalls();
    rig.window.SetClientSize(c.width, c.height);
    rig.window.SetSystemIconSize(c.iconWidth, c.iconHeight);
    rig.dlg.OnPaint();
    EXPECT_EQ(
        rig.window.Calls(),
        (Calls{WindowCall{.kind = Kind::kPaintIcon, .value = c.x, .value2 = c.y, .icon = icon}}));
  }
  // The same dialog, no longer minimised, must leave the painting to the default and draw no icon
  // of its own.
  rig.window.SetIconic(false);
  rig.window.ClearCalls();
  rig.dlg.OnPaint();
  EXPECT_EQ(rig.window.Calls(), (Calls{WindowCall{.kind = Kind::kDefaultPaint}}));
}

TEST(DevicePresence, StartWithoutTheControllerThenDevicesComeAndGo) {
  DialogRig rig;
  rig.Start();
  EXPECT_FALSE(rig.ButtonEnabled());

  // Another device arrives while the controller is absent: nothing changes, nothing is asked.
  rig.window.ClearCalls();
  rig.bus.Plug(Mouse());
  rig.Settle();
  EXPECT_EQ(rig.window.Calls(), Calls{});

  rig.PlugController();
  rig.Settle();
  EXPECT_TRUE(rig.ButtonEnabled());
  // One probe sends ten type queries. The count is never reset, so the second probe below is seen
  // as 20.
  EXPECT_EQ(rig.controller->CountReceived(CMD_QUERY_TYPE), 10u);

  // Another device arrives while the controller is there: the probe runs again.
  rig.bus.Plug(std::make_shared<VirtualHidDevice>("virtual:keyboard", 0x046D, 0xC31C));
  rig.Settle();
  EXPECT_EQ(rig.controller->CountReceived(CMD_QUERY_TYPE), 20u);

  // Another device leaves while the controller stays: nothing changes.
  rig.window.ClearCalls();
  rig.bus.Unplug("virtual:mouse");
  rig.Settle();
  EXPECT_EQ(rig.window.Calls(), Calls{});

  rig.window.ClearCalls();
  // The capture has to exist before the unplugging, since the text looked for is written while the
  // removal is handled.
  const testing::CapturedDebugOutput debugOutput;
  rig.bus.Unplug(rig.controller->Path());
  rig.Settle();
  const std::string debugText = debugOutput.Text();
  EXPECT_EQ(
      rig.window.Calls(),
      (Calls{TextCall(IDC_STATUS, u"No controller: hold LB + RB while plugging the cable in."),
             EnableCall(IDC_USB_UPDATE, false), TextCall(kDialogItself, kTitle)}));
  EXPECT_NE(debugText.find("Halvex Update v2.16"), std::string::npos) << debugText;
}

TEST(DevicePresence, StartWithTheControllerEnablesTheButtonThroughTheProbe) {
  DialogRig rig;
  rig.PlugController();
  rig.Start();
  EXPECT_TRUE(rig.ButtonEnabled());
  // Disabled before the probe, then enabled once its answers are in.
  EXPECT_EQ(rig.window.Calls(Kind::kEnableWindow),
            (Calls{EnableCall(IDC_USB_UPDATE, false), EnableCall(IDC_USB_UPDATE, true)}));
  EXPECT_EQ(rig.bus.OpenHandleCount(), 2u) << "the probe leaves the channel open for an update";
}

// The template creates the button enabled: a controller present at start that answers no
// supported type must not leave it so, or an unsupported controller could be flashed.
TEST(DevicePresence, ProbeWithoutAUsableAnswerAtStartLeavesTheButtonDisabled) {
  // One controller gives no answer and the other names an unsupported type. Both are sent the full
  // ten queries, and the refused click shows that the disabled button cannot open the file
  // chooser.
  for (const char* scenario : {"silent", "wrong-type"}) {
    SCOPED_TRACE(scenario);
    DialogRig rig;
    rig.controller = MakeVirtualController(*FindVirtualScenario(scenario));
    rig.PlugController();
    rig.Start();
    EXPECT_FALSE(rig.ButtonEnabled());
    EXPECT_FALSE(rig.window.ClickUpdateButton());
    EXPECT_EQ(rig.controller->CountReceived(CMD_QUERY_TYPE), 10u);
  }
}

// Each event code is tried twice: once when the controller has become reachable since the
// last check, once when it has gone. No event itself is looked at, so the controller's
// change is made without one, by letting discovery open it or not.
TEST(DevicePresence, EventsAreTakenByTheirLow16BitsAndOthersAreIgnored) {
  struct Case {
    uint32_t code;
    bool checksPresence;
    bool enabledOnceReachable;  // button was disabled
    bool enabledOnceGone;       // button was enabled
  };
  // The rows with high bits set show the masking: 0xFFFF8000 counts as 0x8000, an arrival, while
  // 0x00070000 has low bits of zero and is ignored. Among the events that check, an arrival can
  // enable the button but leaves it enabled when the controller is gone; the other two can only
  // disable it.
  const Case cases[] = {
      {kDbtDevNodesChanged, true, false, false},
      {0x00010007, true, false, false},
      {kDbtDeviceArrival, true, true, true},
      {0xFFFF8000, true, true, true},
      {kDbtDeviceRemoveComplete, true, false, false},
      {0x80008004, true, false, false},
      {0x8001, false, false, true},  // query remove
      {0x8003, false, false, true},  // remove pending
      {0x0018, false, false, true},  // configuration changed
      {0x00070000, false, false, true},
      {0x80000000, false, false, true},
  };
  // Starts with the controller openable or not, flips that, and delivers the event.
  const auto deliverAfterChange = [](uint32_t code, bool openableAtStart) {
    DialogRig rig;
    // Set before plugging in, so that the first search already meets a controller in this state.
    rig.controller->SetOpenable(openableAtStart);
    rig.PlugController();
    rig.Start();
    EXPECT_EQ(rig.ButtonEnabled(), openableAtStart);
    rig.controller->SetOpenable(!openableAtStart);
    // Start has searched too, so the count is taken just before the event and only the searches
    // that the event causes are returned.
    const int checks = rig.transport.enumerations;
    rig.Deliver(code);
    EXPECT_EQ(rig.window.GetWindowText(kDialogItself), kTitle);
    return std::pair(rig.ButtonEnabled(), rig.transport.enumerations - checks);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "event 0x" << c.code);
    const int checks = c.checksPresence ? 1 : 0;
    EXPECT_EQ(deliverAfterChange(c.code, false), std::pair(c.enabledOnceReachable, checks))
        << "controller reachable";
    EXPECT_EQ(deliverAfterChange(c.code, true), std::pair(c.enabledOnceGone, checks))
        << "controller gone";
  }
}

TEST(PermissionNotice, ShownOnceWhenTheControllerIsListedButCannotBeOpened) {
  DialogRig rig;
  std::vector<std::string> deniedNodes;
  int asked = 0;
  // The lookup reads deniedNodes by reference, so filling the list later changes its answer
  // without setting the notice again. It is installed before Start because the first check already
  // calls it.
  rig.dlg.m_permissionNotice = {[&] {
                                  ++asked;
                                  return deniedNodes;
                                },
                                u"Install the udev rule.", u"install the rule"};
  rig.Start();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(rig.MessageBoxes(), Calls{}) << "no node was denied";

  // The controller comes, but this user may not open it.
  rig.controller->SetOpenable(false);
  // Both nodes belong in a single box: the notice text, an empty line, then one node per line.
  deniedNodes = {"/dev/hidraw3", "/dev/hidraw4"};
  rig.PlugController();
  rig.Settle();
  EXPECT_EQ(rig.MessageBoxes(),
            (Calls{MessageBoxCall(u"Install the udev rule.\n\n/dev/hidraw3\n/dev/hidraw4",
                                  MessageBoxButtons::kOk, MessageBoxIcon::kWarning)}));
  EXPECT_FALSE(rig.ButtonEnabled());

  // Two more checks find the controller still absent. Each calls the lookup again, which brings
  // the count from 2 to 4, but neither may show a second box.
  rig.Deliver(kDbtDevNodesChanged);
  rig.bus.Plug(Mouse());
  rig.Settle();
  EXPECT_EQ(rig.MessageBoxes().size(), 1u);
  EXPECT_EQ(asked, 4) << "looked for at every absence, for the status line";
}

TEST(PermissionNotice, AtStartUpItWaitsUntilTheDialogIsShown) {
  DialogRig rig;
  rig.controller->SetOpenable(false);
  rig.PlugController();
  rig.dlg.m_permissionNotice = {[] { return std::vector<std::string>{"/dev/hidraw2"}; }, u"fix",
                                u"install the rule"};
  // Opening and settling are separate steps here, so that the moment between them can be examined:
  // the controller has been denied, yet the box must still be pending.
  rig.window.Open(rig.dlg);
  EXPECT_EQ(rig.MessageBoxes(), Calls{}) << "the dialog is not on the screen yet";
  rig.Settle();
  EXPECT_EQ(rig.MessageBoxes(),
            (Calls{MessageBoxCall(u"fix\n\n/dev/hidraw2", MessageBoxButtons::kOk,
                                  MessageBoxIcon::kWarning)}));
}

TEST(PermissionNotice, NotLookedForWhileTheControllerCanBeOpened) {
  DialogRig rig;
  int asked = 0;
  // The lookup would name a node if it were called, so the zero count proves that a controller
  // that opens is enough to skip it, both at start and on a later arrival.
  rig.dlg.m_permissionNotice = {[&] {
                                  ++asked;
                                  return std::vector<std::string>{"/dev/hidraw0"};
                                },
                                u"fix", u"install the rule"};
  rig.PlugController();
  rig.Start();
  rig.Deliver(kDbtDeviceArrival);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(rig.MessageBoxes(), Calls{});
}

}  // namespace
}  // namespace halvex
