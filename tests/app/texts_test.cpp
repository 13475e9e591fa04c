#include "app/texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/string_table_data.h"
#include "platform/locale.h"
#include "platform/utf.h"
#include "tests/support/scoped_environment.h"
#include "window/dialog_template.h"

namespace halvex {
namespace {

using testing::ScopedEnvironmentVariable;
using testing::ScopedUiLanguage;

TEST(LanguageIdFromLocaleName, MapsLocaleNamesToLanguageIds) {
  struct Case {
    const char* name;
    uint16_t id;
  };
  // The country must match as a whole, so zh_CNX falls back to 1033 just as a bare zh does. What
  // follows the country, such as .GB18030 or .UTF-8@euro, does not change the result.
  const Case cases[] = {
      {"zh_CN.UTF-8", 2052}, {"zh_CN", 2052},       {"zh_CN.GB18030", 2052},
      {"zh_TW.UTF-8", 1028}, {"zh_HK.UTF-8", 3076}, {"zh_SG", 4100},
      {"en_US.UTF-8", 1033}, {"en_GB.UTF-8", 2057}, {"de_DE.UTF-8@euro", 1031},
      {"fr_FR", 1036},       {"ja_JP.eucJP", 1041}, {"zh", 1033},
      {"zh_XX", 1033},       {"zh_CNX", 1033},      {"C", 1033},
      {"C.UTF-8", 1033},     {"POSIX", 1033},       {"", 1033},
  };
  for (const Case& c : cases) EXPECT_EQ(LanguageIdFromLocaleName(c.name), c.id) << c.name;
  EXPECT_EQ(LanguageIdFromLocaleName(nullptr), 1033);
}

TEST(UiLanguageOverride, ADecimalLanguageIdOverridesTheSystem) {
  struct Case {
    const char* value;
    uint16_t expected;  // 0: the system's own language
  };
  // 65535 is the largest id that fits and is returned as it stands. 65536 must not wrap round to 0
  // or be cut to 16 bits, and a forced 0 counts as no override.
  const Case cases[] = {
      {"2052", 2052}, {"1033", 1033}, {"3076", 3076}, {"65535", 65535}, {"0", 0},
      {"65536", 0},   {"-1", 0},      {"zh_CN", 0},   {"", 0},
  };
  for (const Case& c : cases) {
    const ScopedEnvironmentVariable forced("HALVEX_UI_LANGUAGE", c.value);
    const uint16_t expected = c.expected != 0 ? c.expected : SystemUiLanguage();
    EXPECT_EQ(GetUserDefaultUILanguage(), expected) << '"' << c.value << '"';
  }
}

TEST(LanguageRule, OnlyChinesePrcSelectsTheChineseTexts) {
  struct Case {
    const char* locale;
    bool chinese;
    std::u16string text3;
  };
  const Case cases[] = {
      {"zh_CN.UTF-8", true, u"文件类型中显示的内容"},
      {"en_US.UTF-8", false, u"File type"},
      {"zh_TW.UTF-8", false, u"File type"},
      {"zh_HK.UTF-8", false, u"File type"},
  };
  for (const Case& c : cases) {
    const ScopedUiLanguage language(c.locale);
    EXPECT_EQ(UiLanguageIsChinese(), c.chinese) << c.locale;
    EXPECT_EQ(LoadText(3), c.text3) << c.locale;
  }
}

TEST(LanguageRule, LanguageIsAskedAnewAtEveryLookup) {
  {
    // The inner block ends the Chinese setting before the English one begins. A language
    // remembered from the first lookup would make the second return the Chinese warning.
    const ScopedUiLanguage chinese("zh_CN.UTF-8");
    EXPECT_EQ(LoadText(9), u"警告");
  }
  const ScopedUiLanguage english("en_US.UTF-8");
  EXPECT_EQ(LoadText(9), u"warning");
}

TEST(LanguageRule, EveryTextExistsExceptEnglishText13) {
  for (const char* locale : {"zh_CN.UTF-8", "en_US.UTF-8"}) {
    const ScopedUiLanguage language(locale);
    for (int n = 0; n < kTextCount; ++n) {
      // Only the English run has the gap, so the same number 13 must give a text under zh_CN and
      // an empty string under en_US.
      const bool absent = n == 13 && !UiLanguageIsChinese();
      EXPECT_EQ(LoadText(n).empty(), absent) << locale << " text " << n;
    }
    EXPECT_EQ(LoadText(6), u"Halvex Update v2.16") << locale;
    // One below the first number and one past the last give an empty text, never a string from
    // beside the run.
    EXPECT_EQ(LoadText(-1), u"") << locale;
    EXPECT_EQ(LoadText(kTextCount), u"") << locale;
  }
  const ScopedUiLanguage chinese("zh_CN.UTF-8");
  EXPECT_EQ(LoadText(13), u"请升级到最新版本");
}

// Text 2 is the close question during an update: its Yes stops the update, so it must ask
// in either language what Yes answers.
TEST(LanguageRule, StopQuestionAsksWhetherToStopInBothLanguages) {
  {
    const ScopedUiLanguage chinese("zh_CN.UTF-8");
    EXPECT_EQ(LoadText(2), u"正在更新固件,是否立即停止？");
  }
  const ScopedUiLanguage english("en_US.UTF-8");
  const std::u16string question = LoadText(2);
  EXPECT_EQ(question, u"The firmware is being updated. Stop the update now?");
  EXPECT_EQ(question.back(), u'?');
}

TEST(LanguageRule, InstructionTextsMatchTheirSources) {
  {
    const ScopedUiLanguage chinese("zh_CN.UTF-8");
    EXPECT_EQ(std::u16string(kTemplateInstructions), LoadText(14));
  }
  const ScopedUiLanguage english("en_US.UTF-8");
  std::u16string unquoted = LoadText(14);
  std::erase(unquoted, u'"');
  // Shows that there were quotation marks to take out; without them the comparison below would not
  // prove that the two texts differ in their quotes alone.
  EXPECT_NE(unquoted, LoadText(14));
  EXPECT_EQ(std::u16string(kEnglishInstructions), unquoted);
}

TEST(FixedTexts, ChineseSuccessTextsDifferOnlyInTheirExclamationMark) {
  // The label ends in the fullwidth mark U+FF01 and the message in the ASCII one, so neither
  // constant can replace the other.
  EXPECT_EQ(std::u16string(kChineseSuccessLabel), u"更新成功\uFF01");
  EXPECT_EQ(std::u16string(kSuccessMessageChinese), u"更新成功!");
}

TEST(StringTable, HoldsTwoRunsWithUniqueIdsAndNoEnglishText13) {
  std::set<int> ids;
  for (const StringTableEntry& entry : StringTable()) {
    EXPECT_TRUE(ids.insert(entry.id).second) << entry.id;
    const bool chinese = entry.id >= kChineseTextBase && entry.id < kChineseTextBase + kTextCount;
    const bool english = entry.id >= kEnglishTextBase && entry.id < kEnglishTextBase + kTextCount;
    EXPECT_TRUE(chinese || english) << entry.id;
    EXPECT_NE(std::u16string(entry.text), u"") << entry.id;
  }
  // There are 2 * kTextCount possible ids. With the ids unique and inside the runs, this count and
  // the absent English 13 together prove that no other text is missing.
  EXPECT_EQ(ids.size(), 2u * kTextCount - 1);
  EXPECT_EQ(ids.count(kEnglishTextBase + 13), 0u);
}

TEST(Utf, RoundTripsChineseAndCharactersBeyondTheBasicPlane) {
  const std::u16string text = u"固件 USB\u00e9\U0001F3AE\r\n";
  const std::string utf8 = ToUtf8(text);
  // The last character is a surrogate pair in UTF-16, D83C DFAE, and becomes the four bytes F0 9F
  // 8E AE.
  EXPECT_EQ(utf8, "\xE5\x9B\xBA\xE4\xBB\xB6 USB\xC3\xA9\xF0\x9F\x8E\xAE\r\n");
  EXPECT_EQ(FromUtf8(utf8), text);
  // The explicit length keeps the zero in the middle; built from the bare literal, the string
  // would end after the a.
  EXPECT_EQ(FromUtf8(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
}

TEST(Utf, UnpairedSurrogatesBecomeReplacementCharacters) {
  struct Case {
    std::u16string text;
    std::string utf8;
  };
  const std::string kBad = "\xEF\xBF\xBD";
  // Surrogates cannot be written as escapes in a literal, so they are built from their values. The
  // x after a lone high surrogate must survive, and a pair in the wrong order counts as two
  // errors.
  const Case cases[] = {
      {std::u16string(1, char16_t{0xD83C}), kBad},
      {std::u16string(1, char16_t{0xDFAE}), kBad},
      {std::u16string{char16_t{0xD83C}, u'x'}, kBad + "x"},
      {std::u16string{char16_t{0xDFAE}, char16_t{0xD83C}}, kBad + kBad},
  };
  for (const Case& c : cases) EXPECT_EQ(ToUtf8(c.text), c.utf8);
}

TEST(Utf, InvalidUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string utf8;
    std::u16string text;
  };
  // A sequence that starts correctly and is cut short gives one replacement character for all its
  // bytes, as E5 9B does. Where the second byte is already impossible after the first, as in E0 80
  // AF, each byte gives its own.
  const Case cases[] = {
      {"\xFF", u"\uFFFD"},
      {"\x80x", u"\uFFFDx"},                              // a continuation byte on its own
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong '/'
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},            // overlong, three bytes
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"\xE5\x9Bx", u"\uFFFDx"},                          // cut short, then a valid byte
      {"ab\xE5\x9B", u"ab\uFFFD"},                        // cut short by the end
      {"\xF0\x9F\x8E", u"\uFFFD"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},  // the last valid character
  };
  for (const Case& c : cases) EXPECT_EQ(FromUtf8(c.utf8), c.text);
}

}  // namespace
}  // namespace halvex
