#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/failure.h"
#include "app/update_launch.h"
#include "image/firmware_header.h"
#include "protocol/device_probe.h"
#include "protocol/update_engine.h"

namespace halvex {

// The steps of one update that every front which reports a result takes (the command line,
// the page) and what each step's result means for the user: none when the step let the
// update go on, or ended it as a success.

// A found controller that gave no supported type.
std::optional<Failure> ProbeFailure(const ProbeResult& probe);

// The launch refused the image or could not begin the log; `advice` ends the sentence about
// a log that could not be created (what this front lets the user do about it).
std::optional<Failure> LaunchFailure(const LaunchOutcome& launch, const std::string& imagePath,
                                     const kv_firmware_header& header,
                                     const std::u16string& advice);

// The update ended other than with every block compared and matched: an exit of the engine,
// or the head blocks left unchecked. `controllerPresent` tells an unplugged controller from
// one that stopped answering; it is asked only after an exit of the engine, since looking
// for the controller is a round of the system's HID stack.
std::optional<Failure> FinishedUpdateFailure(const UpdateOutcome& outcome,
                                             const kv_firmware_header& header,
                                             const std::function<bool()>& controllerPresent);

}  // namespace halvex
