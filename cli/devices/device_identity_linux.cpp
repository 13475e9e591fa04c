#include <climits>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "cli/devices/device_identity.h"

namespace halvex {

namespace {

constexpr std::string_view kHidrawPrefix = "/dev/";

// A USB device in sysfs is named by its port path: the bus, a dash, and the ports from the
// root hub down, joined by dots ("1-1.2"). Interfaces add ":configuration.interface".
bool IsUsbPortPath(std::string_view name) {
  const size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool digit = c >= '0' && c <= '9';
    if (i == dash ? c != '-' : !(digit || (i > dash && c == '.'))) return false;
  }
  return true;
}

// The port path of the USB device that the hidraw node at `path` belongs to; empty for a node
// without one (a uhid device, Bluetooth).
std::string UsbPortPath(const std::string& path) {
  if (!path.starts_with(kHidrawPrefix)) return {};
  const std::string link = "/sys/class/hidraw/" + path.substr(kHidrawPrefix.size()) + "/device";
  const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(link.c_str(), nullptr),
                                                             &std::free);
  if (!resolved) return {};
  const std::string_view device(resolved.get());
  std::string port;
  size_t start = 0;
  while (start < device.size()) {
    size_t end = device.find('/', start);
    if (end == std::string_view::npos) end = device.size();
    const std::string_view part = device.substr(start, end - start);
    if (IsUsbPortPath(part)) port = part;
    start = end + 1;
  }
  return port;
}

}  // namespace

std::string StableDeviceIdentity(const std::string& path) {
  const std::string port = UsbPortPath(path);
  return port.empty() ? path : "usb-" + port;
}

}  // namespace halvex
