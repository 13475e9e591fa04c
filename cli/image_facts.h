#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/failure.h"
#include "image/firmware_header.h"
#include "platform/file.h"

namespace halvex {

// What an image file says about itself before any controller is asked.
struct ImageFacts {
  uint64_t fileSize = 0;
  bool headComplete = false;  // the file holds all 28 bytes of the head
  kv_firmware_header header;
  FileError openError = FileError::kNone;  // why the file did not open
  int openSystemErrorCode = 0;

  // Body bytes that the file holds behind the head.
  uint64_t BodyBytes() const;
};

// Reads the head and the size without opening a log; false when the file cannot be opened.
bool ReadImageFacts(const std::string& path, ImageFacts& facts);

// A body shorter than the head announces, refused before any controller is looked for.
std::optional<Failure> BodyTruncation(const ImageFacts& facts);

// Everything in the image that stops an update before anything is erased.
std::vector<Failure> ImageProblems(const ImageFacts& facts);

}  // namespace halvex
