#pragma once

#include <cstdint>
#include <functional>

#include "cli/device_bus.h"
#include "cli/interrupt_pipe.h"
#include "hid/chid.h"

namespace halvex {

enum class SearchResult { kFound, kNotFound, kInterrupted };

// Looks for the controller as the dialog does (CHid::CheckDevice, which leaves its path in
// hid.m_DevicePath). With waitSeconds above 0 it keeps looking, on every device change and
// at least twice a second, until the controller appears, the time is up or Ctrl-C is
// pressed; onWaiting is called once when the waiting begins.
SearchResult SearchController(CHid& hid, DeviceBus& bus, uint32_t waitSeconds,
                              InterruptPipe& interrupts, const std::function<void()>& onWaiting);

}  // namespace halvex
