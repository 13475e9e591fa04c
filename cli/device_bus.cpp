/*
 * Chooses where a controller is looked for and hands it out as a DeviceBus: hidraw nodes, a
 * virtual controller or a socket. OpenDeviceBus picks the bus from the kind of the spec, and
 * callers then reach the devices through Transport(). Only the hidraw bus overrides ChangeFd, so a
 * search on the others gets -1 and has to look again by itself.
 */
#include "cli/device_bus.h"

#include <algorithm>

#include "cli/one_interface_transport.h"
#include "controller/virtual_scenarios.h"
#include "hid/controller_id.h"
#include "hid/transport_linux.h"
#include "hid/transport_socket.h"
#include "platform/clock.h"

namespace halvex {

namespace {

// hidraw nodes, with hot-plug events from udev; with a path, only that node.
class SystemBus final : public DeviceBus {
 public:
  explicit SystemBus(std::string onlyPath) : m_onlyPath(std::move(onlyPath)) {
    // The narrowed transport exists only when a path was given; its absence is what makes
    // Transport() hand out the whole of m_hid.
    if (!m_onlyPath.empty()) m_keyhole = std::make_unique<OneInterfaceTransport>(m_hid, m_onlyPath);
  }

  HidTransport& Transport() override {
    return m_keyhole ? static_cast<HidTransport&>(*m_keyhole) : m_hid;
  }
  // Change events come from m_hid itself even when a path narrows the search.
  int ChangeFd() override { return m_hid.NotificationFd(); }
  void ServiceChanges() override { m_hid.ServiceNotifications(); }
  std::vector<std::string> DeniedInterfaces() override {
    std::vector<std::string> denied =
        m_hid.FindInaccessibleInterfaces(CONTROLLER_VID, kControllerPid);
    // With a path, at most that node is reported; other nodes the user may not open do not matter
    // to this run.
    if (!m_onlyPath.empty())
      std::erase_if(denied, [this](const std::string& path) { return path != m_onlyPath; });
    return denied;
  }

 private:
  const std::string m_onlyPath;
  LinuxHidTransport m_hid;
  // Declared after m_hid, from which it is made, so that it is destroyed first.
  std::unique_ptr<OneInterfaceTransport> m_keyhole;
};

// The virtual controller of a named scenario, plugged in from the start. It runs in real
// time, as a real controller would.
class VirtualBus final : public DeviceBus {
 public:
  explicit VirtualBus(const VirtualScenario& scenario) {
    m_bus.Plug(MakeVirtualController(scenario));
  }
  HidTransport& Transport() override { return m_bus; }

 private:
  VirtualHidTransport m_bus{SystemClock()};
};

class SocketBus final : public DeviceBus {
 public:
  explicit SocketBus(std::string socketPath) : m_socket(std::move(socketPath)) {}
  HidTransport& Transport() override { return m_socket; }

 private:
  SocketHidTransport m_socket;
};

}  // namespace

std::unique_ptr<DeviceBus> OpenDeviceBus(const DeviceSpec& spec) {
  switch (spec.kind) {
    case DeviceSpec::Kind::kVirtual:
      if (const VirtualScenario* scenario = FindVirtualScenario(spec.value)) {
        return std::make_unique<VirtualBus>(*scenario);
      }
      // A name without a scenario leaves the switch and gets the same bus as kFirstFound.
      break;
    case DeviceSpec::Kind::kSocket:
      return std::make_unique<SocketBus>(spec.value);
    case DeviceSpec::Kind::kSystemPath:
      return std::make_unique<SystemBus>(spec.value);
    case DeviceSpec::Kind::kFirstFound:
      break;
  }
  // The empty path means every interface is looked at.
  return std::make_unique<SystemBus>(std::string());
}

}  // namespace halvex
