#pragma once

#include <string>

namespace halvex {

// The folder for this user's program state ($XDG_STATE_HOME or ~/.local/state on POSIX,
// %LOCALAPPDATA% on Windows), UTF-8; empty when the system does not say.
std::string UserStateFolder();

}  // namespace halvex
