#include "image/crc16.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace halvex {
namespace {

// Straight from the definition, one bit at a time, so the table cannot hide a slip.
uint16_t BitwiseCrc(const std::vector<uint8_t>& bytes) {
  uint16_t crc = 0xFFFF;
  for (uint8_t byte : bytes) {
    for (int bit = 0; bit < 8; ++bit) {
      const bool low = ((byte ^ crc) & 1) != 0;
      crc = static_cast<uint16_t>(crc >> 1);
      if (low) crc ^= 0xA001;
      byte = static_cast<uint8_t>(byte >> 1);
    }
  }
  return crc;
}

TEST(Crc16Modbus, CheckValueOfTheNineDigits) {
  const char* digits = "123456789";
  EXPECT_EQ(Crc16Modbus(reinterpret_cast<const uint8_t*>(digits), 9), 0x4B37);
}

TEST(Crc16Modbus, EmptyOrNegativeLengthGivesInitialValueWithoutReading) {
  EXPECT_EQ(Crc16Modbus(nullptr, 0), 0xFFFF);
  EXPECT_EQ(Crc16Modbus(nullptr, -1), 0xFFFF);
  EXPECT_EQ(Crc16Modbus(nullptr, INT32_MIN), 0xFFFF);
}

TEST(Crc16Modbus, KnownFrames) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint16_t crc;
  };
  // A classic MODBUS request (read holding registers): on the wire it ends C5 CD, low byte first.
  const Case cases[] = {
      {{0x01, 0x03, 0x00, 0x00, 0x00, 0x0A}, 0xCDC5},
      {{'a', 'b', 'c'}, 0x5749},  // the dataCrc of a 3-byte chunk, 49 57 in its frame
      {{0x00}, 0x40BF},
      {{0xFF}, 0x00FF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Crc16Modbus(c.bytes.data(), static_cast<int32_t>(c.bytes.size())), c.crc);
  }
}

TEST(Crc16Modbus, MatchesBitwiseDefinitionOnEveryByteValueAndLongBlock) {
  std::vector<uint8_t> block(4096);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 37 + (i >> 8));
  EXPECT_EQ(Crc16Modbus(block.data(), 4096), BitwiseCrc(block));
  for (int value = 0; value < 256; ++value) {
    const std::vector<uint8_t> one{static_cast<uint8_t>(value)};
    EXPECT_EQ(Crc16Modbus(one.data(), 1), BitwiseCrc(one)) << value;
  }
}

TEST(Crc16Modbus, LengthLimitsTheBytesRead) {
  const uint8_t bytes[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', 'X', 'Y'};
  EXPECT_EQ(Crc16Modbus(bytes, 9), 0x4B37);
}

}  // namespace
}  // namespace halvex
