#include <gtest/gtest.h>

#include <vector>

#include "protocol/command_frame.h"
#include "tests/support/dialog_rig.h"
#include "tests/support/window_layer_headless.h"

namespace halvex {
namespace {

using testing::DialogRig;
using testing::ImageWithArea;
using testing::MessageBoxCall;
using Kind = WindowCall::Kind;
using Calls = std::vector<WindowCall>;
using Key = HeadlessDialogWindow::Key;

const WindowCall kStopQuestion =
    MessageBoxCall(u"The firmware is being updated. Stop the update now?",
                   MessageBoxButtons::kYesNo, MessageBoxIcon::kQuestion);

std::string WriteImage(DialogRig& rig) {
  return rig.WriteFile("a.dat", MakeSampleImage(ImageWithArea(0x2A00)));
}

// Enter is the key people press to confirm, and press again when nothing seems to happen: it
// must never close the window unless the user aimed it at the focused button.
TEST(DialogKeys, EnterWithoutTheButtonFocusedLeavesAnIdleWindowOpen) {
  DialogRig rig;
  rig.Start();  // no controller: the button is disabled and cannot hold the focus
  ASSERT_EQ(rig.window.Focus(), kDialogItself);
  rig.PlugController();
  rig.window.Pump();
  rig.Settle();  // the type probe that the arrival started
  ASSERT_TRUE(rig.ButtonEnabled());
  ASSERT_EQ(rig.window.Focus(), kDialogItself) << "a re-enabled button does not take the focus";

  rig.window.ClearCalls();
  rig.window.PressKey(Key::kEnter);
  rig.window.PressKey(Key::kEnter);
  EXPECT_TRUE(rig.window.IsOpen());
  EXPECT_EQ(rig.window.Calls(), Calls{});
}

TEST(DialogKeys, EnterOnTheFocusedButtonOpensTheChooser) {
  DialogRig rig;
  rig.PlugController();
  rig.Start();
  ASSERT_TRUE(rig.ButtonEnabled());
  // The button is enabled only once the type probe has answered, after the window opened
  // without it: the user tabs to it or clicks it.
  rig.window.SetFocus(IDC_USB_UPDATE);
  rig.window.PressKey(Key::kEnter);
  EXPECT_EQ(rig.window.Calls(Kind::kGetOpenFileName).size(), 1u);
  EXPECT_TRUE(rig.window.IsOpen());
}

TEST(DialogKeys, EnterDuringAnUpdateNeitherAsksNorStops) {
  DialogRig rig;
  rig.PlugController();
  rig.Start();
  ASSERT_NO_FATAL_FAILURE(rig.HoldWorkerInFirstExchange(WriteImage(rig)));
  // The worker disabled the button that had the focus.
  ASSERT_EQ(rig.window.Focus(), kDialogItself);

  rig.window.PressKey(Key::kEnter);
  EXPECT_TRUE(rig.window.IsOpen());
  EXPECT_EQ(rig.MessageBoxes(), Calls{});
  rig.clock.Release();
  rig.FinishUpdate();
  EXPECT_EQ(rig.controller->CountReceived(CMD_END_UPDATE), 1u);
}

TEST(DialogKeys, EscapeClosesAnIdleWindowAndAsksDuringAnUpdate) {
  {
    DialogRig rig;
    rig.PlugController();
    rig.Start();
    rig.window.PressKey(Key::kEscape);
    EXPECT_FALSE(rig.window.IsOpen());
    EXPECT_EQ(rig.MessageBoxes(), Calls{});
  }
  DialogRig rig;
  rig.PlugController();
  rig.Start();
  ASSERT_NO_FATAL_FAILURE(rig.HoldWorkerInFirstExchange(WriteImage(rig)));
  // Enter in the question answers No: the update goes on.
  rig.window.QueueMessageBoxEnter();
  rig.window.PressKey(Key::kEscape);
  EXPECT_TRUE(rig.window.IsOpen());
  EXPECT_EQ(rig.MessageBoxes(), Calls{kStopQuestion});
  EXPECT_TRUE(rig.dlg.m_hUpdateThread.IsRunning());
  rig.clock.Release();
  rig.FinishUpdate();
  EXPECT_EQ(rig.controller->CountReceived(CMD_END_UPDATE), 1u);
}

}  // namespace
}  // namespace halvex
