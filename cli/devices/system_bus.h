#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cli/devices/device_bus.h"
#include "cli/devices/one_interface_transport.h"

namespace halvex {

// The system's HID interfaces through its own transport; with a path, only the interface
// there. Each system's bus adds what only its stack has.
template <typename SystemTransport>
class SystemBusOf : public DeviceBus {
 public:
  explicit SystemBusOf(std::string onlyPath) : m_onlyPath(std::move(onlyPath)) {
    if (!m_onlyPath.empty()) m_keyhole = std::make_unique<OneInterfaceTransport>(m_hid, m_onlyPath);
  }

  HidTransport& Transport() override {
    return m_keyhole ? static_cast<HidTransport&>(*m_keyhole) : m_hid;
  }
  std::optional<DeviceFault> NamedDeviceFault() override {
    if (m_onlyPath.empty()) return std::nullopt;
    return NamedInterfaceFault(m_hid, m_onlyPath);
  }

 protected:
  const std::string m_onlyPath;
  SystemTransport m_hid;

 private:
  std::unique_ptr<OneInterfaceTransport> m_keyhole;
};

}  // namespace halvex
