#include <windows.h>

#include "platform/locale.h"

namespace halvex {

uint16_t GetUserDefaultUILanguage() {
  return ::GetUserDefaultUILanguage();
}

}  // namespace halvex
