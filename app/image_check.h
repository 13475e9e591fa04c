#pragma once

#include <cstdint>
#include <optional>

#include "app/failure.h"
#include "image/firmware_header.h"
#include "platform/file.h"

namespace halvex {

// A body announced beyond this is far beyond the update area of any controller this tool
// updates (the virtual one has 2 MiB of flash, and a 1 MiB update takes two minutes): bytes
// of a text file or a picture read as a head announce such lengths.
inline constexpr uint32_t kMaxImageBody = 16 * 1024 * 1024;

// A head that names another product or a body far beyond any update area: whatever else the
// file is, it is no firmware image for this controller, and a notice about a download cut
// short would send the user after the wrong cure.
bool NotFirmwareImage(const kv_firmware_header& header);

// What the head and the length of a file decide before any controller is asked, in the order
// in which they are told: only the first applies.
enum class ImageVerdict {
  kUsable,
  kShorterThanHead,   // fewer than the 28 bytes of the head
  kNotFirmwareImage,  // see NotFirmwareImage
  kEmptyBody,         // the head announces no body
  kTruncated,         // the body is shorter than the head announces
};

// `header` is looked at only when the file held a whole head.
ImageVerdict JudgeImage(bool headComplete, const kv_firmware_header& header, uint64_t fileSize);

// What the user is told for a verdict; nothing for kUsable.
std::optional<Failure> ImageRefusal(ImageVerdict verdict, const kv_firmware_header& header,
                                    uint64_t fileSize);

// What an open image says about itself before any controller is asked.
struct ImageHead {
  uint64_t fileSize = 0;
  bool headComplete = false;  // the file holds all 28 bytes of the head
  kv_firmware_header header;  // when headComplete
};

// Reads the length and the head from the start of an open image; false when the system keeps
// the length to itself (only special files do).
bool ReadImageHead(File& file, ImageHead& head);

// What stops an update of the image before any controller is asked, by the verdict above;
// nothing when it may go on.
std::optional<Failure> ImageProblem(const ImageHead& head);

}  // namespace halvex
