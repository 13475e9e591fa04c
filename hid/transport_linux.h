#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hid/hid_transport.h"
#include "hid/hotplug_linux.h"

namespace halvex {

// HID interfaces as hidraw nodes: listed through hidapi, opened and used as plain file
// descriptors, with hot-plug events from a libudev monitor. The owner of the main loop watches
// NotificationFd() and calls ServiceNotifications() when it becomes readable; registration,
// servicing and unregistration all happen on that one thread.
class LinuxHidTransport : public HidTransport {
 public:
  LinuxHidTransport() = default;
  ~LinuxHidTransport() override;
  LinuxHidTransport(const LinuxHidTransport&) = delete;
  LinuxHidTransport& operator=(const LinuxHidTransport&) = delete;

  bool Enumerate(std::vector<HidInterfaceInfo>& interfaces) override;
  HidHandle Open(const std::string& path, HidAccess access) override;
  void Close(HidHandle handle) override;
  bool GetAttributes(HidHandle handle, uint16_t& vendorId, uint16_t& productId) override;
  ReadResult ReadReport(HidHandle handle, uint8_t (&report)[kReportSize],
                        uint32_t timeoutMs) override;
  bool WriteReport(HidHandle handle, const uint8_t* report, size_t length) override;
  DeviceNotifyHandle RegisterDeviceNotification(DeviceChangeSink& sink) override;
  void UnregisterDeviceNotification(DeviceNotifyHandle handle) override;

  // Takes ownership of an already open descriptor (a node opened elsewhere, or a stand-in for
  // one) and hands out a handle on it.
  HidHandle AdoptFd(int fd, bool numberedReports);

  // errno of the last Open that failed: EACCES or EPERM mean the node is there but the udev
  // rule that grants this user access is missing.
  int LastOpenError() const { return m_lastOpenError; }

  // Nodes of the given ids that exist but that this user may not open.
  std::vector<std::string> FindInaccessibleInterfaces(uint16_t vendorId, uint16_t productId);

  int NotificationFd() const;
  void ServiceNotifications();

 private:
  struct OpenNode;
  struct Registration {
    DeviceChangeSink* sink;
  };

  std::shared_ptr<OpenNode> FindNode(HidHandle handle);

  std::mutex m_nodesMutex;
  std::map<HidHandle, std::shared_ptr<OpenNode>> m_nodes;
  HidHandle m_nextHandle = 1;
  std::atomic<int> m_lastOpenError{0};

  std::unique_ptr<HidrawMonitor> m_monitor;
  std::vector<std::unique_ptr<Registration>> m_registrations;
};

}  // namespace halvex
