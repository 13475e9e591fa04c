/*
 * Reads the size and head of an image file and turns them into reasons that rule out an update.
 * ReadImageFacts fills the facts; the other functions judge them without touching the file again.
 */
#include "cli/image_facts.h"

#include <filesystem>
#include <system_error>

#include "platform/file.h"

namespace halvex {

uint64_t ImageFacts::BodyBytes() const {
  // The subtraction is unsigned: for a file shorter than the head it would wrap to a huge number.
  return fileSize > kImageHeadLength ? fileSize - kImageHeadLength : 0;
}

bool ReadImageFacts(const std::string& path, ImageFacts& facts) {
  File file;
  if (!file.Open(path, File::Mode::kReadUnshared)) return false;
  std::error_code error;
  facts.fileSize = std::filesystem::file_size(std::filesystem::u8path(path), error);
  if (error) return false;
  uint8_t head[kv_firmware_header::kSize] = {};
  facts.headComplete = file.Read(head, sizeof head) == sizeof head;
  if (facts.headComplete) facts.header = kv_firmware_header::Parse(head);
  return true;
}

std::optional<Failure> BodyTruncation(const ImageFacts& facts) {
  if (!facts.headComplete || facts.BodyBytes() >= facts.header.fileContent) return std::nullopt;
  return ImageBodyTruncated(facts.BodyBytes(), facts.header.fileContent);
}

std::vector<Failure> ImageProblems(const ImageFacts& facts) {
  // Without a whole head the header fields were not read from the file, so no other check can
  // judge them.
  if (!facts.headComplete) return {ImageShorterThanHead()};
  std::vector<Failure> problems;
  if (facts.header.pid != gamepad_type) problems.push_back(ImageForOtherProduct(facts.header.pid));
  if (facts.header.fileContent == 0) problems.push_back(ImageBodyEmpty());
  // Never joins the empty-body problem: no body is shorter than 0 bytes.
  if (std::optional<Failure> truncation = BodyTruncation(facts)) problems.push_back(*truncation);
  return problems;
}

}  // namespace halvex
