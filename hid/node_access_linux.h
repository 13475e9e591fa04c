#pragma once

#include <string>
#include <vector>

namespace halvex {

// What a user whose controller is listed but cannot be opened has to do, once.
inline constexpr const char* kUdevRuleFixText =
    "The controller is connected but this user may not open it: copy 70-halvex-update.rules "
    "to /etc/udev/rules.d (a package installs it in /usr/lib/udev/rules.d), run "
    "'sudo udevadm control --reload-rules && sudo udevadm trigger', then unplug and replug "
    "the controller.";

// The nodes among paths that exist but that this process may not open for reading and
// writing. Other failures (a node that has gone, a busy device) are not a matter of rules.
std::vector<std::string> NodesDeniedToThisUser(const std::vector<std::string>& paths);

}  // namespace halvex
