#include "hid/transport_web.h"

#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <map>

namespace halvex {

namespace {

// Each call hands over to Module.halvexWebHid (transport_web.js) and, where the browser
// answers with a promise, suspends until it settles.
EM_JS(void, web_hid_install, (), { Module.halvexWebHid.install(); });

// HEAP32 is indexed in 4-byte ints, hence the shift of the byte address. The full count is
// returned even above capacity: with 70 devices, 64 are stored and 70 comes back, so the caller
// must bound its loop by both.
EM_ASYNC_JS(int, web_hid_list, (int* numbers, int capacity), {
  const listed = await Module.halvexWebHid.list();
  for (let i = 0; i < listed.length && i < capacity; ++i) HEAP32[(numbers >> 2) + i] = listed[i];
  return listed.length;
});

EM_JS(int, web_hid_vendor, (int n), {
  const device = Module.halvexWebHid.devices.get(n);
  return device ? device.vendorId : -1;
});

EM_JS(int, web_hid_product, (int n), {
  const device = Module.halvexWebHid.devices.get(n);
  return device ? device.productId : -1;
});

EM_ASYNC_JS(int, web_hid_open, (int n), { return (await Module.halvexWebHid.open(n)) ? 1 : 0; });

EM_ASYNC_JS(void, web_hid_close, (int n), { await Module.halvexWebHid.close(n); });

// 1 with the report at `report`, 0 on the time-out, -1 when the device is closed or gone.
EM_ASYNC_JS(int, web_hid_read, (int n, uint8_t* report, int timeoutMs), {
  const arrived = await Module.halvexWebHid.read(n, timeoutMs);
  if (typeof arrived == 'number') return arrived;
  HEAPU8.set(arrived, report);
  return 1;
});

// The data are copied before the call suspends.
EM_ASYNC_JS(int, web_hid_write, (int n, const uint8_t* report, int length), {
  const data = HEAPU8.slice(report + 1, report + length);
  return (await Module.halvexWebHid.write(n, HEAPU8[report], data)) ? 1 : 0;
});

constexpr const char* kPathPrefix = "webhid:";
constexpr int kMaxDevices = 64;

// The sinks registered, for the page's events.
std::map<uintptr_t, DeviceChangeSink*>& Sinks() {
  static std::map<uintptr_t, DeviceChangeSink*> sinks;
  return sinks;
}
uintptr_t g_nextSink = 1;

// The page's number of a device from its path; 0 for a path that is not ours.
int DeviceNumber(const std::string& path) {
  const size_t prefix = std::strlen(kPathPrefix);
  if (path.compare(0, prefix, kPathPrefix) != 0 || path.size() == prefix) return 0;
  int n = 0;
  for (size_t i = prefix; i < path.size(); ++i) {
    // Nine digits at most, so n stays below 1,000,000,000 and fits an int; a tenth digit or any
    // other character rejects the path. For "webhid:12", n goes from 1 to 1 * 10 + 2 = 12.
    if (path[i] < '0' || path[i] > '9' || i - prefix >= 9) return 0;
    n = n * 10 + (path[i] - '0');
  }
  return n;
}

}  // namespace

WebHidTransport::WebHidTransport() {
  web_hid_install();
}

WebHidTransport::~WebHidTransport() {
  while (!m_handles.empty()) Close(m_handles.begin()->first);
}

bool WebHidTransport::Enumerate(std::vector<HidInterfaceInfo>& interfaces) {
  interfaces.clear();
  int numbers[kMaxDevices] = {};
  const int count = web_hid_list(numbers, kMaxDevices);
  for (int i = 0; i < count && i < kMaxDevices; ++i) {
    const int vendor = web_hid_vendor(numbers[i]);
    const int product = web_hid_product(numbers[i]);
    if (vendor < 0 || product < 0) continue;
    interfaces.push_back({kPathPrefix + std::to_string(numbers[i]), static_cast<uint16_t>(vendor),
                          static_cast<uint16_t>(product)});
  }
  return true;
}

HidHandle WebHidTransport::Open(const std::string& path, HidAccess) {
  const int device = DeviceNumber(path);
  if (device == 0 || !web_hid_open(device)) return kInvalidHidHandle;
  const int vendor = web_hid_vendor(device);
  const int product = web_hid_product(device);
  if (vendor < 0 || product < 0) return kInvalidHidHandle;
  const HidHandle handle = m_nextHandle++;
  // The ids are kept with the handle, so GetAttributes answers without asking the browser, even
  // after the device has gone.
  m_handles[handle] = {device, static_cast<uint16_t>(vendor), static_cast<uint16_t>(product)};
  return handle;
}

void WebHidTransport::Close(HidHandle handle) {
  const auto found = m_handles.find(handle);
  if (found == m_handles.end()) return;
  // Copied out first, since erasing invalidates the iterator; erasing before the search keeps this
  // handle from counting itself. With handles 1 and 2 on device 5, closing 1 leaves it open and
  // closing 2 reaches web_hid_close.
  const int device = found->second.device;
  m_handles.erase(found);
  // The browser has one open per device: it stays open while any handle is.
  for (const auto& [other, open] : m_handles) {
    if (open.device == device) return;
  }
  web_hid_close(device);
}

bool WebHidTransport::GetAttributes(HidHandle handle, uint16_t& vendorId, uint16_t& productId) {
  const auto found = m_handles.find(handle);
  if (found == m_handles.end()) return false;
  vendorId = found->second.vendorId;
  productId = found->second.productId;
  return true;
}

ReadResult WebHidTransport::ReadReport(HidHandle handle, uint8_t (&report)[kReportSize],
                                       uint32_t timeoutMs) {
  const auto found = m_handles.find(handle);
  if (found == m_handles.end()) return ReadResult::kWaitFailed;
  uint8_t arrived[kReportSize] = {};
  switch (web_hid_read(found->second.device, arrived, static_cast<int>(timeoutMs))) {
    case 1:
      std::memcpy(report, arrived, kReportSize);
      return ReadResult::kReport;
    case 0:
      return ReadResult::kTimedOut;
    default:
      return ReadResult::kWaitFailed;
  }
}

bool WebHidTransport::WriteReport(HidHandle handle, const uint8_t* report, size_t length) {
  const auto found = m_handles.find(handle);
  // A length of 1 is accepted and sends an empty data part, as the first byte travels separately
  // as the report id.
  if (found == m_handles.end() || report == nullptr || length == 0 || length > kReportSize)
    return false;
  return web_hid_write(found->second.device, report, static_cast<int>(length)) != 0;
}

DeviceNotifyHandle WebHidTransport::RegisterDeviceNotification(DeviceChangeSink& sink) {
  const uintptr_t id = g_nextSink++;
  // Only the address is stored, so the sink must outlive its registration.
  Sinks()[id] = &sink;
  return reinterpret_cast<DeviceNotifyHandle>(id);
}

void WebHidTransport::UnregisterDeviceNotification(DeviceNotifyHandle handle) {
  Sinks().erase(reinterpret_cast<uintptr_t>(handle));
}

}  // namespace halvex

// Called by the page's event handlers once the program is not suspended.
extern "C" EMSCRIPTEN_KEEPALIVE void halvex_web_hid_device_change(uint32_t eventCode) {
  // A sink must not unregister itself inside PostDeviceChange, as that would erase the entry the
  // loop stands on.
  for (const auto& [id, sink] : halvex::Sinks()) sink->PostDeviceChange(eventCode);
}
