#pragma once

#include "cli/arguments/arguments.h"

namespace halvex {

// Each returns the process's exit code (app/exit_code.h).
int RunListCommand(const Arguments& arguments);
int RunInfoCommand(const Arguments& arguments);
int RunFlashCommand(const Arguments& arguments);
// flash with --all or several --device: every controller at once (flash_many.cpp).
int RunFlashManyCommand(const Arguments& arguments);
int RunStationCommand(const Arguments& arguments);
int RunSampleImageCommand(const Arguments& arguments);
int RunExplainCommand(const Arguments& arguments);

}  // namespace halvex
