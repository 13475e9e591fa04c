#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace halvex {

// SHA-256 (FIPS 180-4), fed in pieces of any length, so that an image can be told by a
// fingerprint that a person can compare with the one its maker publishes.
class Sha256 {
 public:
  Sha256();
  void Update(const uint8_t* data, size_t length);
  // The digest of everything fed so far; the object is spent afterwards.
  std::array<uint8_t, 32> Finish();

 private:
  void Compress(const uint8_t* block);

  std::array<uint32_t, 8> m_state;
  std::array<uint8_t, 64> m_block{};
  size_t m_blockLength = 0;
  uint64_t m_totalBytes = 0;
};

// The digest in lower-case hexadecimal, 64 characters.
std::string HexDigest(const std::array<uint8_t, 32>& digest);

}  // namespace halvex
