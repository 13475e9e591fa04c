#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/devices/device_bus.h"
#include "cli/devices/one_interface_transport.h"
#include "cli/views/failure.h"

namespace halvex {

// A controller present, with the transport that lists only it (so that its own search and
// channel see nothing else), or why it cannot be updated.
struct FoundController {
  std::string device;                 // its path, or the --device that found nothing
  HidTransport* transport = nullptr;  // null with a refusal
  std::optional<Failure> refusal;
  bool known = false;  // at a path of Find's `known`: present, and neither checked nor refused
};

// Where a run of several updates finds its controllers: the system's HID stack, where every
// controller connected is one, or the buses that --device names (virtual controllers of
// several scenarios share one virtual bus).
class ControllerBuses {
 public:
  explicit ControllerBuses(const std::vector<DeviceSpec>& devices);
  // Every controller on one bus of the caller's (a virtual one that a test plugs into).
  explicit ControllerBuses(std::unique_ptr<DeviceBus> bus);
  ~ControllerBuses();
  ControllerBuses(const ControllerBuses&) = delete;
  ControllerBuses& operator=(const ControllerBuses&) = delete;

  // The controllers present now. A named device that is no controller is refused; on the
  // system's stack, an interface of the controller that this user may not open is. Those at a
  // path in `known` are taken as they are, without opening them again.
  std::vector<FoundController> Find(const std::set<std::string>& known = {});

  // Each bus, with the --device that named it (empty for the system's whole stack and for the
  // virtual bus), for a caller that looks at their interfaces itself.
  struct NamedBus {
    DeviceBus* bus;
    std::string named;
  };
  std::vector<NamedBus> Buses() const;

  // Where the system tells of device changes (-1 when no bus does), and taking them.
  int ChangeFd();
  void ServiceChanges();

 private:
  struct Bus {
    std::unique_ptr<DeviceBus> bus;
    std::string named;  // the --device as written; empty for the system's whole stack
    DeviceNotifyHandle changes = nullptr;
  };
  void RegisterForChanges();
  void FindOn(Bus& bus, const std::set<std::string>& known, std::vector<FoundController>& found);
  HidTransport& Keyhole(DeviceBus& bus, const std::string& path);

  std::vector<Bus> m_buses;
  std::map<std::pair<DeviceBus*, std::string>, std::unique_ptr<OneInterfaceTransport>> m_keyholes;
};

}  // namespace halvex
