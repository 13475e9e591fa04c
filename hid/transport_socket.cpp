#include "hid/transport_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "hid/controller_id.h"
#include "hid/report_framing_linux.h"
#include "platform/clock.h"

namespace halvex {

// Closed when the last handle on it lets go, so that a read still waiting on the worker never
// finds its descriptor number handed to a new connection.
struct SocketHidTransport::Connection {
  explicit Connection(int descriptor) : fd(descriptor) {}
  ~Connection() { close(fd); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  const int fd;
  std::atomic<bool> alive{true};
};

namespace {

int MsUntil(uint64_t deadlineMs) {
  const uint64_t now = SystemClock().NowMs();
  return now >= deadlineMs ? 0 : static_cast<int>(deadlineMs - now);
}

// A connection whose peer has gone shows a hang-up even with nothing to read.
bool PeerHungUp(int fd) {
  pollfd probe{fd, POLLIN, 0};
  return poll(&probe, 1, 0) > 0 && (probe.revents & (POLLHUP | POLLERR)) != 0;
}

// A connected descriptor, or -1 with the reason in `error` (an errno value).
int ConnectTo(const std::string& socketPath, int& error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) {
    error = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error = errno;
    close(fd);
    return -1;
  }
  error = 0;
  return fd;
}

}  // namespace

SocketHidTransport::SocketHidTransport(std::string socketPath)
    : m_socketPath(std::move(socketPath)),
      m_devicePath(std::string(kSocketDevicePrefix) + m_socketPath) {}

SocketHidTransport::~SocketHidTransport() = default;

std::shared_ptr<SocketHidTransport::Connection> SocketHidTransport::Connect() {
  if (m_connection && m_connection->alive.load() && !PeerHungUp(m_connection->fd)) {
    return m_connection;
  }
  if (m_connection) m_connection->alive.store(false);
  m_connection.reset();
  int error = 0;
  const int fd = ConnectTo(m_socketPath, error);
  m_lastConnectError.store(error);
  if (fd >= 0) m_connection = std::make_shared<Connection>(fd);
  return m_connection;
}

std::shared_ptr<SocketHidTransport::Connection> SocketHidTransport::LiveConnection(
    HidHandle handle) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto found = m_handles.find(handle);
  if (found == m_handles.end() || !found->second->alive.load()) return nullptr;
  return found->second;
}

void SocketHidTransport::Drop(const std::shared_ptr<Connection>& connection) {
  std::lock_guard<std::mutex> lock(m_mutex);
  connection->alive.store(false);
  if (m_connection == connection) m_connection.reset();
}

bool SocketHidTransport::Enumerate(std::vector<HidInterfaceInfo>& interfaces) {
  std::lock_guard<std::mutex> lock(m_mutex);
  interfaces.clear();
  if (Connect()) interfaces.push_back({m_devicePath, CONTROLLER_VID, kControllerPid});
  return true;
}

HidHandle SocketHidTransport::Open(const std::string& path, HidAccess) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (path != m_devicePath) return kInvalidHidHandle;
  std::shared_ptr<Connection> connection = Connect();
  if (!connection) return kInvalidHidHandle;
  const HidHandle handle = m_nextHandle++;
  m_handles.emplace(handle, std::move(connection));
  return handle;
}

void SocketHidTransport::Close(HidHandle handle) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_handles.erase(handle);
}

bool SocketHidTransport::GetAttributes(HidHandle handle, uint16_t& vendorId, uint16_t& productId) {
  if (!LiveConnection(handle)) return false;
  vendorId = CONTROLLER_VID;
  productId = kControllerPid;
  return true;
}

// The peer runs in real time, so the time-out is waited for on the process's own clock.
ReadResult SocketHidTransport::ReadReport(HidHandle handle, uint8_t (&report)[kReportSize],
                                          uint32_t timeoutMs) {
  const std::shared_ptr<Connection> connection = LiveConnection(handle);
  if (!connection) return ReadResult::kWaitFailed;
  const uint64_t deadlineMs = SystemClock().NowMs() + timeoutMs;
  for (;;) {
    pollfd waiting{connection->fd, POLLIN, 0};
    const int ready = poll(&waiting, 1, MsUntil(deadlineMs));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return ReadResult::kWaitFailed;
    if (ready == 0) return ReadResult::kTimedOut;
    uint8_t message[kReportSize];
    // MSG_TRUNC gives the message's true length: a longer one still carries its id first.
    const ssize_t got = recv(connection->fd, message, sizeof message, MSG_DONTWAIT | MSG_TRUNC);
    if (got > 0) {
      const size_t length = std::min(static_cast<size_t>(got), kReportSize);
      NormaliseInputReport(message, length, length == kReportSize, report);
      return ReadResult::kReport;
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // An empty message is passed over; an empty read with a hang-up is the end.
    if (got == 0 && (waiting.revents & POLLHUP) == 0) continue;
    Drop(connection);
    return ReadResult::kWaitFailed;
  }
}

bool SocketHidTransport::WriteReport(HidHandle handle, const uint8_t* report, size_t length) {
  const std::shared_ptr<Connection> connection = LiveConnection(handle);
  if (!connection || report == nullptr) return false;
  const uint64_t deadlineMs = SystemClock().NowMs() + kWriteTimeoutMs;
  for (;;) {
    // MSG_NOSIGNAL: a peer that has gone fails the write instead of killing the process.
    const ssize_t sent = send(connection->fd, report, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) return static_cast<size_t>(sent) == length;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) break;
    pollfd waiting{connection->fd, POLLOUT, 0};
    const int ready = poll(&waiting, 1, MsUntil(deadlineMs));
    if (ready == 0) return false;  // the peer stopped reading; it may still be there
    if (ready < 0 && errno != EINTR) return false;
  }
  Drop(connection);
  return false;
}

DeviceNotifyHandle SocketHidTransport::RegisterDeviceNotification(DeviceChangeSink&) {
  return nullptr;
}

void SocketHidTransport::UnregisterDeviceNotification(DeviceNotifyHandle) {}

}  // namespace halvex
