#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace halvex::testing {

// Sets an environment variable for one scope and puts back what the process had, unset
// included.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(const char* name, const std::string& value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironmentVariable() {
    if (m_old) {
      setenv(m_name.c_str(), m_old->c_str(), 1);
    } else {
      unsetenv(m_name.c_str());
    }
  }
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

// The user's UI language, as the locale variables give it (LC_ALL wins over the others).
class ScopedUiLanguage {
 public:
  explicit ScopedUiLanguage(const char* locale) : m_variable("LC_ALL", locale) {}

 private:
  ScopedEnvironmentVariable m_variable;
};

}  // namespace halvex::testing
