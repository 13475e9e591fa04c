#pragma once

// Include this header before anything that includes hid/hid_transport.h.
#include "hid/hid_transport.h"
#include "platform/windows_header.h"

namespace halvex {

// Windows' own HID stack: SetupAPI lists the interfaces, the HID library reads their
// attributes, and reports travel through file handles on the interface paths. Handles are
// Win32 HANDLEs opened for overlapped I/O. A read or a write waits on an event of its own,
// a write at most the channel's read time-out, and neither leaves a transfer pending.
class Win32HidTransport final : public HidTransport {
 public:
  bool Enumerate(std::vector<HidInterfaceInfo>& interfaces) override;

  HidHandle Open(const std::string& path, HidAccess access) override;
  void Close(HidHandle handle) override;
  bool GetAttributes(HidHandle handle, uint16_t& vendorId, uint16_t& productId) override;

  ReadResult ReadReport(HidHandle handle, uint8_t (&report)[kReportSize],
                        uint32_t timeoutMs) override;
  bool WriteReport(HidHandle handle, const uint8_t* report, size_t length) override;

  DeviceNotifyHandle RegisterDeviceNotification(DeviceChangeSink& sink) override;
  void UnregisterDeviceNotification(DeviceNotifyHandle handle) override;
};

}  // namespace halvex
