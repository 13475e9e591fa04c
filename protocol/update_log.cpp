#include "protocol/update_log.h"

#include <vector>

namespace halvex {
namespace {

constexpr uint8_t kByteOrderMark[] = {0xFF, 0xFE};

}  // namespace

// A file that opened but refused the mark stays open, as after any other failed write: the
// caller gives up on it, and the next Create or Close releases it.
bool UpdateLog::Create(const std::string& path) {
  m_failedWrites = 0;
  if (!m_file.Open(path, File::Mode::kCreateUnshared)) return false;
  if (m_file.Write(kByteOrderMark, sizeof kByteOrderMark)) return true;
  ++m_failedWrites;
  return false;
}

bool UpdateLog::WriteLog(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  // One write per text: whatever was logged before a stop is in the file.
  if (m_file.Write(bytes.data(), bytes.size())) return true;
  ++m_failedWrites;
  return false;
}

}  // namespace halvex
