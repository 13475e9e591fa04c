#include "web/both_languages.h"

#include <optional>

#include "platform/environment.h"
#include "web/json_text.h"

namespace halvex {

namespace {

const std::string kLanguageVariable = "HALVEX_UI_LANGUAGE";

std::u16string InLanguage(const char* languageId, const std::function<std::u16string()>& words) {
  WriteEnvironment(kLanguageVariable, std::string(languageId));
  return words();
}

}  // namespace

std::string InBothLanguagesJson(const std::function<std::u16string()>& words) {
  const std::optional<std::string> before = ReadEnvironment(kLanguageVariable);
  const std::u16string english = InLanguage("1033", words);
  const std::u16string chinese = InLanguage("2052", words);
  WriteEnvironment(kLanguageVariable, before);
  return "{\"en\":" + JsonString(english) + ",\"zh\":" + JsonString(chinese) + "}";
}

}  // namespace halvex
