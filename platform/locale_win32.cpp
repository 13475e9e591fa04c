/*
 * Asks Windows for the user's interface language.
 */
#include <windows.h>

#include "platform/locale.h"

namespace halvex {

uint16_t SystemUiLanguage() {
  // Without the leading ::, halvex's function of this name would be called, which calls back here.
  return ::GetUserDefaultUILanguage();
}

}  // namespace halvex
