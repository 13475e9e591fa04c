#pragma once

#include <string>

namespace halvex {

// A text as a JSON string, quotes included, in UTF-8. Lines break at \n alone.
std::string JsonString(const std::u16string& text);
std::string JsonString(const std::string& utf8);

}  // namespace halvex
