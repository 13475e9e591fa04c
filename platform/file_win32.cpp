#include <windows.h>

#include "platform/file.h"
#include "platform/utf.h"

namespace halvex {
namespace {

HANDLE AsHandle(intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// ReadFile and WriteFile take 32-bit counts; larger requests go in pieces.
DWORD ChunkLength(size_t remaining) {
  constexpr size_t kMaxChunk = 0x40000000;
  return static_cast<DWORD>(remaining < kMaxChunk ? remaining : kMaxChunk);
}

}  // namespace

File::~File() {
  Close();
}

bool File::Open(const std::string& path, Mode mode) {
  Close();
  const bool reading = mode == Mode::kReadUnshared;
  const std::u16string widePath = FromUtf8(path);
  // Share mode 0: while the image or the log is open, no other program can open it.
  HANDLE handle = CreateFileW(
      reinterpret_cast<LPCWSTR>(widePath.c_str()), reading ? GENERIC_READ : GENERIC_WRITE, 0,
      nullptr, reading ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  m_handle = reinterpret_cast<intptr_t>(handle);
  return true;
}

void File::Close() {
  if (!IsOpen()) return;
  CloseHandle(AsHandle(m_handle));
  m_handle = kClosed;
}

bool File::Seek(uint64_t offset) {
  if (!IsOpen()) return false;
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(AsHandle(m_handle), distance, nullptr, FILE_BEGIN) != 0;
}

size_t File::Read(void* buffer, size_t length) {
  if (!IsOpen()) return 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t total = 0;
  while (total < length) {
    DWORD got = 0;
    if (!ReadFile(AsHandle(m_handle), bytes + total, ChunkLength(length - total), &got, nullptr))
      return 0;
    if (got == 0) break;  // end of file
    total += got;
  }
  return total;
}

bool File::Write(const void* buffer, size_t length) {
  if (!IsOpen()) return false;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  size_t total = 0;
  while (total < length) {
    DWORD put = 0;
    if (!WriteFile(AsHandle(m_handle), bytes + total, ChunkLength(length - total), &put, nullptr) ||
        put == 0)
      return false;
    total += put;
  }
  return true;
}

}  // namespace halvex
