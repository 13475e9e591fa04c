#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvex::testing {

// A sample image: a valid head announcing fileContent body bytes, of which bodyBytes are
// present, then trailingBytes more.
std::vector<uint8_t> SampleBytes(uint32_t fileContent, uint32_t pid = 0x201E,
                                 uint32_t bodyBytes = 0xFFFFFFFF, uint32_t trailingBytes = 0);
std::vector<uint8_t> FirstBytes(std::vector<uint8_t> bytes, size_t count);
// Writes the bytes to path and returns the path.
std::string WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace halvex::testing
