/*
 * Reads LOCALAPPDATA as wide text and converts it to UTF-8.
 */
#include <cstdlib>
#include <string>

#include "platform/state_folder.h"
#include "platform/utf.h"

namespace halvex {

std::string UserStateFolder() {
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  if (local == nullptr || local[0] == L'\0') return {};
  std::u16string folder;
  // wchar_t is 16 bits on Windows, so the cast loses nothing.
  for (const wchar_t* p = local; *p != L'\0'; ++p) folder.push_back(static_cast<char16_t>(*p));
  return ToUtf8(folder);
}

}  // namespace halvex
