#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/arguments/device_spec.h"
#include "controller/replay_transport.h"
#include "controller/virtual_scenarios.h"
#include "hid/hid_transport.h"

namespace halvex {

// Why what --device names cannot be the controller: it is not a device at all.
struct DeviceFault {
  enum class Kind {
    kMissing,       // nothing exists at the path (a typo, or not plugged in yet)
    kNotHid,        // it exists but is not one of the system's HID interfaces (/dev/null)
    kNotSocket,     // socket:PATH names something that is not a SOCK_SEQPACKET socket
    kNotListening,  // a socket that no program listens on (yet)
    kDenied,        // this user may not connect to the socket
    kUnsupported,   // socket:PATH on a system without Unix-domain sockets for it
    kOther,         // systemErrorCode tells
  };
  Kind kind = Kind::kMissing;
  int systemErrorCode = 0;

  // Whether waiting can cure it: a device plugged in, a program started.
  bool MayAppear() const { return kind == Kind::kMissing || kind == Kind::kNotListening; }
};

// Where controllers are looked for: the system's HID stack, the built-in virtual controller,
// or a socket. Owns the transport that CHid uses.
class DeviceBus {
 public:
  virtual ~DeviceBus() = default;

  virtual HidTransport& Transport() = 0;
  // Readable when interfaces may have come or gone (a descriptor where the system has them);
  // -1 when the bus does not tell.
  virtual int ChangeFd() { return -1; }
  // Takes the pending device-change events, once ChangeFd() became readable.
  virtual void ServiceChanges() {}
  // Interfaces with the controller's ids that exist but that this user may not open.
  virtual std::vector<std::string> DeniedInterfaces() { return {}; }
  // What the user must do about DeniedInterfaces().
  virtual std::string AccessFix() const { return {}; }
  // After a search that found nothing: why the device that --device names is not one.
  virtual std::optional<DeviceFault> NamedDeviceFault() { return std::nullopt; }
  // A replayed controller: where the update strayed from the recording, if it did.
  virtual std::optional<ReplayDivergence> Divergence() { return std::nullopt; }

  // Registered by the search: the events only wake it, and it searches again.
  DeviceChangeSink& ChangeSink() { return m_sink; }

 private:
  class WakeOnlySink final : public DeviceChangeSink {
   public:
    void PostDeviceChange(uint32_t) override {}
  };
  WakeOnlySink m_sink;
};

std::unique_ptr<DeviceBus> OpenDeviceBus(const DeviceSpec& spec);
// One virtual bus holding a controller of each scenario, side by side.
std::unique_ptr<DeviceBus> OpenVirtualBus(const std::vector<const VirtualScenario*>& scenarios);

// Each system's own buses (device_bus_linux.cpp, device_bus_win32.cpp). An empty onlyPath
// looks at every interface.
std::unique_ptr<DeviceBus> OpenSystemBus(const std::string& onlyPath);
std::unique_ptr<DeviceBus> OpenSocketBus(const std::string& socketPath);
// A controller that answers as the recording at the path says (replay_bus.cpp).
std::unique_ptr<DeviceBus> OpenReplayBus(const std::string& recordingPath);
// Why a path that is not among the system's HID interfaces is none: missing, or no HID
// interface at all.
DeviceFault PathFault(const std::string& path);

// Why the interface at `path` cannot be the controller: not among those that `all` lists.
std::optional<DeviceFault> NamedInterfaceFault(HidTransport& all, const std::string& path);

}  // namespace halvex
