#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace halvex::testing {

inline constexpr const char* kUpdateFailure = "Firmware update failure\n";
inline constexpr const char* kReplugInBootMode =
    "Firmware update failure, please handle work in BOOT mode\n";

// The virtual controller's update area starts at body offset 0x2000: a body of 0x5000 bytes
// gives a 12 KiB area (267 chunks, three blocks), enough for every scenario to strike.
std::vector<uint8_t> FailureImage(uint32_t fileContent = 0x5000, uint32_t pid = 0x201E,
                                  uint32_t bodyBytes = 0xFFFFFFFF);

// One `flash` that fails, and what it must leave. The table is split by system: the rows that
// every system runs, and those of sockets and device nodes (POSIX) or of Windows alone.
struct FailureCase {
  const char* name;
  // --device, with {dir} standing for the test's scratch folder and {image} for the image's
  // path; empty for no --device at all.
  std::string device;
  std::vector<uint8_t> image;
  int exitCode;
  std::string title;     // the localised line before the sentence, empty for none
  std::string sentence;  // a piece of the sentence
  bool logWritten;
  std::u16string lastLogText;  // empty: not checked
  std::vector<std::string> moreArguments = {};

  friend void PrintTo(const FailureCase& failure, std::ostream* os) { *os << failure.name; }
};

class CliFlashFailure : public ::testing::TestWithParam<FailureCase> {};

inline std::string FailureCaseName(const ::testing::TestParamInfo<FailureCase>& info) {
  return info.param.name;
}

}  // namespace halvex::testing
