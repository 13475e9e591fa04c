#include "image/sample_image.h"

#include <algorithm>

#include "image/firmware_header.h"
#include "platform/file.h"

namespace halvex {
namespace {

// xorshift32: the same seed gives the same image on every machine.
class ByteSequence {
 public:
  // xorshift32 never leaves 0, so that seed is moved off it.
  explicit ByteSequence(uint32_t seed) : m_state(seed != 0 ? seed : 0x9E3779B9) {}

  // Never 0xFF, the value of erased flash: a block that was erased but not written can then
  // never pass for written.
  uint8_t Next() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return static_cast<uint8_t>(m_state % 0xFF);
  }

 private:
  uint32_t m_state;
};

}  // namespace

std::vector<uint8_t> MakeSampleImage(const SampleImageSpec& spec) {
  kv_firmware_header header;
  header.version = spec.version;
  header.beta = spec.beta;
  header.fileContent = spec.fileContent;
  header.pid = spec.pid;
  uint8_t head[kv_firmware_header::kSize];
  header.Serialize(head);

  const size_t generated =
      static_cast<size_t>(std::min(spec.bodyBytes, spec.fileContent)) + spec.trailingBytes;
  std::vector<uint8_t> image(head, head + sizeof head);
  image.reserve(image.size() + generated);
  ByteSequence sequence(spec.seed);
  for (size_t i = 0; i < generated; ++i) image.push_back(sequence.Next());
  return image;
}

bool WriteSampleImage(const std::string& path, const SampleImageSpec& spec) {
  const std::vector<uint8_t> image = MakeSampleImage(spec);
  File file;
  return file.Open(path, File::Mode::kCreateUnshared) && file.Write(image.data(), image.size());
}

}  // namespace halvex
