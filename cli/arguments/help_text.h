#pragma once

#include <string>

#include "cli/arguments/arguments.h"

namespace halvex {

// The whole of --help: commands, options, devices, virtual scenarios and exit codes.
std::string HelpText();

// `COMMAND --help`: the command's usage, what it does, its own options and what they need
// (devices and scenarios, Ctrl-C), and the exit codes.
std::string CommandHelpText(Command command);

}  // namespace halvex
