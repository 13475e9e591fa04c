#pragma once

#include <string>

#include "window/window_layer.h"

namespace halvex {

// The dialog as a person sees it, one "name=value" line each: title, button text and state,
// success label text and visibility, progress position, the status line and the text of an open
// message box. For scripts that drive the program
// and cannot read the screen.
std::string DescribeDialogState(DialogWindow& window);

// Writes DescribeDialogState to `path`, whole or not at all.
bool WriteDialogState(DialogWindow& window, const std::string& path);

}  // namespace halvex
