#pragma once

#include <cstdint>

namespace halvex {

// Language id of the user's user-interface language (2052 Chinese (PRC), 1033 English (US),
// 1028 Chinese (Taiwan), 3076 Chinese (Hong Kong), ...). Asked anew at every call. The
// environment variable HALVEX_UI_LANGUAGE, a decimal language id, overrides the system.
uint16_t GetUserDefaultUILanguage();

// What the system says: GetUserDefaultUILanguage on Windows, the messages locale elsewhere.
uint16_t SystemUiLanguage();

// The language id that a POSIX locale name such as "zh_CN.UTF-8" stands for; 1033 when the
// name is null, empty, "C", "POSIX" or unknown.
uint16_t LanguageIdFromLocaleName(const char* name);

inline constexpr uint16_t kLangChinesePrc = 2052;

}  // namespace halvex
