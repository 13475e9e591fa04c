#include "web/chosen_image.h"

#include <utility>

namespace halvex {

void ChosenImage::Keep(const uint8_t* bytes, size_t length, std::string name) {
  m_bytes = std::make_shared<const std::vector<uint8_t>>(bytes, bytes + length);
  m_name = std::move(name);
  m_opens = 0;
}

std::shared_ptr<const std::vector<uint8_t>> ChosenImage::Open() {
  ++m_opens;
  return m_bytes;
}

ChosenImage& TheChosenImage() {
  static ChosenImage image;
  return image;
}

}  // namespace halvex
