#pragma once

#include <cstdint>
#include <optional>

#include "hid/chid.h"
#include "protocol/device_probe.h"
#include "protocol/run_state.h"

namespace halvex {

// The type of a found controller, for a listing: opens the channel and asks until an answer
// comes, at most as many times as the probe does. Null when the controller stays silent.
std::optional<uint16_t> QueryControllerType(CHid& hid);

}  // namespace halvex
