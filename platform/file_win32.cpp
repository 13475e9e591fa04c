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
  // 1 GiB, well within a DWORD: a 2.5 GiB request takes at least three calls, of 1, 1 and 0.5 GiB.
  constexpr size_t kMaxChunk = 0x40000000;
  return static_cast<DWORD>(remaining < kMaxChunk ? remaining : kMaxChunk);
}

FileError FromLastError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return FileError::kNotFound;
    case ERROR_ACCESS_DENIED:
      return FileError::kAccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return FileError::kInUse;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return FileError::kNoSpace;
    case ERROR_WRITE_PROTECT:
      return FileError::kReadOnly;
    default:
      return FileError::kOther;
  }
}

}  // namespace

bool File::Open(const std::string& path, Mode mode) {
  // Releases the previous file first; otherwise its handle would leak, and reopening the same path
  // would fail against our own share mode.
  Close();
  const bool reading = mode == Mode::kReadUnshared;
  const std::u16string widePath = FromUtf8(path);
  // Share mode 0: while the image or the log is open, no other program can open it.
  HANDLE handle = CreateFileW(
      reinterpret_cast<LPCWSTR>(widePath.c_str()), reading ? GENERIC_READ : GENERIC_WRITE, 0,
      nullptr, reading ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // Read before GetFileAttributesW, which may overwrite the last error.
    const DWORD error = GetLastError();
    // Windows refuses a folder as access denied; the user is better told what it is.
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<LPCWSTR>(widePath.c_str()));
    // Only the reason changes for a folder; the system code stays that of the failed open.
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return Outcome(FileError::kIsDirectory, static_cast<int>(error));
    return Outcome(FromLastError(error), static_cast<int>(error));
  }
  // INVALID_HANDLE_VALUE is -1, the same as kClosed, so a valid handle never looks closed.
  m_handle = reinterpret_cast<intptr_t>(handle);
  return Outcome(FileError::kNone);
}

void File::CloseSystemFile() {
  if (!SystemFileOpen()) return;
  CloseHandle(AsHandle(m_handle));
  m_handle = kClosed;
}

std::optional<uint64_t> File::SystemFileSize() const {
  LARGE_INTEGER size;
  if (!SystemFileOpen() || !GetFileSizeEx(AsHandle(m_handle), &size)) return std::nullopt;
  return static_cast<uint64_t>(size.QuadPart);
}

bool File::SeekSystemFile(uint64_t offset) {
  if (!SystemFileOpen()) return false;
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(AsHandle(m_handle), distance, nullptr, FILE_BEGIN) != 0;
}

size_t File::ReadSystemFile(void* buffer, size_t length) {
  if (!SystemFileOpen()) return 0;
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

bool File::WriteSystemFile(const void* buffer, size_t length) {
  if (!SystemFileOpen()) return false;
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
