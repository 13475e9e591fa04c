#include "app/image_facts.h"

#include "app/image_check.h"
#include "platform/file.h"

namespace halvex {

uint64_t ImageFacts::BodyBytes() const {
  return halvex::BodyBytes(fileSize);
}

bool ReadImageFacts(const std::string& path, ImageFacts& facts) {
  File file;
  const bool opened = file.Open(path, File::Mode::kReadUnshared);
  facts.openError = file.Error();
  facts.openSystemErrorCode = file.SystemErrorCode();
  if (!opened) return false;
  const std::optional<uint64_t> size = file.Size();
  if (!size) {
    facts.openError = FileError::kNotRegular;  // only special files keep their length to themselves
    return false;
  }
  facts.fileSize = *size;
  uint8_t head[kv_firmware_header::kSize] = {};
  facts.headComplete = file.Read(head, sizeof head) == sizeof head;
  if (facts.headComplete) facts.header = kv_firmware_header::Parse(head);
  return true;
}

std::optional<Failure> ImageProblem(const ImageFacts& facts) {
  return ImageRefusal(JudgeImage(facts.headComplete, facts.header, facts.fileSize), facts.header,
                      facts.fileSize);
}

}  // namespace halvex
