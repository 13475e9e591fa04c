#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace halvex {

struct UhidControllerOptions {
  std::string scenario = "normal";
  uint16_t vendorId = 0;
  std::string flashOut;  // where the flash goes at exit; empty: nowhere
  bool help = false;
};

// The words after the program name; `defaultVendorId` is the build's. Null, with `error`
// set, when they are not understood.
std::optional<UhidControllerOptions> ParseUhidControllerOptions(
    const std::vector<std::string>& words, uint16_t defaultVendorId, std::string& error);

std::string UhidControllerUsage();
// The scenarios' names and what each does, for the usage texts of the programs that play them.
std::string ScenarioUsage();

}  // namespace halvex
