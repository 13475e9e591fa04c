/*
 * Moves one shared controller on and off a virtual bus, and hands its flash to the file writer on
 * request.
 */
#include "app/virtual_cable.h"

#include <utility>

#include "controller/flash_file.h"

namespace halvex {

VirtualCable::VirtualCable(VirtualHidTransport& bus, std::shared_ptr<VirtualController> controller)
    : m_bus(bus), m_controller(std::move(controller)) {}

void VirtualCable::Plug() {
  m_bus.Plug(m_controller);
}

void VirtualCable::Toggle() {
  // The bus is asked each time, so no flag here can go stale.
  if (m_bus.IsPlugged(m_controller->Path())) {
    m_bus.Unplug(m_controller->Path());
  } else {
    Plug();
  }
}

bool VirtualCable::DumpFlash(const std::string& path) const {
  return WriteFlashFile(*m_controller, path);
}

}  // namespace halvex
