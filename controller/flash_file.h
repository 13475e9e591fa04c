#pragma once

#include <string>

namespace halvex {

class VirtualController;

// Writes the controller's flash, its update area from address 0, to `path`, for the programs
// that let a test compare it with the image. Only once no update runs on the controller.
bool WriteFlashFile(const VirtualController& controller, const std::string& path);

}  // namespace halvex
