/*
 * Uses the C runtime's wide environment, converting UTF-8 to UTF-16 on the way in and back on the
 * way out.
 */
#include <cstdlib>
#include <string>

#include "platform/environment.h"
#include "platform/utf.h"

namespace halvex {
namespace {

// Both wchar_t and char16_t are 16 bits on Windows, so the units carry over one by one, surrogate
// pairs included.
std::wstring Wide(const std::string& text) {
  const std::u16string units = FromUtf8(text);
  return std::wstring(units.begin(), units.end());
}

}  // namespace

std::optional<std::string> ReadEnvironment(const std::string& name) {
  const wchar_t* value = _wgetenv(Wide(name).c_str());
  if (value == nullptr) return std::nullopt;
  const std::wstring wide(value);
  return ToUtf8(std::u16string(wide.begin(), wide.end()));
}

void WriteEnvironment(const std::string& name, const std::optional<std::string>& value) {
  // An empty value removes the variable on Windows.
  _wputenv_s(Wide(name).c_str(), value ? Wide(*value).c_str() : L"");
}

}  // namespace halvex
