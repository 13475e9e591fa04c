#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvex::testing {

// Files a user may pick in place of a firmware image, and one real image cut short: the
// fronts must tell a file that is no image from a download that broke off.
struct ImageFileCase {
  const char* name;
  std::vector<uint8_t> bytes;
  bool notFirmware;     // to be called "not a firmware image for this controller"
  std::string because;  // a piece of the reason given (English)
};

std::vector<ImageFileCase> ImageFileCases();

// The sentence both fronts give for a file that is no firmware image.
inline constexpr char kNotFirmwareImage[] = "this file is not a firmware image for this controller";
inline constexpr char kCutShort[] = "it was probably cut short while downloading";

}  // namespace halvex::testing
