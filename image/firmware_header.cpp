/*
 * Converts the image head between its 28 file bytes and the struct, building the numbers byte by
 * byte so that the result does not depend on the machine's byte order or alignment. Parse and
 * Serialize share one set of offsets and check nothing: judging pid and body length is left to the
 * caller.
 */
#include "image/firmware_header.h"

namespace halvex {
namespace {

uint16_t Get16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

uint32_t Get32(const uint8_t* bytes) {
  // The casts come before the shifts because a top byte of 0x80 or more shifted by 24 would
  // overflow a signed int.
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

void Put16(uint8_t* bytes, uint16_t value) {
  bytes[0] = static_cast<uint8_t>(value);
  bytes[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

constexpr size_t kVersionOffset = 0;
constexpr size_t kBetaOffset = 2;
constexpr size_t kReserved0Offset = 4;
constexpr size_t kFileContentOffset = 8;
constexpr size_t kPidOffset = 12;
// The 12 bytes from here end at 28, which is kSize.
constexpr size_t kReserved1Offset = 16;

}  // namespace

kv_firmware_header kv_firmware_header::Parse(const uint8_t (&bytes)[kSize]) {
  kv_firmware_header header;
  header.version = Get16(bytes + kVersionOffset);
  header.beta = Get16(bytes + kBetaOffset);
  header.reserved0 = Get32(bytes + kReserved0Offset);
  header.fileContent = Get32(bytes + kFileContentOffset);
  header.pid = Get32(bytes + kPidOffset);
  std::memcpy(header.reserved1, bytes + kReserved1Offset, sizeof header.reserved1);
  return header;
}

void kv_firmware_header::Serialize(uint8_t (&bytes)[kSize]) const {
  Put16(bytes + kVersionOffset, version);
  Put16(bytes + kBetaOffset, beta);
  Put32(bytes + kReserved0Offset, reserved0);
  Put32(bytes + kFileContentOffset, fileContent);
  Put32(bytes + kPidOffset, pid);
  std::memcpy(bytes + kReserved1Offset, reserved1, sizeof reserved1);
}

}  // namespace halvex
