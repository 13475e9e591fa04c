#include "hid/transport_win32.h"

// clang-format off
#include <windows.h>
#include <setupapi.h>
#include <dbt.h>
extern "C" {
#include <hidsdi.h>
}
// clang-format on

#include <cstring>
#include <optional>

#include "hid/chid.h"
#include "platform/utf.h"

namespace halvex {
namespace {

// A detail call that keeps failing for one interface (its path changing size under us, or
// the interface vanishing) must not stall the walk.
constexpr int kDetailAttempts = 3;

HANDLE AsHandle(HidHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}
HidHandle AsHidHandle(HANDLE handle) {
  return reinterpret_cast<HidHandle>(handle);
}

std::u16string WideToU16(const wchar_t* text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text));
}

// The device interface set of all present HID interfaces, destroyed with the object.
class HidInterfaceSet {
 public:
  HidInterfaceSet() {
    HidD_GetHidGuid(&m_guid);
    m_set = SetupDiGetClassDevsW(&m_guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  }
  ~HidInterfaceSet() {
    if (IsValid()) SetupDiDestroyDeviceInfoList(m_set);
  }
  HidInterfaceSet(const HidInterfaceSet&) = delete;
  HidInterfaceSet& operator=(const HidInterfaceSet&) = delete;

  bool IsValid() const { return m_set != INVALID_HANDLE_VALUE; }

  bool Interface(DWORD memberIndex, SP_DEVICE_INTERFACE_DATA& data) const {
    data = {};
    data.cbSize = sizeof(data);
    return SetupDiEnumDeviceInterfaces(m_set, nullptr, &m_guid, memberIndex, &data) != 0;
  }

  // The interface's device path. The detail buffer is sized on the first interface and kept
  // for the following ones; only a failing call asks for the size again.
  std::optional<std::u16string> DevicePath(SP_DEVICE_INTERFACE_DATA& data) {
    for (int attempt = 0; attempt < kDetailAttempts; ++attempt) {
      if (m_detail.empty() || attempt > 0) ResizeDetailFor(data);
      if (m_detail.size() < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
      auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(m_detail.data());
      detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
      if (SetupDiGetDeviceInterfaceDetailW(m_set, &data, detail,
                                           static_cast<DWORD>(m_detail.size()), nullptr, nullptr))
        return WideToU16(detail->DevicePath);
    }
    return std::nullopt;
  }

 private:
  void ResizeDetailFor(SP_DEVICE_INTERFACE_DATA& data) {
    DWORD required = 0;
    SetupDiGetDeviceInterfaceDetailW(m_set, &data, nullptr, 0, &required, nullptr);
    m_detail.assign(required, 0);
  }

  GUID m_guid{};
  HDEVINFO m_set = INVALID_HANDLE_VALUE;
  std::vector<uint8_t> m_detail;
};

void ReadListingAttributes(const std::u16string& path, HidInterfaceInfo& info) {
  // Access 0 reads the attributes even of interfaces that the system holds exclusively
  // (keyboards, mice), which a read or write open would be refused.
  HANDLE handle =
      CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  HIDD_ATTRIBUTES attributes{};
  attributes.Size = sizeof(attributes);
  if (HidD_GetAttributes(handle, &attributes)) {
    info.vendorId = attributes.VendorID;
    info.productId = attributes.ProductID;
  }
  CloseHandle(handle);
}

// An overlapped transfer must be finished before its buffer and OVERLAPPED record go away.
// True when it completed after all, between the wait giving up and the cancellation.
bool CancelAndSettle(HANDLE handle, OVERLAPPED& overlapped, DWORD& transferred) {
  CancelIo(handle);
  return GetOverlappedResult(handle, &overlapped, &transferred, TRUE) != 0;
}

// Starts one overlapped transfer with `start` and waits up to timeoutMs for it; nothing is
// left pending on return. WAIT_OBJECT_0 with the bytes moved in `transferred`, WAIT_TIMEOUT,
// or WAIT_FAILED when it could not start, ended with an error (e.g. the device was removed)
// or could not be waited for.
template <typename Start>
DWORD TransferWithin(HANDLE file, uint32_t timeoutMs, DWORD& transferred, Start start) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (event == nullptr) return WAIT_FAILED;
  OVERLAPPED overlapped{};
  overlapped.hEvent = event;
  DWORD result = WAIT_FAILED;
  // A transfer that could not even start leaves nothing pending and its event unsignalled:
  // waiting for it would only burn the time-out, and settling it would never return.
  if (start(overlapped) || GetLastError() == ERROR_IO_PENDING) {
    result = WaitForSingleObject(event, timeoutMs);
    if (result == WAIT_OBJECT_0) {
      if (!GetOverlappedResult(file, &overlapped, &transferred, FALSE)) result = WAIT_FAILED;
    } else if (CancelAndSettle(file, overlapped, transferred)) {
      result = WAIT_OBJECT_0;
    }
  }
  CloseHandle(event);
  return result;
}

}  // namespace

bool Win32HidTransport::Enumerate(std::vector<HidInterfaceInfo>& interfaces) {
  interfaces.clear();
  HidInterfaceSet set;
  if (!set.IsValid()) return false;
  SP_DEVICE_INTERFACE_DATA data;
  for (DWORD index = 0; set.Interface(index, data); ++index) {
    const std::optional<std::u16string> path = set.DevicePath(data);
    if (!path) continue;
    HidInterfaceInfo info;
    info.path = ToUtf8(*path);
    ReadListingAttributes(*path, info);
    interfaces.push_back(std::move(info));
  }
  return true;
}

HidHandle Win32HidTransport::Open(const std::string& path, HidAccess access) {
  DWORD desiredAccess = 0;
  switch (access) {
    case HidAccess::kReadWrite:
      desiredAccess = GENERIC_READ | GENERIC_WRITE;
      break;
    case HidAccess::kWrite:
      desiredAccess = GENERIC_WRITE;
      break;
    case HidAccess::kRead:
      desiredAccess = GENERIC_READ;
      break;
  }
  const std::u16string widePath = FromUtf8(path);
  // Overlapped, so that every transfer can be given up: a synchronous write to a controller
  // that takes no output report would never return.
  HANDLE handle = CreateFileW(reinterpret_cast<LPCWSTR>(widePath.c_str()), desiredAccess,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
  return handle == INVALID_HANDLE_VALUE ? kInvalidHidHandle : AsHidHandle(handle);
}

void Win32HidTransport::Close(HidHandle handle) {
  if (handle != kInvalidHidHandle) CloseHandle(AsHandle(handle));
}

bool Win32HidTransport::GetAttributes(HidHandle handle, uint16_t& vendorId, uint16_t& productId) {
  HIDD_ATTRIBUTES attributes{};
  attributes.Size = sizeof(attributes);
  if (!HidD_GetAttributes(AsHandle(handle), &attributes)) return false;
  vendorId = attributes.VendorID;
  productId = attributes.ProductID;
  return true;
}

ReadResult Win32HidTransport::ReadReport(HidHandle handle, uint8_t (&report)[kReportSize],
                                         uint32_t timeoutMs) {
  HANDLE file = AsHandle(handle);
  uint8_t buffer[kReportSize] = {};
  DWORD transferred = 0;
  const DWORD waited = TransferWithin(file, timeoutMs, transferred, [&](OVERLAPPED& overlapped) {
    return ReadFile(file, buffer, sizeof(buffer), nullptr, &overlapped);
  });
  if (waited == WAIT_OBJECT_0) {
    std::memcpy(report, buffer, sizeof(buffer));
    return ReadResult::kReport;
  }
  return waited == WAIT_TIMEOUT ? ReadResult::kTimedOut : ReadResult::kWaitFailed;
}

bool Win32HidTransport::WriteReport(HidHandle handle, const uint8_t* report, size_t length) {
  HANDLE file = AsHandle(handle);
  const DWORD wanted = static_cast<DWORD>(length);
  DWORD transferred = 0;
  const DWORD result =
      TransferWithin(file, kChannelReadTimeoutMs, transferred, [&](OVERLAPPED& overlapped) {
        return WriteFile(file, report, wanted, nullptr, &overlapped);
      });
  return result == WAIT_OBJECT_0 && transferred == wanted;
}

DeviceNotifyHandle Win32HidTransport::RegisterDeviceNotification(DeviceChangeSink& sink) {
  HWND window = static_cast<HWND>(sink.NativeWindow());
  if (window == nullptr) return nullptr;
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = sizeof(filter);
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  HidD_GetHidGuid(&filter.dbcc_classguid);
  return RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

void Win32HidTransport::UnregisterDeviceNotification(DeviceNotifyHandle handle) {
  if (handle != nullptr) ::UnregisterDeviceNotification(handle);
}

}  // namespace halvex
