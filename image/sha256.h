#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file.h"

namespace halvex {

// SHA-256, fed in pieces, so that a whole image file never needs to be in memory. Names an
// image in a recording: the replay and the person reading it can tell which file was sent.
class Sha256 {
 public:
  Sha256();
  void Add(const uint8_t* data, size_t length);
  // The digest of everything added; the object is spent afterwards.
  std::array<uint8_t, 32> Finish();

 private:
  void Compress(const uint8_t* block);

  std::array<uint32_t, 8> m_state;
  std::array<uint8_t, 64> m_block{};
  size_t m_blockLength = 0;
  uint64_t m_totalBytes = 0;
};

// The digest of a file's bytes as 64 lowercase hexadecimal digits; empty when it cannot be read.
std::string FileSha256Hex(const std::string& path);
// The same of a file that is open already, read from its start.
std::string FileSha256Hex(File& file);

}  // namespace halvex
