/*
 * Opens the bus that a DeviceSpec asks for and holds the parts that do not depend on the system.
 * OpenDeviceBus builds virtual buses here and passes socket, replay and system specs to their own
 * open functions. NamedInterfaceFault tells whether a named path is among the listed interfaces
 * and leaves the reason for its absence to PathFault.
 */
#include "cli/devices/device_bus.h"

#include <algorithm>

#include "controller/virtual_scenarios.h"
#include "platform/clock.h"

namespace halvex {

namespace {

// Virtual controllers of named scenarios, plugged in from the start. They run in real time,
// as real controllers would.
class VirtualBus final : public DeviceBus {
 public:
  explicit VirtualBus(const std::vector<const VirtualScenario*>& scenarios) {
    for (size_t i = 0; i < scenarios.size(); ++i) {
      // A single controller keeps the plain path; two get the suffixes -1 and -2, so that each can
      // be told apart by its path.
      const std::string path = scenarios.size() == 1
                                   ? kVirtualControllerPath
                                   : kVirtualControllerPath + "-" + std::to_string(i + 1);
      m_bus.Plug(MakeVirtualController(*scenarios[i], path));
    }
  }
  HidTransport& Transport() override { return m_bus; }

 private:
  VirtualHidTransport m_bus{SystemClock()};
};

}  // namespace

std::optional<DeviceFault> NamedInterfaceFault(HidTransport& all, const std::string& path) {
  std::vector<HidInterfaceInfo> interfaces;
  all.Enumerate(interfaces);
  // The path must match a listed one character for character.
  const bool listed = std::any_of(interfaces.begin(), interfaces.end(),
                                  [&](const HidInterfaceInfo& info) { return info.path == path; });
  // No fault here means only that the interface is listed, not that it is the controller.
  if (listed) return std::nullopt;
  return PathFault(path);
}

std::unique_ptr<DeviceBus> OpenVirtualBus(const std::vector<const VirtualScenario*>& scenarios) {
  return std::make_unique<VirtualBus>(scenarios);
}

std::unique_ptr<DeviceBus> OpenDeviceBus(const DeviceSpec& spec) {
  switch (spec.kind) {
    case DeviceSpec::Kind::kVirtual:
      if (const VirtualScenario* scenario = FindVirtualScenario(spec.value)) {
        return OpenVirtualBus({scenario});
      }
      // A name without a scenario falls through to the system bus with no path, as kFirstFound
      // does.
      break;
    case DeviceSpec::Kind::kSocket:
      return OpenSocketBus(spec.value);
    case DeviceSpec::Kind::kReplay:
      return OpenReplayBus(spec.value);
    case DeviceSpec::Kind::kSystemPath:
      return OpenSystemBus(spec.value);
    case DeviceSpec::Kind::kFirstFound:
      break;
  }
  return OpenSystemBus(std::string());
}

}  // namespace halvex
