#include "protocol/command_frame.h"

#include <algorithm>
#include <cstring>

#include "image/crc16.h"

namespace halvex {

BuiltFrame BuildFrame(FrameKind kind, const uint8_t* payload, uint32_t length, uint32_t offset,
                      uint32_t size, uint16_t cmd, uint16_t cmd_params) {
  BuiltFrame frame;
  uint8_t* bytes = frame.bytes.data();
  const uint32_t dataLen = std::min<uint32_t>(length, kMaxPayload);
  bytes[0] = FRAME_MARKER;
  StoreLe16(bytes + 1, cmd);
  StoreLe16(bytes + 3, cmd_params);
  // Written even without a payload: length 2 with a null payload stores 2 here, yet payloadCopied
  // stays 0.
  StoreLe16(bytes + 5, static_cast<uint16_t>(dataLen));
  StoreLe32(bytes + 9, size);
  StoreLe32(bytes + 13, offset);
  if (payload != nullptr) {
    std::memcpy(bytes + kFrameHeadSize, payload, dataLen);
    frame.payloadCopied = dataLen;
  }
  if (kind == FrameKind::kCrc) {
    StoreLe16(bytes + 7,
              Crc16Modbus(bytes + kFrameHeadSize, static_cast<int32_t>(frame.payloadCopied)));
  }
  return frame;
}

bool IsAnswerTo(ReadResult readResult, const uint8_t* responseBuf, uint16_t code) {
  return readResult == ReadResult::kReport && responseBuf[0] == 0x00 &&
         responseBuf[1] == FRAME_MARKER && LoadLe16(responseBuf + 2) == 0 &&
         LoadLe16(responseBuf + 4) == code;
}

}  // namespace halvex
