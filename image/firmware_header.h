#pragma once

#include <cstdint>
#include <cstring>

namespace halvex {

// The 28-byte head of an image file; all values little-endian. Only fileContent (the body
// length) and pid (the product type) are used by an update.
struct kv_firmware_header {
  uint16_t version = 0;
  uint16_t beta = 0;
  uint32_t reserved0 = 0;
  uint32_t fileContent = 0;
  uint32_t pid = 0;
  uint8_t reserved1[12] = {};

  static constexpr size_t kSize = 28;

  static kv_firmware_header Parse(const uint8_t (&bytes)[kSize]);
  void Serialize(uint8_t (&bytes)[kSize]) const;
};

inline constexpr uint32_t gamepad_type = 0x201E;  // the only pid an update accepts
inline constexpr uint32_t kImageHeadLength = 28;  // body offset b lies at file offset 28 + b

// The body bytes that a file of this size holds behind its head.
inline uint64_t BodyBytes(uint64_t fileSize) {
  return fileSize > kImageHeadLength ? fileSize - kImageHeadLength : 0;
}
// A body shorter than its head announces: an update would erase the controller and then run
// out of image, so both fronts refuse such a file before anything is sent.
inline bool BodyTruncated(uint64_t fileSize, const kv_firmware_header& header) {
  return BodyBytes(fileSize) < header.fileContent;
}

}  // namespace halvex
