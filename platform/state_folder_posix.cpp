#include <cstdlib>
#include <string>

#include "platform/state_folder.h"

namespace halvex {

std::string UserStateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // Relative values are invalid by the base-directory rules and are ignored.
  if (state != nullptr && state[0] == '/') return state;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};
  return std::string(home) + "/.local/state";
}

}  // namespace halvex
