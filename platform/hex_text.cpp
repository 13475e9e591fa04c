/*
 * Writes each byte's high half first: 0x0A, 0xFF with ':' become "0a:ff".
 */
#include "platform/hex_text.h"

namespace halvex {

std::string HexBytes(const uint8_t* bytes, size_t count, char separator) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  // Room for two digits and a separator per byte.
  hex.reserve(count * 3);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0 && separator != 0) hex += separator;
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0xF];
  }
  return hex;
}

}  // namespace halvex
