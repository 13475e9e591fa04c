#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>

#include "platform/file.h"

namespace halvex {
namespace {

int AsDescriptor(intptr_t handle) {
  return static_cast<int>(handle);
}

// POSIX has no share modes; an exclusive lock that every File takes stands in for them, so
// two openers of the same file (in this process or another) exclude each other.
bool LockExclusively(int fd) {
  int result;
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// The open itself does not wait (a FIFO in the way would hold it until someone opened the
// other end); reads and writes afterwards block as usual.
bool RestoreBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

FileError FromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return FileError::kNotFound;
    case EACCES:
    case EPERM:
      return FileError::kAccessDenied;
    case EISDIR:
      return FileError::kIsDirectory;
    case EWOULDBLOCK:
      return FileError::kInUse;
    case ENOSPC:
    case EDQUOT:
      return FileError::kNoSpace;
    case EROFS:
      return FileError::kReadOnly;
    default:
      return FileError::kOther;
  }
}

// kNone when the open descriptor may serve as the file; the reason otherwise.
FileError Prepare(int fd, File::Mode mode) {
  struct stat info;
  if (fstat(fd, &info) != 0 || !RestoreBlocking(fd)) return FromErrno(errno);
  if (!LockExclusively(fd)) return FromErrno(errno);
  // An image is read at explicit offsets, which only a regular file has.
  if (mode == File::Mode::kReadUnshared && !S_ISREG(info.st_mode))
    return S_ISDIR(info.st_mode) ? FileError::kIsDirectory : FileError::kNotRegular;
  // Emptied only once the lock is ours, so a log that someone else holds keeps its contents.
  // Devices have nothing to cut.
  if (S_ISREG(info.st_mode) && mode == File::Mode::kCreateUnshared && ftruncate(fd, 0) != 0)
    return FromErrno(errno);
  return FileError::kNone;
}

}  // namespace

bool File::Open(const std::string& path, Mode mode) {
  Close();
  const int flags = mode == Mode::kReadUnshared ? O_RDONLY : O_WRONLY | O_CREAT;
  int fd;
  do {
    fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Outcome(FromErrno(errno), errno);
  const FileError error = Prepare(fd, mode);
  if (error != FileError::kNone) {
    const int code = errno;
    close(fd);
    return Outcome(error, code);
  }
  m_handle = fd;
  return Outcome(FileError::kNone);
}

void File::CloseSystemFile() {
  if (!SystemFileOpen()) return;
  close(AsDescriptor(m_handle));
  m_handle = kClosed;
}

std::optional<uint64_t> File::SystemFileSize() const {
  struct stat info;
  if (!SystemFileOpen() || fstat(AsDescriptor(m_handle), &info) != 0) return std::nullopt;
  return static_cast<uint64_t>(info.st_size);
}

bool File::SeekSystemFile(uint64_t offset) {
  if (!SystemFileOpen() || offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
    return false;
  return lseek(AsDescriptor(m_handle), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

size_t File::ReadSystemFile(void* buffer, size_t length) {
  if (!SystemFileOpen()) return 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t total = 0;
  while (total < length) {
    const ssize_t got = read(AsDescriptor(m_handle), bytes + total, length - total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return 0;
    if (got == 0) break;  // end of file
    total += static_cast<size_t>(got);
  }
  return total;
}

bool File::WriteSystemFile(const void* buffer, size_t length) {
  if (!SystemFileOpen()) return false;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  size_t total = 0;
  while (total < length) {
    const ssize_t put = write(AsDescriptor(m_handle), bytes + total, length - total);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    total += static_cast<size_t>(put);
  }
  return true;
}

}  // namespace halvex
