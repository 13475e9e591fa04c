/*
 * Formats ids as lowercase hex, padded to four digits; the longest result, "0x" and eight digits,
 * fits the buffer.
 */
#include "app/text_format.h"

#include <cstdio>

namespace halvex {

std::string HexId(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04x", value);
  return text;
}

std::string UsbId(uint16_t vendorId, uint16_t productId) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x:%04x", vendorId, productId);
  return text;
}

}  // namespace halvex
