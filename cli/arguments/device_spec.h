#pragma once

#include <optional>
#include <string>

namespace halvex {

// Which controller --device names.
struct DeviceSpec {
  enum class Kind {
    kFirstFound,  // no --device: the first controller of the system, as the dialog finds it
    kSystemPath,  // a device path of the system's HID stack, as `list` shows it
    kVirtual,     // the built-in virtual controller; `value` is the scenario
    kSocket,      // a controller played over a socket; `value` is the socket's path
    kReplay,      // a controller that answers as a recording says; `value` is its path
  };
  Kind kind = Kind::kFirstFound;
  std::string value;
  std::string text;  // as the user wrote it
};

// Null, with `error` set, for a virtual scenario that does not exist, an empty path or a file
// that is no recording.
std::optional<DeviceSpec> ParseDeviceSpec(const std::string& text, std::string& error);

}  // namespace halvex
