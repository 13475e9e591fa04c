#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace halvex {

// A file opened without sharing, written straight through to the operating system:
// every Write is one system call, so whatever was written survives a crash of the program.
// Paths are UTF-8.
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

  bool Open(const std::string& path, Mode mode);
  bool IsOpen() const { return m_handle != kClosed; }
  void Close();

  // Positions from the beginning of the file.
  bool Seek(uint64_t offset);
  // Reads until `length` bytes came or the file ended; returns the count read (0 on error).
  size_t Read(void* buffer, size_t length);
  // Writes all bytes or reports failure.
  bool Write(const void* buffer, size_t length);

 private:
  static constexpr intptr_t kClosed = -1;
  intptr_t m_handle = kClosed;
};

}  // namespace halvex
