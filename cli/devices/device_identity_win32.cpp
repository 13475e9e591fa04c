#include "cli/devices/device_identity.h"

namespace halvex {

// The interface path of Windows already names the device instance, which the system keeps
// for the same controller on the same port.
std::string StableDeviceIdentity(const std::string& path) {
  return path;
}

}  // namespace halvex
