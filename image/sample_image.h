#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvex {

// What a sample image holds: a valid head and a body of pseudo-random bytes (from seed).
struct SampleImageSpec {
  uint32_t pid = 0x201E;
  uint32_t fileContent = 0x10000;   // body length the head announces
  uint32_t bodyBytes = 0xFFFFFFFF;  // body bytes actually present; all of fileContent by default
  uint32_t trailingBytes = 0;       // bytes after the body
  uint16_t version = 0x0216;
  uint16_t beta = 0;
  uint32_t seed = 1;
};

std::vector<uint8_t> MakeSampleImage(const SampleImageSpec& spec);
bool WriteSampleImage(const std::string& path, const SampleImageSpec& spec);

}  // namespace halvex
