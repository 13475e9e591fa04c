/*
 * Builds the name in one pass, adding '_' only after a kept character, so runs collapse and none
 * leads.
 */
#include "cli/devices/device_identity.h"

namespace halvex {

namespace {

bool IsSafe(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

}  // namespace

std::string SafeFileName(const std::string& text) {
  std::string name;
  for (const char c : text) {
    if (IsSafe(c)) {
      name += c;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  // Empty and all-dot results get a prefix: "" becomes "device", ".." becomes "device..".
  if (name.find_first_not_of('.') == std::string::npos) name = "device" + name;
  return name;
}

}  // namespace halvex
