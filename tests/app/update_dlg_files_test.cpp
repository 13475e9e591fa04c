#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller/virtual_scenarios.h"
#include "platform/file.h"
#include "tests/support/dialog_rig.h"

namespace halvex {
namespace {

using testing::DialogRig;
using testing::ImageWithArea;

constexpr uint32_t kArea = 0x2A00;

std::vector<uint8_t> Image(uint32_t pid = 0x201E) {
  SampleImageSpec spec = ImageWithArea(kArea);
  spec.pid = pid;
  return MakeSampleImage(spec);
}

// Whether another program could take the file now: every File takes it unshared, so this
// open fails while the dialog still holds it.
bool OthersMayOpen(const std::string& path) {
  File other;
  const bool opened = other.Open(path, File::Mode::kReadUnshared);
  other.Close();
  return opened;
}

// While the update runs, the image and the log are its own.
TEST(DialogFiles, HeldWhileTheUpdateRuns) {
  DialogRig rig;
  rig.PlugController();
  rig.Start();
  const std::string image = rig.WriteFile("a.dat", Image());
  ASSERT_NO_FATAL_FAILURE(rig.HoldWorkerInFirstExchange(image));
  EXPECT_FALSE(OthersMayOpen(image));
  EXPECT_FALSE(OthersMayOpen(rig.state.g_strLogPath));
  rig.clock.Release();
  rig.FinishUpdate();
}

// Once the attempt is over, however it ended, the notice may send the user to the log and the
// user may delete or replace the image: the dialog holds neither.
TEST(DialogFiles, LetGoOnceTheAttemptIsOver) {
  struct Case {
    const char* what;
    const char* scenario;
    std::vector<uint8_t> image;
  };
  const Case cases[] = {
      {"completed", "normal", Image()},
      {"a block differs", "crc-mismatch", Image()},
      {"no flash layout", "no-flash-info", Image()},
      {"unplugged in the transfer", "unplug-transfer", Image()},
      {"image for another product", "normal", Image(0x201F)},
      {"file shorter than the head", "normal", std::vector<uint8_t>(10, 0x5A)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const VirtualScenario* scenario = FindVirtualScenario(c.scenario);
    ASSERT_NE(scenario, nullptr) << c.scenario;
    DialogRig rig;
    rig.controller = MakeVirtualController(*scenario);
    rig.PlugController();
    rig.Start();
    const std::string image = rig.WriteFile("a.dat", c.image);
    rig.ChooseImage(image);
    rig.FinishUpdate();
    ASSERT_FALSE(rig.dlg.m_hUpdateThread.IsRunning());
    ASSERT_FALSE(rig.MessageBoxes().empty()) << "every ending here is told";
    EXPECT_FALSE(rig.state.g_fileImage.IsOpen());
    EXPECT_FALSE(rig.state.g_fileLog.IsOpen());
    EXPECT_TRUE(OthersMayOpen(image));
    ASSERT_FALSE(rig.state.g_strLogPath.empty()) << "the log was created";
    EXPECT_TRUE(OthersMayOpen(rig.state.g_strLogPath));
  }
}

}  // namespace
}  // namespace halvex
