#include "app/virtual_cable.h"

#include <utility>

#include "platform/file.h"

namespace halvex {

VirtualCable::VirtualCable(VirtualHidTransport& bus, std::shared_ptr<VirtualController> controller)
    : m_bus(bus), m_controller(std::move(controller)) {}

void VirtualCable::Plug() {
  m_bus.Plug(m_controller);
}

void VirtualCable::Toggle() {
  if (m_bus.IsPlugged(m_controller->Path())) {
    m_bus.Unplug(m_controller->Path());
  } else {
    Plug();
  }
}

bool VirtualCable::DumpFlash(const std::string& path) const {
  File file;
  const std::vector<uint8_t>& flash = m_controller->Flash();
  return file.Open(path, File::Mode::kCreateUnshared) && file.Write(flash.data(), flash.size());
}

}  // namespace halvex
