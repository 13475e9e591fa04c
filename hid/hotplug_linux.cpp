#include "hid/hotplug_linux.h"

#include <libudev.h>
#include <unistd.h>

#include <cstring>

#include "hid/hid_transport.h"

namespace halvex {

std::optional<uint32_t> DeviceChangeForAction(const char* action) {
  if (action == nullptr) return std::nullopt;
  if (std::strcmp(action, "add") == 0) return kDbtDeviceArrival;
  if (std::strcmp(action, "remove") == 0) return kDbtDeviceRemoveComplete;
  return std::nullopt;
}

const char* HotplugEventSource(const char* udevControlPath) {
  // A monitor of udevd's announcements where no udevd runs would wait for ever.
  return access(udevControlPath, F_OK) == 0 ? "udev" : "kernel";
}

std::unique_ptr<HidrawMonitor> HidrawMonitor::Create() {
  udev* context = udev_new();
  if (context == nullptr) return nullptr;
  udev_monitor* monitor = udev_monitor_new_from_netlink(context, HotplugEventSource());
  if (monitor == nullptr ||
      udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor) < 0) {
    udev_monitor_unref(monitor);
    udev_unref(context);
    return nullptr;
  }
  return std::unique_ptr<HidrawMonitor>(new HidrawMonitor(context, monitor));
}

HidrawMonitor::HidrawMonitor(udev* context, udev_monitor* monitor)
    : m_udev(context), m_monitor(monitor) {}

HidrawMonitor::~HidrawMonitor() {
  udev_monitor_unref(m_monitor);
  udev_unref(m_udev);
}

int HidrawMonitor::Fd() const {
  return udev_monitor_get_fd(m_monitor);
}

void HidrawMonitor::Drain(const std::function<void(uint32_t eventCode)>& onEvent) {
  // libudev opens the monitor socket non-blocking: the receive returns null once the queue is
  // empty instead of waiting for the next event.
  while (udev_device* device = udev_monitor_receive_device(m_monitor)) {
    const std::optional<uint32_t> event = DeviceChangeForAction(udev_device_get_action(device));
    udev_device_unref(device);
    if (event) onEvent(*event);
  }
}

}  // namespace halvex
