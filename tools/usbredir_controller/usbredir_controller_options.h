#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/uhid_controller/uhid_controller_options.h"

namespace halvex {

struct UsbredirControllerOptions {
  UhidControllerOptions controller;  // the scenario, vendor, flash file and help
  std::string socket;                // where the program listens for QEMU's usb-redir device
  std::string control;  // where it listens for plug and unplug lines; empty: plugged at once
};

// The words after the program name; `defaultVendorId` is the build's. Null, with `error`
// set, when they are not understood.
std::optional<UsbredirControllerOptions> ParseUsbredirControllerOptions(
    const std::vector<std::string>& words, uint16_t defaultVendorId, std::string& error);

std::string UsbredirControllerUsage();

}  // namespace halvex
