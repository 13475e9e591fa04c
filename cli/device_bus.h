#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/device_spec.h"
#include "hid/hid_transport.h"

namespace halvex {

// Where controllers are looked for: the system's HID stack, the built-in virtual controller,
// or a socket. Owns the transport that CHid uses.
class DeviceBus {
 public:
  virtual ~DeviceBus() = default;

  virtual HidTransport& Transport() = 0;
  // Readable when interfaces may have come or gone; -1 when the bus does not tell.
  virtual int ChangeFd() { return -1; }
  // Takes the pending device-change events, once ChangeFd() became readable.
  virtual void ServiceChanges() {}
  // Interfaces with the controller's ids that exist but that this user may not open.
  virtual std::vector<std::string> DeniedInterfaces() { return {}; }

  // Registered by the search: the events only wake it, and it searches again.
  DeviceChangeSink& ChangeSink() { return m_sink; }

 private:
  class WakeOnlySink final : public DeviceChangeSink {
   public:
    void PostDeviceChange(uint32_t) override {}
  };
  WakeOnlySink m_sink;
};

std::unique_ptr<DeviceBus> OpenDeviceBus(const DeviceSpec& spec);

}  // namespace halvex
