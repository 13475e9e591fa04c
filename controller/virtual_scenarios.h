#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "controller/virtual_controller.h"

namespace halvex {

// A named way for the built-in virtual controller to behave, for the command line's
// --device virtual:NAME, the desktop program's --virtual=NAME and demonstrations.
struct VirtualScenario {
  std::string name;
  std::string description;  // one English line, for --help
  VirtualControllerSettings settings;
  std::vector<VirtualFault> faults;
};

// Every scenario, "normal" first.
const std::vector<VirtualScenario>& VirtualScenarios();
// Null when there is no scenario of that name.
const VirtualScenario* FindVirtualScenario(std::string_view name);
// The path of the virtual controller when it is alone on its bus.
inline const std::string kVirtualControllerPath = "virtual:controller";
// A controller of the scenario at `path`; several on one bus need paths of their own.
std::shared_ptr<VirtualController> MakeVirtualController(
    const VirtualScenario& scenario, const std::string& path = kVirtualControllerPath);

}  // namespace halvex
