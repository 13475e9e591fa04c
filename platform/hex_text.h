#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace halvex {

// Bytes as lowercase hexadecimal, two digits each, with `separator` between them (none when
// it is 0): digests, and reports as a person compares them.
std::string HexBytes(const uint8_t* bytes, size_t count, char separator = 0);

}  // namespace halvex
