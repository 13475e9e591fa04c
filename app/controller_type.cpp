#include "app/controller_type.h"

#include "protocol/command_frame.h"
#include "protocol/device_probe.h"

namespace halvex {

std::optional<uint16_t> QueryControllerType(CHid& hid) {
  if (!hid.OpenDevice()) return std::nullopt;
  RunState state;
  NoWindowView window;
  CDeviceProbe probe(hid, state, window);
  for (int attempt = 0; attempt < kProbeAttempts; ++attempt) {
    // A fresh zeroed buffer for each attempt, so bytes left by a failed query never reach the next
    // one.
    uint8_t type[2] = {};
    if (probe.QueryDeviceType(type, sizeof type)) return LoadLe16(type);
  }
  return std::nullopt;
}

}  // namespace halvex
