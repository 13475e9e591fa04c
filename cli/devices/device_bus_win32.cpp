// clang-format off
#include "hid/transport_win32.h"  // first: it brings the Windows headers in the order ours need
// clang-format on

#include "cli/devices/device_bus.h"
#include "cli/devices/system_bus.h"
#include "controller/virtual_controller.h"
#include "platform/clock.h"
#include "platform/utf.h"

namespace halvex {

namespace {

// socket:PATH is a Unix-domain SOCK_SEQPACKET socket, which Windows does not have.
class NoSocketBus final : public DeviceBus {
 public:
  HidTransport& Transport() override { return m_nothing; }  // a bus with nothing on it
  std::optional<DeviceFault> NamedDeviceFault() override {
    return DeviceFault{DeviceFault::Kind::kUnsupported, 0};
  }

 private:
  VirtualHidTransport m_nothing{SystemClock()};
};

}  // namespace

std::unique_ptr<DeviceBus> OpenSystemBus(const std::string& onlyPath) {
  // Device changes reach only windows here, so the search looks again on its own.
  return std::make_unique<SystemBusOf<Win32HidTransport>>(onlyPath);
}

std::unique_ptr<DeviceBus> OpenSocketBus(const std::string&) {
  return std::make_unique<NoSocketBus>();
}

DeviceFault PathFault(const std::string& path) {
  // Access 0 opens anything that exists without touching it, as discovery does.
  const std::u16string widePath = FromUtf8(path);
  HANDLE handle =
      CreateFileW(reinterpret_cast<LPCWSTR>(widePath.c_str()), 0,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return {DeviceFault::Kind::kNotHid, 0};
  }
  const DWORD error = GetLastError();
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return {DeviceFault::Kind::kMissing, static_cast<int>(error)};
    default:
      return {DeviceFault::Kind::kOther, static_cast<int>(error)};
  }
}

}  // namespace halvex
