#pragma once

#include <functional>
#include <string>

namespace halvex {

// The words that `words` gives in English and in Chinese, as the JSON object
// {"en": TEXT, "zh": TEXT}: the page holds both, so that switching its language rewords what
// it shows without calling into the program, which may be in the middle of an update.
std::string InBothLanguagesJson(const std::function<std::u16string()>& words);

}  // namespace halvex
