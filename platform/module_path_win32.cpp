/*
 * Finds the executable's folder by cutting its full path at the last backslash, and sends debug
 * text to Windows unconverted, as it is already UTF-16.
 */
#include <windows.h>

#include <vector>

#include "platform/module_path.h"
#include "platform/utf.h"

namespace halvex {

std::string ExecutableFolder() {
  // Paths may exceed MAX_PATH; grow until the whole name fits.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A truncated name fills the buffer and returns its size, so only a smaller length proves that
    // the path is whole. Otherwise 260 characters grow to 520, then 1040.
    if (length < buffer.size()) {
      std::u16string path(reinterpret_cast<const char16_t*>(buffer.data()), length);
      const size_t separator = path.rfind(u'\\');
      if (separator == std::u16string::npos) return {};
      return ToUtf8(path.substr(0, separator));
    }
    buffer.resize(buffer.size() * 2);
  }
}

char PathSeparator() {
  return '\\';
}

void OutputDebugText(const std::u16string& text) {
  OutputDebugStringW(reinterpret_cast<LPCWSTR>(text.c_str()));
}

}  // namespace halvex
