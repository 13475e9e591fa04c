#include <gtest/gtest.h>

#include <string>

#include "app/string_table_data.h"
#include "app/texts.h"

namespace halvex {
namespace {

std::u16string ExpectedText(int id) {
  for (const StringTableEntry& entry : StringTable())
    if (entry.id == id) return entry.text;
  return {};
}

// Where the strings are system resources (the Windows build), this compares the resource
// script with the table, string by string; ids around and between the two runs must stay
// without a string.
TEST(StringTableResource, EveryIdLoadsExactlyTheTableText) {
  int nonEmpty = 0;
  for (int id = kChineseTextBase - 1; id <= kEnglishTextBase + kTextCount; ++id) {
    SCOPED_TRACE(id);
    const std::u16string loaded = LoadStringResource(id);
    EXPECT_EQ(loaded, ExpectedText(id));
    if (!loaded.empty()) ++nonEmpty;
  }
  // Both runs, less English text 13, which has no string.
  EXPECT_EQ(nonEmpty, 2 * kTextCount - 1);
}

}  // namespace
}  // namespace halvex
