#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/image_facts.h"

namespace halvex {

// The image as it was when a run of several updates began, read once and held in memory:
// every controller gets the same bytes, the ones whose SHA-256 was shown, whatever happens to
// the file meanwhile, and each update reads them through a file object of its own over them.
class ImageSnapshot {
 public:
  // Opens the image once and reads its facts and its bytes; false, with why in `facts`, when
  // it cannot be read.
  bool Take(const std::string& path, ImageFacts& facts);
  // Shared by every update; never changed once taken.
  std::shared_ptr<const std::vector<uint8_t>> Bytes() const { return m_bytes; }

 private:
  std::shared_ptr<const std::vector<uint8_t>> m_bytes = std::make_shared<std::vector<uint8_t>>();
};

}  // namespace halvex
