#pragma once

#include <string>

#include "hid/hid_transport.h"

namespace halvex {

// Another transport seen through a keyhole: it lists only the interface at one path, so that
// the ordinary search (CHid::CheckDevice) finds exactly the controller the user named, with
// the same checks of its ids.
class OneInterfaceTransport final : public HidTransport {
 public:
  OneInterfaceTransport(HidTransport& inner, std::string path)
      : m_inner(inner), m_path(std::move(path)) {}

  bool Enumerate(std::vector<HidInterfaceInfo>& interfaces) override;
  HidHandle Open(const std::string& path, HidAccess access) override {
    return m_inner.Open(path, access);
  }
  void Close(HidHandle handle) override { m_inner.Close(handle); }
  bool GetAttributes(HidHandle handle, uint16_t& vendorId, uint16_t& productId) override {
    return m_inner.GetAttributes(handle, vendorId, productId);
  }
  ReadResult ReadReport(HidHandle handle, uint8_t (&report)[kReportSize],
                        uint32_t timeoutMs) override {
    return m_inner.ReadReport(handle, report, timeoutMs);
  }
  bool WriteReport(HidHandle handle, const uint8_t* report, size_t length) override {
    return m_inner.WriteReport(handle, report, length);
  }
  DeviceNotifyHandle RegisterDeviceNotification(DeviceChangeSink& sink) override {
    return m_inner.RegisterDeviceNotification(sink);
  }
  void UnregisterDeviceNotification(DeviceNotifyHandle handle) override {
    m_inner.UnregisterDeviceNotification(handle);
  }

 private:
  HidTransport& m_inner;
  const std::string m_path;
};

}  // namespace halvex
