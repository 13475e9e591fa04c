#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "hid/hid_transport.h"

namespace halvex {

// Device paths of controllers played over a socket start with this, followed by the
// socket's own path.
inline constexpr std::string_view kSocketDevicePrefix = "socket:";

// A controller played by another program (an emulator, a test rig) over a Unix-domain
// SOCK_SEQPACKET socket, one report per message. Towards the controller every message is the
// whole output report: report id 0, then the 64 frame bytes (65 bytes). Back, a message is
// either the 64 data bytes or 65 bytes with the report id first, as a read of the device node
// gives them. The one interface, "socket:PATH", is listed while a connection stands; every
// listing without one tries to connect, so a program that starts later is found by the next
// search. The peer hanging up is the controller being unplugged: handles opened on that
// connection stay dead. No device-change notifications: searches find the peer by polling.
class SocketHidTransport final : public HidTransport {
 public:
  explicit SocketHidTransport(std::string socketPath);
  ~SocketHidTransport() override;
  SocketHidTransport(const SocketHidTransport&) = delete;
  SocketHidTransport& operator=(const SocketHidTransport&) = delete;

  // How long a write may wait for room in the socket before it counts as failed, so that a
  // peer that stopped reading cannot hold the update for ever.
  static constexpr uint32_t kWriteTimeoutMs = 1000;

  const std::string& DevicePath() const { return m_devicePath; }
  // errno of the last attempt to connect, 0 after one that succeeded: ENOENT when nothing is
  // at the path, ECONNREFUSED when nobody listens there.
  int LastConnectError() const { return m_lastConnectError.load(); }

  bool Enumerate(std::vector<HidInterfaceInfo>& interfaces) override;
  HidHandle Open(const std::string& path, HidAccess access) override;
  void Close(HidHandle handle) override;
  bool GetAttributes(HidHandle handle, uint16_t& vendorId, uint16_t& productId) override;
  ReadResult ReadReport(HidHandle handle, uint8_t (&report)[kReportSize],
                        uint32_t timeoutMs) override;
  bool WriteReport(HidHandle handle, const uint8_t* report, size_t length) override;
  DeviceNotifyHandle RegisterDeviceNotification(DeviceChangeSink& sink) override;
  void UnregisterDeviceNotification(DeviceNotifyHandle handle) override;

 private:
  struct Connection;

  // The standing connection, or a new one; null when nobody listens at the socket.
  std::shared_ptr<Connection> Connect();
  // The connection a handle was opened on, while it stands.
  std::shared_ptr<Connection> LiveConnection(HidHandle handle);
  void Drop(const std::shared_ptr<Connection>& connection);

  const std::string m_socketPath;
  const std::string m_devicePath;
  std::mutex m_mutex;  // the standing connection and the handles
  std::shared_ptr<Connection> m_connection;
  std::map<HidHandle, std::shared_ptr<Connection>> m_handles;
  HidHandle m_nextHandle = 1;
  std::atomic<int> m_lastConnectError{0};
};

}  // namespace halvex
