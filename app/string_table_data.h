#pragma once

#include <span>

namespace halvex {

struct StringTableEntry {
  int id;
  const char16_t* text;
};

// The program's string table: the Chinese run (ids 129 to 145) and the English run (ids 238
// to 254). An id that is not listed has no string; English text 13 (id 251) is one.
// Builds that keep the strings as system resources check those against this table.
std::span<const StringTableEntry> StringTable();

}  // namespace halvex
