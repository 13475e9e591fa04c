/*
 * Saves the flash of a virtual controller as raw bytes; false when the file cannot be opened or
 * written.
 */
#include "controller/flash_file.h"

#include "controller/virtual_controller.h"
#include "platform/file.h"

namespace halvex {

bool WriteFlashFile(const VirtualController& controller, const std::string& path) {
  File file;
  const std::vector<uint8_t>& flash = controller.Flash();
  return file.Open(path, File::Mode::kCreateUnshared) && file.Write(flash.data(), flash.size());
}

}  // namespace halvex
