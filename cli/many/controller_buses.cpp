/*
 * Gathers the buses a run draws on and lists the controllers found on them. Both constructors fill
 * m_buses and then register each bus for change events; Find scans the buses in order, and the
 * destructor takes the registrations back. The transports handed out belong to m_keyholes, so a
 * FoundController must not be used after this object is gone.
 */
#include "cli/many/controller_buses.h"

#include <algorithm>

#include "hid/chid.h"
#include "hid/controller_id.h"

namespace halvex {

ControllerBuses::ControllerBuses(const std::vector<DeviceSpec>& devices) {
  std::vector<const VirtualScenario*> scenarios;
  for (const DeviceSpec& spec : devices) {
    // Each `virtual` is a controller of its own; a device named twice is still one.
    const bool named = std::any_of(m_buses.begin(), m_buses.end(),
                                   [&](const Bus& bus) { return bus.named == spec.text; });
    if (spec.kind == DeviceSpec::Kind::kVirtual) {
      // Only collected here, because one bus serves all scenarios: two `virtual` devices give two
      // entries in the list but a single bus after the loop.
      scenarios.push_back(FindVirtualScenario(spec.value));
    } else if (!named) {
      m_buses.push_back({OpenDeviceBus(spec), spec.text, nullptr});
    }
  }
  if (!scenarios.empty()) m_buses.push_back({OpenVirtualBus(scenarios), {}, nullptr});
  if (devices.empty()) m_buses.push_back({OpenSystemBus(std::string()), {}, nullptr});
  RegisterForChanges();
}

ControllerBuses::ControllerBuses(std::unique_ptr<DeviceBus> bus) {
  m_buses.push_back({std::move(bus), {}, nullptr});
  RegisterForChanges();
}

void ControllerBuses::RegisterForChanges() {
  // The events only wake whoever waits on ChangeFd(); every scan looks at everything anew.
  for (Bus& bus : m_buses) {
    bus.changes = bus.bus->Transport().RegisterDeviceNotification(bus.bus->ChangeSink());
  }
}

ControllerBuses::~ControllerBuses() {
  for (Bus& bus : m_buses) {
    // A bus that gave no handle has nothing to take back.
    if (bus.changes != nullptr) bus.bus->Transport().UnregisterDeviceNotification(bus.changes);
  }
}

std::vector<FoundController> ControllerBuses::Find(const std::set<std::string>& known) {
  std::vector<FoundController> found;
  for (Bus& bus : m_buses) FindOn(bus, known, found);
  return found;
}

// Adds one entry for each matching interface that is known, usable or denied. An interface that
// fails the check without being denied gets no entry.
void ControllerBuses::FindOn(Bus& bus, const std::set<std::string>& known,
                             std::vector<FoundController>& found) {
  std::vector<HidInterfaceInfo> interfaces;
  bus.bus->Transport().Enumerate(interfaces);
  bool any = false;
  for (const HidInterfaceInfo& info : interfaces) {
    if (info.vendorId != CONTROLLER_VID || info.productId != kControllerPid) continue;
    // Set even when the interface ends up without an entry, so the refusal at the end is kept for
    // a named bus on which nothing matched.
    any = true;
    if (known.contains(info.path)) {
      // The transport is null here without a refusal, so a caller must look at `known` before
      // using it.
      found.push_back({info.path, nullptr, std::nullopt, true});
      continue;
    }
    HidTransport& keyhole = Keyhole(*bus.bus, info.path);
    // The same search as for one controller, which also opens it as the update will.
    if (CHid(keyhole).CheckDevice()) {
      found.push_back({info.path, &keyhole, std::nullopt});
      continue;
    }
    const std::vector<std::string> denied = bus.bus->DeniedInterfaces();
    if (std::find(denied.begin(), denied.end(), info.path) != denied.end()) {
      found.push_back(
          {info.path, nullptr, ControllerNotOpenable({info.path}, bus.bus->AccessFix())});
    }
  }
  // Only a named device owes the user an answer when nothing matched; the system's stack and the
  // virtual bus add nothing.
  if (any || bus.named.empty()) return;
  const std::optional<DeviceFault> fault = bus.bus->NamedDeviceFault();
  found.push_back({bus.named, nullptr, fault ? BadDevice(bus.named, *fault) : NoController(0)});
}

std::vector<ControllerBuses::NamedBus> ControllerBuses::Buses() const {
  std::vector<NamedBus> buses;
  for (const Bus& bus : m_buses) buses.push_back({bus.bus.get(), bus.named});
  return buses;
}

HidTransport& ControllerBuses::Keyhole(DeviceBus& bus, const std::string& path) {
  // The lookup adds an empty slot on first use. Later scans get the same object for the same bus
  // and path, so pointers handed out earlier stay valid.
  std::unique_ptr<OneInterfaceTransport>& keyhole = m_keyholes[{&bus, path}];
  if (!keyhole) keyhole = std::make_unique<OneInterfaceTransport>(bus.Transport(), path);
  return *keyhole;
}

int ControllerBuses::ChangeFd() {
  for (Bus& bus : m_buses) {
    if (const int fd = bus.bus->ChangeFd(); fd >= 0) return fd;
  }
  return -1;
}

void ControllerBuses::ServiceChanges() {
  // The caller does not say which bus changed, so each one is serviced.
  for (Bus& bus : m_buses) bus.bus->ServiceChanges();
}

}  // namespace halvex
