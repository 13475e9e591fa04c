#pragma once

#include <optional>
#include <string>

#include "platform/environment.h"
#include "platform/locale.h"

namespace halvex::testing {

// Sets an environment variable for one scope, or removes it (std::nullopt), and puts back
// what the process had, unset included.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(const char* name, const std::optional<std::string>& value)
      : m_name(name), m_old(ReadEnvironment(name)) {
    WriteEnvironment(m_name, value);
  }
  ~ScopedEnvironmentVariable() { WriteEnvironment(m_name, m_old); }
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

// The user's UI language, named as a locale ("zh_CN.UTF-8"). It is forced through
// HALVEX_UI_LANGUAGE, which every system honours, so the test runs alike on Linux and Windows.
class ScopedUiLanguage {
 public:
  explicit ScopedUiLanguage(const char* locale)
      : m_variable("HALVEX_UI_LANGUAGE", std::to_string(LanguageIdFromLocaleName(locale))) {}

 private:
  ScopedEnvironmentVariable m_variable;
};

}  // namespace halvex::testing
