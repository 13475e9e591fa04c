#include "platform/environment.h"
#include "platform/locale.h"

namespace halvex {

uint16_t SystemUiLanguage() {
  // The messages locale, as the C library resolves it.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const auto value = ReadEnvironment(variable);
    if (value && !value->empty()) return LanguageIdFromLocaleName(value->c_str());
  }
  return LanguageIdFromLocaleName(nullptr);
}

}  // namespace halvex
