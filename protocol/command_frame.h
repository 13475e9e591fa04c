#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "hid/read_result.h"

namespace halvex {

inline constexpr uint8_t FRAME_MARKER = 0x05;
inline constexpr size_t kFrameSize = 64;
inline constexpr size_t kMaxPayload = 46;
inline constexpr size_t kFrameHeadSize = 17;  // marker .. offset
inline constexpr size_t kAnswerPayloadOffset = 18;

inline constexpr uint16_t CMD_WRITE_DATA = 0x0003;
inline constexpr uint16_t CMD_ERASE = 0x0004;
inline constexpr uint16_t CMD_END_UPDATE = 0x0007;
inline constexpr uint16_t CMD_QUERY_TYPE = 0x0008;
inline constexpr uint16_t CMD_FLASH_INFO = 0x00C1;
inline constexpr uint16_t CMD_SAVE_HEAD = 0x00C2;
inline constexpr uint16_t CMD_BLOCK_CRC = 0x00C3;

using FrameBytes = std::array<uint8_t, kFrameSize>;

enum class FrameKind { kPlain, kCrc };

struct BuiltFrame {
  FrameBytes bytes{};
  size_t payloadCopied = 0;  // 0 when no payload bytes were given, whatever dataLen says
};

// A zeroed 64-byte frame with marker, cmd, cmd_params, dataLen (length cut to 46), size,
// offset and, when payload is given, the first dataLen payload bytes. A CRC frame carries
// Crc16Modbus over the bytes copied in dataCrc (0xFFFF over none); a plain frame leaves it 0.
BuiltFrame BuildFrame(FrameKind kind, const uint8_t* payload, uint32_t length, uint32_t offset,
                      uint32_t size, uint16_t cmd, uint16_t cmd_params);

// An answer to `code`: the read succeeded and the buffer starts 00 05 0000 <code>.
bool IsAnswerTo(ReadResult readResult, const uint8_t* responseBuf, uint16_t code);

inline uint16_t LoadLe16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t LoadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void StoreLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace halvex
