/*
 * Reads an image file once into shared memory; the facts and the bytes come through the same open
 * file.
 */
#include "cli/image/image_snapshot.h"

#include <utility>

namespace halvex {

bool ImageSnapshot::Take(const std::string& path, ImageFacts& facts) {
  File file;
  const bool opened = file.Open(path, File::Mode::kReadUnshared);
  facts.openError = file.Error();
  facts.openSystemErrorCode = file.SystemErrorCode();
  if (!opened || !ReadImageFacts(file, facts) || !file.Seek(0)) return false;
  auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(facts.fileSize));
  // Read may deliver fewer bytes than the size promised, so the buffer shrinks to what came.
  bytes->resize(file.Read(bytes->data(), bytes->size()));
  m_bytes = std::move(bytes);
  return true;
}

}  // namespace halvex
