#pragma once

#include <cstdint>
#include <string>

#include "app/image_check.h"
#include "platform/file.h"

namespace halvex {

// What an image file says about itself before any controller is asked, and why it did not
// open when it did not.
struct ImageFacts : ImageHead {
  FileError openError = FileError::kNone;  // why the file did not open
  int openSystemErrorCode = 0;

  // Body bytes that the file holds behind the head.
  uint64_t BodyBytes() const;
};

// Opens the file and reads the head and the size without opening a log; false when the file
// cannot be opened.
bool ReadImageFacts(const std::string& path, ImageFacts& facts);
// The same from a file open already, or bytes held in memory; false for a special file.
bool ReadImageFacts(File& file, ImageFacts& facts);

}  // namespace halvex
