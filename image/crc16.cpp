#include "image/crc16.h"

#include <array>

namespace halvex {
namespace {

constexpr uint16_t kReflectedPolynomial = 0xA001;

constexpr std::array<uint16_t, 256> MakeTable() {
  std::array<uint16_t, 256> table{};
  for (uint32_t byte = 0; byte < table.size(); ++byte) {
    uint16_t crc = static_cast<uint16_t>(byte);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ kReflectedPolynomial)
                           : static_cast<uint16_t>(crc >> 1);
    }
    table[byte] = crc;
  }
  return table;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();

}  // namespace

uint16_t Crc16Modbus(const uint8_t* data, int32_t length) {
  uint16_t crc = 0xFFFF;
  for (int32_t i = 0; i < length; ++i) {
    crc = static_cast<uint16_t>((crc >> 8) ^ kTable[(crc ^ data[i]) & 0xFF]);
  }
  return crc;
}

}  // namespace halvex
