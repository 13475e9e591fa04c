#pragma once

#include <cstdint>
#include <optional>

#include "hid/chid.h"
#include "protocol/device_probe.h"
#include "protocol/run_state.h"

namespace halvex {

// The dialog's probe of a found controller: opens the channel that the update then uses and
// asks for the device type as many times as the dialog does.
ProbeResult ProbeController(CHid& hid, RunState& state);

// The type of a found controller, for a listing: opens the channel and asks until an answer
// comes, at most as many times as the probe does. Null when the controller stays silent.
std::optional<uint16_t> QueryControllerType(CHid& hid);

}  // namespace halvex
