// The whole update with the fuzzer playing the controller: the flash layout it reports, the
// image, the firmware it held before, and what becomes of every request (see FuzzController).
// Whatever it does, the run must end within the protocol's own limits, and it may end in
// success only when every block it compared is what the controller holds and every block of
// the update area was compared.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/image_check.h"
#include "fuzz/fuzz_controller.h"
#include "fuzz/fuzz_support.h"
#include "image/firmware_header.h"
#include "image/sample_image.h"
#include "tests/support/update_invariants.h"

using namespace halvex;
using fuzzing::Fail;

namespace {

constexpr uint32_t kMaxUpdateStart = 0x2000;
constexpr uint32_t kMaxArea = 0x3000;  // a few blocks: enough for every phase, quick to run

struct Layout {
  VirtualControllerSettings settings;
  SampleImageSpec image;
  uint8_t oldFirmware = 0xFF;
};

Layout ConsumeLayout(FuzzedDataProvider& input) {
  Layout layout;
  layout.settings.updateStart = input.ConsumeIntegralInRange<uint32_t>(0, kMaxUpdateStart);
  layout.settings.eraseUnitSize =
      input.PickValueInArray<uint32_t>({0x1000, 0x800, 0x200, 0x10000, 0xFFFFFFFF, 0, 0x1001});
  layout.settings.flashSize = 0x10000;
  // An exhausted input gives the plain case: the right product, an area of a few blocks.
  layout.image.pid = input.ConsumeBool() ? input.ConsumeIntegral<uint32_t>() : gamepad_type;
  layout.image.fileContent =
      layout.settings.updateStart + kMaxArea - input.ConsumeIntegralInRange<uint32_t>(0, kMaxArea);
  if (input.ConsumeBool()) {
    layout.image.fileContent = input.ConsumeIntegralInRange<uint32_t>(0, kMaxUpdateStart);
  }
  layout.image.bodyBytes = input.ConsumeBool()
                               ? input.ConsumeIntegralInRange<uint32_t>(0, layout.image.fileContent)
                               : layout.image.fileContent;
  layout.image.trailingBytes = input.ConsumeIntegralInRange<uint32_t>(0, 64);
  layout.image.seed = input.ConsumeIntegral<uint32_t>();
  layout.oldFirmware = input.ConsumeIntegral<uint8_t>();
  return layout;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const Layout layout = ConsumeLayout(input);
  const std::vector<uint8_t> image = MakeSampleImage(layout.image);

  testing::DeadlineClock clock;
  clock.SetDeadline(testing::WorstCaseUpdateMs(
      layout.settings.updateStart, layout.settings.eraseUnitSize, layout.image.fileContent));
  auto controller = std::make_shared<fuzzing::FuzzController>(input, layout.settings);
  auto& flash = controller->Honest().MutableFlash();
  std::fill_n(flash.begin(), std::min<size_t>(flash.size(), kMaxUpdateStart + kMaxArea),
              layout.oldFirmware);
  fuzzing::FuzzRig rig(clock, controller);
  const LaunchResult launch = rig.Launch(image.data(), image.size());
  if (BodyTruncated(image.size(), rig.engine.m_header)) {
    // Refused before the update: nothing may reach the controller.
    const LaunchResult refusal = NotFirmwareImage(rig.engine.m_header)
                                     ? LaunchResult::kNotFirmwareImage
                                     : LaunchResult::kImageTruncated;
    if (launch != refusal) Fail("a truncated image was taken, or refused under the wrong name");
    if (controller->Honest().CountReceived(CMD_FLASH_INFO) != 0 ||
        controller->Honest().CountReceived(CMD_ERASE) != 0) {
      Fail("a truncated image reached the controller");
    }
    return 0;
  }
  if (launch != LaunchResult::kReady) Fail("the launch refused a whole image");

  UpdateOutcome outcome;
  try {
    outcome = rig.engine.RunUpdate();
  } catch (const testing::DeadlineClock::Overrun&) {
    Fail("still running at " + std::to_string(clock.NowMs()) + " ms of virtual time");
  }
  const bool completed = outcome.exit == UpdateExit::kCompleted;
  // Success is told only when every block was compared, blocks 0 and 1 among them.
  const bool toldSuccess = completed && outcome.headBlocksVerified;
  if (toldSuccess != !rig.view.messages.empty() || toldSuccess != rig.view.successLabelShown) {
    Fail("the success message does not match the outcome");
  }
  if (completed) {
    const std::string why =
        testing::FalseSuccess(controller->Honest(), image, layout.settings.updateStart,
                              layout.image.fileContent, outcome.headBlocksVerified);
    if (!why.empty()) Fail("success claimed, but " + why);
  }
  return 0;
}
