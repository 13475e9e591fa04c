/*
 * Supplies the Linux buses for hidraw nodes and Unix-domain sockets, and turns system errors into
 * DeviceFault kinds. The kind decides whether a search goes on: kMissing and kNotListening may
 * pass with time, the others end it at once. FaultOf holds the mapping that both the socket bus
 * and PathFault use.
 */
#include <sys/stat.h>

#include <cerrno>

#include "cli/devices/device_bus.h"
#include "cli/devices/system_bus.h"
#include "hid/controller_id.h"
#include "hid/node_access_linux.h"
#include "hid/transport_linux.h"
#include "hid/transport_socket.h"

namespace halvex {

namespace {

DeviceFault FaultOf(int error) {
  switch (error) {
    case ENOENT:
    // ENOTDIR means that a parent in the path is not a directory, so nothing exists at the path
    // either.
    case ENOTDIR:
      return {DeviceFault::Kind::kMissing, error};
    case EACCES:
    case EPERM:
      return {DeviceFault::Kind::kDenied, error};
    default:
      return {DeviceFault::Kind::kOther, error};
  }
}

bool IsSocket(const std::string& path) {
  struct stat info {};
  // A path that stat cannot reach counts as no socket; a symbolic link is followed to its target.
  return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// hidraw nodes, with hot-plug events from udev.
class SystemBus final : public SystemBusOf<LinuxHidTransport> {
 public:
  using SystemBusOf::SystemBusOf;

  int ChangeFd() override { return m_hid.NotificationFd(); }
  void ServiceChanges() override { m_hid.ServiceNotifications(); }
  std::vector<std::string> DeniedInterfaces() override {
    std::vector<std::string> denied =
        m_hid.FindInaccessibleInterfaces(CONTROLLER_VID, kControllerPid);
    // An empty path keeps the whole list; otherwise only the named node can remain.
    if (!m_onlyPath.empty())
      std::erase_if(denied, [this](const std::string& path) { return path != m_onlyPath; });
    return denied;
  }
  std::string AccessFix() const override { return kUdevRuleFixText; }
};

class SocketBus final : public DeviceBus {
 public:
  explicit SocketBus(const std::string& socketPath) : m_path(socketPath), m_socket(socketPath) {}
  HidTransport& Transport() override { return m_socket; }

  // Read from the search's own attempt to connect: a second attempt would be a second
  // connection for the program at the other end.
  std::optional<DeviceFault> NamedDeviceFault() override {
    // Holds the result of the last search, so it means something only after one has run.
    const int error = m_socket.LastConnectError();
    switch (error) {
      case 0:
        return std::nullopt;
      case ECONNREFUSED:
        // Linux refuses a connection both to a socket without a listener and to an ordinary file,
        // so the file type decides: the first is worth waiting for, the second is not.
        if (IsSocket(m_path)) {
          return DeviceFault{DeviceFault::Kind::kNotListening, error};
        }
        return DeviceFault{DeviceFault::Kind::kNotSocket, error};
      // EPROTOTYPE comes from a socket of another type, such as a stream socket, which waiting
      // does not change.
      case EPROTOTYPE:
      case ENOTSOCK:
        return DeviceFault{DeviceFault::Kind::kNotSocket, error};
      default:
        return FaultOf(error);
    }
  }

 private:
  const std::string m_path;
  SocketHidTransport m_socket;
};

}  // namespace

std::unique_ptr<DeviceBus> OpenSystemBus(const std::string& onlyPath) {
  return std::make_unique<SystemBus>(onlyPath);
}

std::unique_ptr<DeviceBus> OpenSocketBus(const std::string& socketPath) {
  return std::make_unique<SocketBus>(socketPath);
}

DeviceFault PathFault(const std::string& path) {
  struct stat info {};
  // errno is read straight after the failed stat, before another call can overwrite it.
  if (stat(path.c_str(), &info) != 0) return FaultOf(errno);
  // Something exists at the path, so there is no system error to pass on and the code is 0.
  return {DeviceFault::Kind::kNotHid, 0};
}

}  // namespace halvex
