#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "cli/console/interrupts.h"
#include "cli/devices/device_bus.h"
#include "hid/chid.h"

namespace halvex {

enum class SearchResult { kFound, kNotFound, kInterrupted, kBadDevice };

// Looks for the controller as the dialog does (CHid::CheckDevice, which leaves its path in
// hid.m_DevicePath). With waitSeconds above 0 it keeps looking, on every device change and
// at least twice a second, until the controller appears, the time is up or an interrupt
// comes; onWaiting is called once when the waiting begins. A device named by --device that
// cannot be one (kBadDevice, with `fault` set) is not waited for, nor is one that is absent
// when there is no time to wait.
SearchResult SearchController(CHid& hid, DeviceBus& bus, uint32_t waitSeconds,
                              Interrupts& interrupts, const std::function<void()>& onWaiting,
                              std::optional<DeviceFault>& fault);

// Calls `found` now and then, on every device change (changeFd, as Interrupts::Wait takes it,
// whose changes serviceChanges takes) and at least twice a second, until it returns true, the
// waitSeconds are up or an interrupt comes.
SearchResult WaitForController(const std::function<bool()>& found, uint32_t waitSeconds,
                               Interrupts& interrupts, int changeFd,
                               const std::function<void()>& serviceChanges);

}  // namespace halvex
