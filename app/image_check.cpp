#include "app/image_check.h"

namespace halvex {

bool NotFirmwareImage(const kv_firmware_header& header) {
  // The limit itself is allowed: a body of 16777216 bytes passes, one of 16777217 does not.
  return header.pid != gamepad_type || header.fileContent > kMaxImageBody;
}

ImageVerdict JudgeImage(bool headComplete, const kv_firmware_header& header, uint64_t fileSize) {
  // Has to stay first, as the later tests read header fields that an incomplete head does not
  // supply.
  if (!headComplete) return ImageVerdict::kShorterThanHead;
  if (NotFirmwareImage(header)) return ImageVerdict::kNotFirmwareImage;
  if (header.fileContent == 0) return ImageVerdict::kEmptyBody;
  if (BodyTruncated(fileSize, header)) return ImageVerdict::kTruncated;
  return ImageVerdict::kUsable;
}

std::optional<Failure> ImageRefusal(ImageVerdict verdict, const kv_firmware_header& header,
                                    uint64_t fileSize) {
  switch (verdict) {
    case ImageVerdict::kUsable:
      break;
    case ImageVerdict::kShorterThanHead:
      return ImageShorterThanHead();
    case ImageVerdict::kNotFirmwareImage:
      return ImageNotFirmware(header);
    case ImageVerdict::kEmptyBody:
      return ImageBodyEmpty();
    case ImageVerdict::kTruncated:
      return ImageBodyTruncated(BodyBytes(fileSize), header.fileContent);
  }
  return std::nullopt;
}

bool ReadImageHead(File& file, ImageHead& head) {
  const std::optional<uint64_t> size = file.Size();
  if (!size || !file.Seek(0)) return false;
  head.fileSize = *size;
  uint8_t bytes[kv_firmware_header::kSize] = {};
  head.headComplete = file.Read(bytes, sizeof bytes) == sizeof bytes;
  if (head.headComplete) head.header = kv_firmware_header::Parse(bytes);
  return true;
}

std::optional<Failure> ImageProblem(const ImageHead& head) {
  return ImageRefusal(JudgeImage(head.headComplete, head.header, head.fileSize), head.header,
                      head.fileSize);
}

}  // namespace halvex
