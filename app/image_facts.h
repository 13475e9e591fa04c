#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/failure.h"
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

// What stops an update of this image before any controller is asked: what `info` tells and
// what `flash` refuses at once. Nothing when the image may go on.
std::optional<Failure> ImageProblem(const ImageFacts& facts);

}  // namespace halvex
