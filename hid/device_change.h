#pragma once

#include <cstdint>

namespace halvex {

// Device-change event codes (low 16 bits), as Windows hands them to the window registered
// for HID interface notifications; every transport posts these same codes.
inline constexpr uint32_t kDbtDevNodesChanged = 0x0007;
inline constexpr uint32_t kDbtDeviceArrival = 0x8000;
inline constexpr uint32_t kDbtDeviceRemoveComplete = 0x8004;

// The window that wants to hear about HID interfaces coming and going.
class DeviceChangeSink {
 public:
  virtual ~DeviceChangeSink() = default;
  // The native window handle (HWND on Windows); transports that deliver events themselves
  // ignore it.
  virtual void* NativeWindow() { return nullptr; }
  // May be called from any thread; the sink hands the event to the dialog's thread.
  virtual void PostDeviceChange(uint32_t eventCode) = 0;
};

}  // namespace halvex
