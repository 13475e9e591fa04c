#include "app/image_facts.h"

namespace halvex {

uint64_t ImageFacts::BodyBytes() const {
  return halvex::BodyBytes(fileSize);
}

bool ReadImageFacts(const std::string& path, ImageFacts& facts) {
  File file;
  const bool opened = file.Open(path, File::Mode::kReadUnshared);
  facts.openError = file.Error();
  facts.openSystemErrorCode = file.SystemErrorCode();
  return opened && ReadImageFacts(file, facts);
}

bool ReadImageFacts(File& file, ImageFacts& facts) {
  if (ReadImageHead(file, facts)) return true;
  facts.openError = FileError::kNotRegular;  // only special files keep their length to themselves
  return false;
}

}  // namespace halvex
