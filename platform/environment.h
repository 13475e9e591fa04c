#pragma once

#include <optional>
#include <string>

namespace halvex {

// The process environment, in UTF-8 on every system.
std::optional<std::string> ReadEnvironment(const std::string& name);
// Sets the variable, or removes it when value is empty (std::nullopt).
void WriteEnvironment(const std::string& name, const std::optional<std::string>& value);

}  // namespace halvex
