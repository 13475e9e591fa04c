#pragma once

#include <string>

namespace halvex {

// The system's texts are UTF-16 (as in its string table and its log); window systems and
// terminals on POSIX want UTF-8.
std::string ToUtf8(const std::u16string& text);
std::u16string FromUtf8(const std::string& text);

}  // namespace halvex
