/*
 * Finds a string by searching the built-in table from the start; an unlisted id gives an empty
 * string.
 */
#include "app/string_table_data.h"
#include "app/texts.h"

namespace halvex {

std::u16string LoadStringResource(int id) {
  for (const StringTableEntry& entry : StringTable()) {
    if (entry.id == id) return entry.text;
  }
  return {};
}

}  // namespace halvex
