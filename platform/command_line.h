#pragma once

#include <string>
#include <vector>

namespace halvex {

// The words after the program's name, in UTF-8. Windows hands argv over in the ANSI code
// page, which cannot hold every file name, so there they come from the wide command line and
// argv is not read.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace halvex
