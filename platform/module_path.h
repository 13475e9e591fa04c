#pragma once

#include <string>

namespace halvex {

// Folder of the running executable (UTF-8, no trailing separator); empty when unknown.
std::string ExecutableFolder();

// The platform's path separator, for joining a folder and a file name.
char PathSeparator();

// Text for a debugger (OutputDebugString on Windows, standard error elsewhere when
// HALVEX_DEBUG is set).
void OutputDebugText(const std::u16string& text);

}  // namespace halvex
