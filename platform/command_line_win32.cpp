/*
 * Splits the process's wide command line and converts each word after the first to UTF-8.
 */
#include "platform/command_line.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "platform/utf.h"

namespace halvex {

std::vector<std::string> CommandLineArguments(int, char**) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; wide != nullptr && i < count; ++i) {
    arguments.push_back(ToUtf8(reinterpret_cast<const char16_t*>(wide[i])));
  }
  // Frees the array and its strings, which are one block; null is accepted.
  LocalFree(wide);
  return arguments;
}

}  // namespace halvex
