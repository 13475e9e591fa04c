#include "platform/file.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace halvex {

File::~File() {
  Close();
}

void File::OpenBytes(std::shared_ptr<const std::vector<uint8_t>> bytes) {
  Close();
  m_bytes = bytes ? std::move(bytes) : std::make_shared<const std::vector<uint8_t>>();
  m_position = 0;
  Outcome(FileError::kNone);
}

void File::Close() {
  m_bytes.reset();
  CloseSystemFile();
}

std::optional<uint64_t> File::Size() const {
  if (m_bytes) return m_bytes->size();
  return SystemFileSize();
}

bool File::Seek(uint64_t offset) {
  if (!m_bytes) return SeekSystemFile(offset);
  m_position = offset;
  return true;
}

size_t File::Read(void* buffer, size_t length) {
  if (!m_bytes) return ReadSystemFile(buffer, length);
  if (m_position >= m_bytes->size()) return 0;
  const size_t count =
      static_cast<size_t>(std::min<uint64_t>(length, m_bytes->size() - m_position));
  std::memcpy(buffer, m_bytes->data() + m_position, count);
  m_position += count;
  return count;
}

bool File::Write(const void* buffer, size_t length) {
  if (m_bytes) return false;
  return WriteSystemFile(buffer, length);
}

}  // namespace halvex
