/*
 * Builds the images for failing flash runs through SampleBytes, adding no trailing bytes.
 */
#include "tests/cli/flash_failure_case.h"

#include "tests/cli/image_files.h"

namespace halvex::testing {

std::vector<uint8_t> FailureImage(uint32_t fileContent, uint32_t pid, uint32_t bodyBytes) {
  return SampleBytes(fileContent, pid, bodyBytes);
}

}  // namespace halvex::testing
