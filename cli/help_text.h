#pragma once

#include <string>

namespace halvex {

// The whole of --help: commands, options, devices, virtual scenarios and exit codes.
std::string HelpText();

}  // namespace halvex
