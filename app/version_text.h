#pragma once

#include <string>

namespace halvex {

// What --version prints: "halvex-flash 2.16.0 (controller 1209:3208)", with the controller
// ids this build looks for.
std::string VersionText(const std::string& program);

}  // namespace halvex
