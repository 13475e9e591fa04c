#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hid/device_change.h"
#include "hid/read_result.h"

namespace halvex {

// One HID interface as the operating system lists it.
struct HidInterfaceInfo {
  std::string path;  // UTF-8; opaque to everybody but the transport that listed it
  uint16_t vendorId = 0;
  uint16_t productId = 0;
};

using HidHandle = intptr_t;
inline constexpr HidHandle kInvalidHidHandle = -1;

enum class HidAccess {
  kReadWrite,  // discovery: every interface is opened this way to read its attributes
  kWrite,      // the channel's report writes
  kRead,       // the channel's report reads with a time-out
};

using DeviceNotifyHandle = void*;

inline constexpr size_t kReportSize = 65;  // report id + 64 data bytes

// What the core needs from an operating system's HID stack. One implementation per system
// (Windows, Linux hidraw), one for the built-in virtual controller and one for controllers
// played by another process. Calls on different handles may come from different threads.
class HidTransport {
 public:
  virtual ~HidTransport() = default;

  // The HID interfaces present, in the system's order. False when the list could not be had.
  virtual bool Enumerate(std::vector<HidInterfaceInfo>& interfaces) = 0;

  virtual HidHandle Open(const std::string& path, HidAccess access) = 0;
  virtual void Close(HidHandle handle) = 0;

  // Vendor and product of an interface opened with any access.
  virtual bool GetAttributes(HidHandle handle, uint16_t& vendorId, uint16_t& productId) = 0;

  // Waits up to timeoutMs for one input report. On kReport, report[0] is the report id and
  // report[1..64] the data bytes, whatever the system's own framing is. Otherwise kTimedOut
  // or kWaitFailed, and report is left as it was.
  virtual ReadResult ReadReport(HidHandle handle, uint8_t (&report)[kReportSize],
                                uint32_t timeoutMs) = 0;

  // Writes one output report: report[0] is the report id, then length - 1 data bytes.
  virtual bool WriteReport(HidHandle handle, const uint8_t* report, size_t length) = 0;

  // Asks for PostDeviceChange calls on every HID interface arrival and removal.
  // Null when the request failed.
  virtual DeviceNotifyHandle RegisterDeviceNotification(DeviceChangeSink& sink) = 0;
  virtual void UnregisterDeviceNotification(DeviceNotifyHandle handle) = 0;
};

}  // namespace halvex
