#pragma once

#include <functional>
#include <string>

namespace halvex {

// The words that `words` gives in English and in Chinese, as the JSON object
// {"en": TEXT, "zh": TEXT}: the page holds both, so that switching its language rewords what
// it shows without calling into the program, which may be in the middle of an update.
std::string InBothLanguagesJson(const std::function<std::u16string()>& words);

// A text worded once, in the language set now, as {"en": TEXT} or {"zh": TEXT}: a failure is
// worded when it happens, and the page shows it in that language whatever it switches to.
std::string InThisLanguageJson(const std::u16string& text);

}  // namespace halvex
