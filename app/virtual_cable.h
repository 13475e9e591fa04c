#pragma once

#include <memory>
#include <string>

#include "controller/virtual_controller.h"

namespace halvex {

// The virtual controller on its bus, with a hand on its cable, so that a person (or a script)
// can pull it out and plug it back in while the window is open.
class VirtualCable {
 public:
  VirtualCable(VirtualHidTransport& bus, std::shared_ptr<VirtualController> controller);

  void Plug();
  // Unplugs the controller when it is on the bus, and plugs it back in when it is not: it may
  // also have left by itself, as the unplugging scenarios make it.
  void Toggle();

  // Writes the controller's flash, its update area from address 0, to `path`. Only once no
  // update runs.
  bool DumpFlash(const std::string& path) const;

 private:
  VirtualHidTransport& m_bus;
  std::shared_ptr<VirtualController> m_controller;
};

}  // namespace halvex
