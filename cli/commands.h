#pragma once

#include "cli/arguments.h"

namespace halvex {

// Each returns the process's exit code (app/exit_code.h).
int RunListCommand(const Arguments& arguments);
int RunInfoCommand(const Arguments& arguments);
int RunFlashCommand(const Arguments& arguments);
int RunSampleImageCommand(const Arguments& arguments);
int RunExplainCommand(const Arguments& arguments);

}  // namespace halvex
