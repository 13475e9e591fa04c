// Arbitrary files as the chosen image: the launch reads the head of anything at least 28 bytes
// long and refuses anything shorter, and a body shorter than its head announces (as no
// firmware image at all when the head names another product or an absurd length); the update
// then refuses foreign products, an empty body
// and an impossible update area before a single unit is erased, and goes on to the erase for
// everything else. The controller leaves the bus at the first erase, so each run stays short.

#include <memory>
#include <string>

#include "app/image_check.h"
#include "fuzz/fuzz_support.h"
#include "image/firmware_header.h"
#include "protocol/command_frame.h"

using namespace halvex;
using fuzzing::Fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VirtualClock clock;
  auto controller = std::make_shared<VirtualController>();
  controller->AddFault({VirtualFault::Kind::kUnplug, CMD_ERASE, 1, 0, 0});
  fuzzing::FuzzRig rig(clock, controller);
  const kv_firmware_header& head = rig.engine.m_header;

  const LaunchResult launch = rig.Launch(data, size);
  if (size < kv_firmware_header::kSize) {
    if (launch != LaunchResult::kImageShorterThanHead) Fail("a short file was taken");
    return 0;
  }
  if (head.fileContent != LoadLe32(data + 8) || head.pid != LoadLe32(data + 12)) {
    Fail("the head was misread");
  }
  if (BodyTruncated(size, head)) {
    // A head that is no image's is called so, not a download cut short.
    const LaunchResult refusal =
        NotFirmwareImage(head) ? LaunchResult::kNotFirmwareImage : LaunchResult::kImageTruncated;
    if (launch != refusal) Fail("a truncated image was taken, or refused under the wrong name");
    return 0;
  }
  if (launch != LaunchResult::kReady) Fail("a file with a whole head and body was refused");

  const UpdateOutcome outcome = rig.engine.RunUpdate();
  UpdateExit expected = UpdateExit::kWriteFailed;  // the controller left at the first erase
  if (head.pid != gamepad_type) {
    expected = UpdateExit::kTypeMismatch;
    if (!controller->Received().empty()) Fail("a foreign image reached the controller");
  } else if (head.fileContent == 0) {
    expected = UpdateExit::kNoFlashInfo;
  } else if (head.fileContent <= controller->Settings().updateStart) {
    expected = UpdateExit::kInvalidLayout;
  }
  if (outcome.exit != expected) Fail("exit " + std::to_string(static_cast<int>(outcome.exit)));
  const bool erased = controller->CountReceived(CMD_ERASE) != 0;
  if (erased != (expected == UpdateExit::kWriteFailed)) Fail("the erase began wrongly");
  if (!rig.view.messages.empty() || rig.view.successLabelShown) {
    Fail("a failed update was called a success");
  }
  return 0;
}
