#pragma once

#include <cstdint>
#include <string>

#include "hid/read_result.h"

namespace halvex::loglines {

// Numbers in the log are lowercase hexadecimal without prefix or leading zeros.
std::u16string Hex(uint32_t value);

inline constexpr const char16_t* kOpen = u"打开文件\r\n";
inline constexpr const char16_t* kOpenSuccess = u"打开文件成功\r\n";
inline constexpr const char16_t* kHeadMismatch = u"文件不匹配";  // no line end: ends its log
inline constexpr const char16_t* kChecksum = u"读取crc\r\n";
inline constexpr const char16_t* kStart = u"开始升级\r\n";
inline constexpr const char16_t* kWriteFailure = u"写入失败\r\n";
inline constexpr const char16_t* kWriteSuccess = u"写入成功\r\n";

std::u16string TypeMismatch(uint32_t gamepadType, uint32_t pid);
std::u16string FlashInfo(uint32_t fileContent, uint32_t ret);
std::u16string EraseFailure(uint32_t eraseOffset, uint32_t eraseUnitSize);
std::u16string FrameDump(const uint8_t* frame);  // 64 bytes
std::u16string SendResult(uint32_t ret);
std::u16string ReadStatus(ReadResult result);
std::u16string AnswerDump(const uint8_t* buffer);  // 64 bytes
std::u16string AnswerMismatch(uint16_t cmd, uint16_t cmdParams);

// Why an update stopped before the erase although the controller answered: an update area
// that is empty or negative, or an erase unit of 0 bytes.
std::u16string InvalidLayout(uint32_t fileContent, uint32_t updateStart, uint32_t eraseUnitSize);

// Why an image was refused before the update began: its body is shorter than its head says.
std::u16string ImageTruncated(uint32_t fileContent, uint64_t bodyBytes);
// Why a file was refused before the update began: its head is not an image's for this
// controller (another product, or a body far beyond any update area).
std::u16string NotFirmwareImage(uint32_t pid, uint32_t fileContent);

}  // namespace halvex::loglines
