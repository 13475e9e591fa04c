#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/update_launch.h"
#include "controller/virtual_controller.h"
#include "hid/chid.h"
#include "platform/clock.h"
#include "protocol/run_state.h"
#include "protocol/update_engine.h"
#include "tests/support/update_rig.h"

namespace halvex::fuzzing {

// A scratch folder for the whole fuzzing run, made on first use.
std::string ScratchPath(const std::string& name);

// Stops the run with a reason the fuzzer prints beside the input that found it.
[[noreturn]] void Fail(const std::string& why);

// The program as the user drives it, on a virtual bus: the probe has opened the channel to
// `device`, and Launch does what a click and a file choice do.
struct FuzzRig {
  FuzzRig(Clock& clock, std::shared_ptr<VirtualHidDevice> device);

  // Writes the bytes as the chosen image file and launches the update of it.
  LaunchResult Launch(const uint8_t* image, size_t size);

  VirtualHidTransport bus;
  RunState state;
  CHid hid{bus};
  testing::RecordingView view;
  CUpdateEngine engine;
};

}  // namespace halvex::fuzzing
