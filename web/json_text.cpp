#include "web/json_text.h"

#include "platform/utf.h"

namespace halvex {

std::string JsonString(const std::string& utf8) {
  std::string quoted = "\"";
  for (const char c : utf8) {
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        break;  // the page breaks lines at \n alone
      default:
        quoted += c;
    }
  }
  return quoted + "\"";
}

std::string JsonString(const std::u16string& text) {
  return JsonString(ToUtf8(text));
}

}  // namespace halvex
