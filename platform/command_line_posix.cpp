/*
 * Copies the words after argv[0] byte for byte, with no conversion.
 */
#include "platform/command_line.h"

namespace halvex {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  if (argc < 1) return {};
  return {argv + 1, argv + argc};
}

}  // namespace halvex
