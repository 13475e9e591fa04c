#pragma once

#include <cstdint>
#include <vector>

namespace halvex {

// The eight bytes of a USB control request, as the host sends them.
struct UsbSetup {
  uint8_t requestType = 0;
  uint8_t request = 0;
  uint16_t value = 0;
  uint16_t index = 0;
  uint16_t length = 0;
};

// What the device does with a control request: stall it, or complete it with `data` (for a
// request to the device, at most the requested length; empty for a request from the host).
struct UsbControlAnswer {
  bool stall = false;
  std::vector<uint8_t> data;
};

// The controller in update mode as a full-speed USB device: one configuration with one HID
// interface, an interrupt IN endpoint 0x81 and an OUT endpoint 0x01 of 64 bytes, polled every
// frame.
inline constexpr uint8_t kInterruptInEndpoint = 0x81;
inline constexpr uint8_t kInterruptOutEndpoint = 0x01;
inline constexpr uint16_t kInterruptPacketSize = 64;
inline constexpr uint8_t kInterruptIntervalMs = 1;
inline constexpr uint8_t kHidInterfaceClass = 3;

std::vector<uint8_t> UsbDeviceDescriptor(uint16_t vendorId, uint16_t productId);
std::vector<uint8_t> UsbConfigurationDescriptor();

// Answers the standard and HID class requests that the host's enumeration and its HID driver
// send; the rest are stalled, as the controller has no feature reports.
UsbControlAnswer AnswerControlRequest(const UsbSetup& setup, uint16_t vendorId, uint16_t productId);

}  // namespace halvex
