#pragma once

#include <cstdint>

namespace halvex {

// CRC-16/MODBUS (reflected 0x8005, initial 0xFFFF, no final XOR); "123456789" gives 0x4B37.
// A length of 0 or less gives 0xFFFF.
uint16_t Crc16Modbus(const uint8_t* data, int32_t length);

}  // namespace halvex
