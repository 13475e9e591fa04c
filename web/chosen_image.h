#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace halvex {

// The image the user chose last: its bytes, handed over once by the page's script, and read
// from there by every File that judges or writes it. No copy of it is written anywhere.
class ChosenImage {
 public:
  // Takes a copy of the bytes the script holds, in place of those chosen before.
  void Keep(const uint8_t* bytes, size_t length, std::string name);
  bool Held() const { return m_bytes != nullptr; }
  // The bytes for one more File over them; Opens() counts how many have been handed out.
  std::shared_ptr<const std::vector<uint8_t>> Open();
  int Opens() const { return m_opens; }
  // What the user is told the image is: the chosen file's name.
  const std::string& Name() const { return m_name; }

 private:
  std::shared_ptr<const std::vector<uint8_t>> m_bytes;
  std::string m_name;
  int m_opens = 0;
};

// The page's one chosen image.
ChosenImage& TheChosenImage();

}  // namespace halvex
