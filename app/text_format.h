#pragma once

#include <cstdint>
#include <string>

namespace halvex {

// "0x201e": ids and product types as the controller's documentation writes them.
std::string HexId(uint32_t value);
// "1209:3208", as lsusb shows a USB device.
std::string UsbId(uint16_t vendorId, uint16_t productId);

}  // namespace halvex
