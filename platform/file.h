#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace halvex {

// Why a file could not be opened or created, so that the user can be told what to do.
enum class FileError {
  kNone,
  kNotFound,      // no such file, or a folder on its path is missing
  kAccessDenied,  // the user may not open it this way
  kIsDirectory,   // a folder, not a file
  kNotRegular,    // a device, a pipe or another special file where a plain file is needed
  kInUse,         // another program holds it open
  kNoSpace,       // the disk is full
  kReadOnly,      // on a read-only disk
  kOther,         // SystemErrorCode() tells the system's own code
};

// A file opened without sharing, written straight through to the operating system:
// every Write is one system call, so whatever was written survives a crash of the program.
// Paths are UTF-8. A File may also stand over bytes already in memory, read only: whoever
// holds an image's bytes reads them through the same calls, with nothing written anywhere.
class File {
 public:
  enum class Mode {
    kReadUnshared,    // existing file, read only, no other opener allowed
    kCreateUnshared,  // created or emptied, write only, no other opener allowed
  };

  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // On failure Error() tells why.
  bool Open(const std::string& path, Mode mode);
  // Reads `bytes` from their start, as an opened file would; shared, never copied.
  void OpenBytes(std::shared_ptr<const std::vector<uint8_t>> bytes);
  bool IsOpen() const { return SystemFileOpen() || m_bytes != nullptr; }
  void Close();

  // The file's length in bytes, or nothing when the system cannot tell.
  std::optional<uint64_t> Size() const;
  // Positions from the beginning of the file.
  bool Seek(uint64_t offset);
  // Reads until `length` bytes came or the file ended; returns the count read (0 on error).
  size_t Read(void* buffer, size_t length);
  // Writes all bytes or reports failure; bytes in memory are never written to.
  bool Write(const void* buffer, size_t length);

  // Why the last Open failed; kNone after one that succeeded.
  FileError Error() const { return m_error; }
  int SystemErrorCode() const { return m_systemErrorCode; }

 private:
  // Keeps why an Open ended as it did and answers whether it succeeded.
  bool Outcome(FileError error, int systemErrorCode = 0) {
    m_error = error;
    m_systemErrorCode = systemErrorCode;
    return error == FileError::kNone;
  }

  // The system's file, one implementation per system.
  bool SystemFileOpen() const { return m_handle != kClosed; }
  void CloseSystemFile();
  std::optional<uint64_t> SystemFileSize() const;
  bool SeekSystemFile(uint64_t offset);
  size_t ReadSystemFile(void* buffer, size_t length);
  bool WriteSystemFile(const void* buffer, size_t length);

  static constexpr intptr_t kClosed = -1;
  intptr_t m_handle = kClosed;
  std::shared_ptr<const std::vector<uint8_t>> m_bytes;  // set by OpenBytes
  uint64_t m_position = 0;                              // in m_bytes
  FileError m_error = FileError::kNone;
  int m_systemErrorCode = 0;
};

}  // namespace halvex
