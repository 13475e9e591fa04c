#include <windows.h>

#include "app/texts.h"

namespace halvex {

std::u16string LoadStringResource(int id) {
  // With a length of 0, LoadStringW hands out a read-only pointer into the resource itself,
  // so a string of any length comes out whole.
  const wchar_t* text = nullptr;
  const int length = LoadStringW(GetModuleHandleW(nullptr), static_cast<UINT>(id),
                                 reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || text == nullptr) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(text), static_cast<size_t>(length));
}

}  // namespace halvex
