/*
 * Builds sample images through MakeSampleImage, cuts them short and writes them to disk for the
 * tool to read.
 */
#include "tests/cli/image_files.h"

#include <fstream>

#include "image/sample_image.h"

namespace halvex::testing {

std::vector<uint8_t> SampleBytes(uint32_t fileContent, uint32_t pid, uint32_t bodyBytes,
                                 uint32_t trailingBytes) {
  SampleImageSpec spec;
  spec.fileContent = fileContent;
  spec.pid = pid;
  spec.bodyBytes = bodyBytes;
  spec.trailingBytes = trailingBytes;
  return MakeSampleImage(spec);
}

std::vector<uint8_t> FirstBytes(std::vector<uint8_t> bytes, size_t count) {
  // A count beyond the size would pad with zeros instead of cutting.
  bytes.resize(count);
  return bytes;
}

std::string WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The temporary stream closes at the semicolon, so the file is complete before its path is
  // returned.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace halvex::testing
