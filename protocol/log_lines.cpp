#include "protocol/log_lines.h"

#include <algorithm>
#include <cstdint>

namespace halvex::loglines {
namespace {

constexpr size_t kDumpBytes = 64;

// Reads 64 bytes unconditionally, so the buffer must be that long. Bytes below 0x10 take one
// digit: 00 05 is logged as "0 5 ".
std::u16string Dump(const char16_t* label, const uint8_t* bytes) {
  std::u16string line = label;
  for (size_t i = 0; i < kDumpBytes; ++i) {
    line += Hex(bytes[i]);
    line += u' ';
  }
  line += u"\r\n";
  return line;
}

}  // namespace

std::u16string Hex(uint32_t value) {
  std::u16string digits;
  // Digits come out lowest first, hence the insertion at the front: 0x201E grows as e, 1e, 01e,
  // 201e. Testing after the body makes zero yield "0" instead of an empty string.
  do {
    digits.insert(digits.begin(), u"0123456789abcdef"[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return digits;
}

std::u16string TypeMismatch(uint32_t gamepadType, uint32_t pid) {
  return u"升级固件不匹配:gamepad_type:" + Hex(gamepadType) + u"---pid:" + Hex(pid) + u"\r\n";
}

std::u16string FlashInfo(uint32_t fileContent, uint32_t ret) {
  return u"fileContent:" + Hex(fileContent) + u"---ret:" + Hex(ret) + u"\r\n";
}

std::u16string EraseFailure(uint32_t eraseOffset, uint32_t eraseUnitSize) {
  return u"擦除失败:eraseFlashOffset:" + Hex(eraseOffset) + u"---eraseUnitSize:" +
         Hex(eraseUnitSize) + u"\r\n";
}

std::u16string FrameDump(const uint8_t* frame) {
  return Dump(u"writebuffer:", frame);
}

std::u16string SendResult(uint32_t ret) {
  return u"ret" + Hex(ret) + u"\r\n";
}

std::u16string ReadStatus(ReadResult result) {
  return u"iResult" + Hex(WaitCode(result)) + u"\r\n";
}

std::u16string AnswerDump(const uint8_t* buffer) {
  return Dump(u"readbuffer:", buffer);
}

std::u16string AnswerMismatch(uint16_t cmd, uint16_t cmdParams) {
  return u"cmd" + Hex(cmd) + u"---cmd_params:" + Hex(cmdParams) + u"\r\n";
}

std::u16string InvalidLayout(uint32_t fileContent, uint32_t updateStart, uint32_t eraseUnitSize) {
  return u"invalid update area:fileContent:" + Hex(fileContent) + u"---updateStart:" +
         Hex(updateStart) + u"---eraseUnitSize:" + Hex(eraseUnitSize) + u"\r\n";
}

std::u16string ImageTruncated(uint32_t fileContent, uint64_t bodyBytes) {
  // Clamped before narrowing, because a plain cast would log 0x100000010 as 10; it appears as
  // ffffffff.
  return u"image truncated:fileContent:" + Hex(fileContent) + u"---body:" +
         Hex(static_cast<uint32_t>(std::min<uint64_t>(bodyBytes, UINT32_MAX))) + u"\r\n";
}

std::u16string NotFirmwareImage(uint32_t pid, uint32_t fileContent) {
  return u"not a firmware image:pid:" + Hex(pid) + u"---fileContent:" + Hex(fileContent) + u"\r\n";
}

}  // namespace halvex::loglines
