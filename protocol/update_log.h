#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace halvex {

// The update log: UTF-16LE behind the FF FE mark, each text handed to the operating system
// the moment it is written, so that the file holds everything logged before any stop.
class UpdateLog {
 public:
  // Creates (or empties) the file without sharing and writes the byte-order mark.
  // False when the file could not be created or the mark not written.
  bool Create(const std::string& path);
  bool IsOpen() const { return m_file.IsOpen(); }
  // Why the last Create could not open the file (kNone when it opened but refused the mark).
  FileError CreateError() const { return m_file.Error(); }
  int CreateSystemErrorCode() const { return m_file.SystemErrorCode(); }
  void Close() { m_file.Close(); }

  // Appends the text's UTF-16LE code units. False when the system refused the write
  // (disk full, file gone); the log stays usable for later texts.
  bool WriteLog(std::u16string_view text);

  // Writes that failed since Create.
  uint32_t FailedWrites() const { return m_failedWrites; }

 private:
  File m_file;
  uint32_t m_failedWrites = 0;
};

}  // namespace halvex
