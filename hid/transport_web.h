#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "hid/hid_transport.h"

namespace halvex {

// The browser's HID stack, WebHID, for a page compiled with Emscripten. The interfaces are
// those the user has granted the page (navigator.hid.getDevices()); a path names one of them
// as "webhid:N" for the page's life. The browser's calls return promises: each call here
// suspends the program until its promise settles (ASYNCIFY), so CHid's blocking reads work
// unchanged while the page's events run. Input reports are queued from the moment a device
// is opened, as an operating system queues them.
// The page has one thread; nothing here may be called from JavaScript while the program is
// suspended.
class WebHidTransport final : public HidTransport {
 public:
  WebHidTransport();
  ~WebHidTransport() override;
  WebHidTransport(const WebHidTransport&) = delete;
  WebHidTransport& operator=(const WebHidTransport&) = delete;

  bool Enumerate(std::vector<HidInterfaceInfo>& interfaces) override;
  HidHandle Open(const std::string& path, HidAccess access) override;
  void Close(HidHandle handle) override;
  bool GetAttributes(HidHandle handle, uint16_t& vendorId, uint16_t& productId) override;
  ReadResult ReadReport(HidHandle handle, uint8_t (&report)[kReportSize],
                        uint32_t timeoutMs) override;
  bool WriteReport(HidHandle handle, const uint8_t* report, size_t length) override;
  // The browser's connect and disconnect events, for the devices the page may use.
  DeviceNotifyHandle RegisterDeviceNotification(DeviceChangeSink& sink) override;
  void UnregisterDeviceNotification(DeviceNotifyHandle handle) override;

 private:
  struct OpenHandle {
    int device = 0;  // the page's number for the device
    uint16_t vendorId = 0;
    uint16_t productId = 0;
  };

  std::map<HidHandle, OpenHandle> m_handles;
  HidHandle m_nextHandle = 1;
};

}  // namespace halvex
