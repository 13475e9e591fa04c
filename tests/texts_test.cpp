/*
 * Tests how the interface texts are chosen and how text is converted. The locale variables give a
 * language id, the id decides between Chinese and English, and LoadText fetches the numbered text
 * from the matching run of the string table. Tests that depend on the process's locale use the
 * LocaleEnvironment fixture, which starts them with the variables unset; the others work on fixed
 * input.
 */
#include "app/texts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include "app/string_table_data.h"
#include "platform/locale.h"
#include "platform/utf.h"

namespace halvex {
namespace {

// Sets the locale variables for one test and puts back what the process had.
class LocaleEnvironment : public ::testing::Test {
 protected:
  LocaleEnvironment() {
    for (size_t i = 0; i < std::size(kVariables); ++i) {
      const char* value = std::getenv(kVariables[i]);
      // Copied into a string because the pointer from getenv may not survive the change of the
      // environment that follows. An unset variable leaves its entry empty, which differs from a
      // variable set to "".
      if (value != nullptr) m_saved[i] = value;
      unsetenv(kVariables[i]);
    }
  }
  ~LocaleEnvironment() override {
    for (size_t i = 0; i < std::size(kVariables); ++i) {
      // A variable that was unset is removed again rather than set to an empty string.
      if (m_saved[i]) {
        setenv(kVariables[i], m_saved[i]->c_str(), 1);
      } else {
        unsetenv(kVariables[i]);
      }
    }
  }
  // LC_ALL outranks the other two variables, so setting it alone decides the language.
  void UseLanguage(const char* locale) { setenv("LC_ALL", locale, 1); }

 private:
  static constexpr const char* kVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::optional<std::string> m_saved[std::size(kVariables)];
};

TEST(LanguageIdFromLocaleName, MapsLocaleNamesToLanguageIds) {
  struct Case {
    const char* name;
    uint16_t id;
  };
  // A Windows language id is the sublanguage times 1024 plus the primary language: zh_CN is 2 *
  // 1024 + 4 = 2052, and en_US is 1 * 1024 + 9 = 1033. Encoding and modifier do not matter, but
  // language and country must match in full, so "zh" and "zh_CNX" fall back to 1033.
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

// The variables are set from the weakest to the strongest, so each step shows that the new one
// overrides those before it.
TEST_F(LocaleEnvironment, FirstNonEmptyOfLcAllLcMessagesLangDecides) {
  EXPECT_EQ(GetUserDefaultUILanguage(), 1033);
  setenv("LANG", "zh_CN.UTF-8", 1);
  EXPECT_EQ(GetUserDefaultUILanguage(), 2052);
  setenv("LC_MESSAGES", "zh_TW.UTF-8", 1);
  EXPECT_EQ(GetUserDefaultUILanguage(), 1028);
  // An empty LC_ALL counts as unset, and LC_MESSAGES still decides.
  setenv("LC_ALL", "", 1);
  EXPECT_EQ(GetUserDefaultUILanguage(), 1028);
  setenv("LC_ALL", "en_GB.UTF-8", 1);
  EXPECT_EQ(GetUserDefaultUILanguage(), 2057);
}

// Taiwan and Hong Kong share the primary language of zh_CN but get English texts, so the choice
// must rest on the whole id and not on its language part.
TEST_F(LocaleEnvironment, OnlyChinesePrcSelectsTheChineseTexts) {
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
    UseLanguage(c.locale);
    EXPECT_EQ(UiLanguageIsChinese(), c.chinese) << c.locale;
    EXPECT_EQ(LoadText(3), c.text3) << c.locale;
  }
}

// Guards against caching the language: the second lookup must follow the change made within the
// same process.
TEST_F(LocaleEnvironment, LanguageIsAskedAnewAtEveryLookup) {
  UseLanguage("zh_CN.UTF-8");
  EXPECT_EQ(LoadText(9), u"警告");
  UseLanguage("en_US.UTF-8");
  EXPECT_EQ(LoadText(9), u"warning");
}

TEST_F(LocaleEnvironment, EveryTextExistsExceptEnglishText13) {
  for (const char* locale : {"zh_CN.UTF-8", "en_US.UTF-8"}) {
    UseLanguage(locale);
    for (int n = 0; n < kTextCount; ++n) {
      // Text 13 is missing in English only, and LoadText gives an empty string for it, as it does
      // for numbers outside 0 to kTextCount - 1.
      const bool absent = n == 13 && !UiLanguageIsChinese();
      EXPECT_EQ(LoadText(n).empty(), absent) << locale << " text " << n;
    }
    EXPECT_EQ(LoadText(6), u"Halvex Update v2.16") << locale;
    EXPECT_EQ(LoadText(-1), u"") << locale;
    EXPECT_EQ(LoadText(kTextCount), u"") << locale;
  }
  UseLanguage("zh_CN.UTF-8");
  EXPECT_EQ(LoadText(13), u"请升级到最新版本");
}

TEST_F(LocaleEnvironment, InstructionTextsMatchTheirSources) {
  UseLanguage("zh_CN.UTF-8");
  EXPECT_EQ(std::u16string(kTemplateInstructions), LoadText(14));
  UseLanguage("en_US.UTF-8");
  std::u16string unquoted = LoadText(14);
  // The fixed English instructions equal text 14 without its double quotes, so these are removed
  // before comparing.
  std::erase(unquoted, u'"');
  // Proves that the table's text did hold quotes; otherwise the removal would test nothing.
  EXPECT_NE(unquoted, LoadText(14));
  EXPECT_EQ(std::u16string(kEnglishInstructions), unquoted);
}

TEST(FixedTexts, ChineseSuccessTextsDifferOnlyInTheirExclamationMark) {
  // The label ends in the fullwidth mark U+FF01 and the message in the ASCII one, a difference
  // that is easy to lose when editing.
  EXPECT_EQ(std::u16string(kChineseSuccessLabel), u"更新成功\uFF01");
  EXPECT_EQ(std::u16string(kSuccessMessageChinese), u"更新成功!");
}

TEST(StringTable, HoldsTwoRunsWithUniqueIdsAndNoEnglishText13) {
  std::set<int> ids;
  for (const StringTableEntry& entry : StringTable()) {
    // insert reports false in its second member when the id was already there, which exposes a
    // duplicate.
    EXPECT_TRUE(ids.insert(entry.id).second) << entry.id;
    const bool chinese = entry.id >= kChineseTextBase && entry.id < kChineseTextBase + kTextCount;
    const bool english = entry.id >= kEnglishTextBase && entry.id < kEnglishTextBase + kTextCount;
    EXPECT_TRUE(chinese || english) << entry.id;
    EXPECT_NE(std::u16string(entry.text), u"") << entry.id;
  }
  // Since the ids are unique and lie within the two runs, this count together with the next check
  // shows that only English text 13 is absent.
  EXPECT_EQ(ids.size(), 2u * kTextCount - 1);
  EXPECT_EQ(ids.count(kEnglishTextBase + 13), 0u);
}

TEST(Utf, RoundTripsChineseAndCharactersBeyondTheBasicPlane) {
  const std::u16string text = u"固件 USB\u00e9\U0001F3AE\r\n";
  const std::string utf8 = ToUtf8(text);
  // U+1F3AE is two code units in UTF-16, D83C DFAE, but one sequence of four bytes in UTF-8, so a
  // converter must join the pair first.
  EXPECT_EQ(utf8, "\xE5\x9B\xBA\xE4\xBB\xB6 USB\xC3\xA9\xF0\x9F\x8E\xAE\r\n");
  EXPECT_EQ(FromUtf8(utf8), text);
  // The explicit length of 3 keeps the zero in the middle; a plain literal would end at it.
  EXPECT_EQ(FromUtf8(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
}

TEST(Utf, UnpairedSurrogatesBecomeReplacementCharacters) {
  struct Case {
    std::u16string text;
    std::string utf8;
  };
  // U+FFFD in UTF-8.
  const std::string kBad = "\xEF\xBF\xBD";
  // D83C is a high surrogate and DFAE a low one. Reversed they form no pair and give two
  // replacements, and a letter after a lone surrogate is kept.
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
  // A sequence that starts validly and then breaks off gives one replacement for the bytes read so
  // far: E5 9B before "x" gives one. A byte that cannot continue the sequence is judged anew, so
  // F4 90 80 80 gives four, because 90 is not allowed after F4.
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
