#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/cli/image_files.h"
#include "tests/support/update_rig.h"

namespace halvex::testing {

// A 12 KiB update area on the virtual controller, whose area starts at body offset 0x2000.
inline constexpr uint32_t kFileContent = 0x5000;
inline constexpr uint32_t kUpdateStart = 0x2000;

// Whether any of the (JSON) lines holds `piece`.
inline bool HasEvent(const std::vector<std::string>& events, const std::string& piece) {
  for (const std::string& event : events) {
    if (event.find(piece) != std::string::npos) return true;
  }
  return false;
}

// An image and a log in a scratch folder, for `flash` runs.
class CliFlash : public ::testing::Test {
 protected:
  std::vector<std::string> Flash(const std::string& device,
                                 const std::vector<std::string>& more = {}) const {
    std::vector<std::string> arguments = {"flash", imagePath, "--device", device, "--log", logPath};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  }

  TempDir dir;
  const std::vector<uint8_t> image = SampleBytes(kFileContent);
  const std::string imagePath = WriteBytes(dir.Path("image.dat"), image);
  const std::string logPath = dir.Path("1.txt");
};

}  // namespace halvex::testing
