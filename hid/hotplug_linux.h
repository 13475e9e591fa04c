#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct udev;
struct udev_monitor;

namespace halvex {

// The device-change event that a udev action stands for: arrival for "add", removal for
// "remove", none for the rest ("change", "bind", ...), which do not alter presence.
std::optional<uint32_t> DeviceChangeForAction(const char* action);

// Where a device's coming and going is announced: by udevd ("udev") once its rules have given
// the node its owner and mode, where udevd runs (its control socket is there); otherwise
// (containers, rescue systems) by the kernel alone ("kernel"), since nobody else will.
const char* HotplugEventSource(const char* udevControlPath = "/run/udev/control");

// A libudev monitor of hidraw nodes coming and going, from HotplugEventSource().
class HidrawMonitor {
 public:
  // Null when udev or its netlink socket is not to be had.
  static std::unique_ptr<HidrawMonitor> Create();
  ~HidrawMonitor();
  HidrawMonitor(const HidrawMonitor&) = delete;
  HidrawMonitor& operator=(const HidrawMonitor&) = delete;

  // Non-blocking; readable when events are pending.
  int Fd() const;

  // Hands every pending arrival and removal to onEvent and returns as soon as none is left.
  void Drain(const std::function<void(uint32_t eventCode)>& onEvent);

 private:
  HidrawMonitor(udev* context, udev_monitor* monitor);

  udev* m_udev;
  udev_monitor* m_monitor;
};

}  // namespace halvex
