#include "hid/chid.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "hid/controller_id.h"
#include "platform/module_path.h"
#include "platform/utf.h"

namespace halvex {

CHid::CHid(HidTransport& transport) : m_transport(transport) {}

CHid::~CHid() {
  if (m_hDevNotify != nullptr) {
    m_transport.UnregisterDeviceNotification(m_hDevNotify);
    m_hDevNotify = nullptr;
  }
  CloseChannel();
}

void CHid::CloseChannel() {
  // Walks pointers to the members so that each closed handle is also reset, which makes a repeated
  // call harmless.
  for (HidHandle* handle : {&m_hWriteHandle, &m_hReadHandle}) {
    if (*handle != kInvalidHidHandle) {
      m_transport.Close(*handle);
      *handle = kInvalidHidHandle;
    }
  }
}

// On success the caller owns the returned handle and must close it. With three matching
// controllers the first handle is returned, the other two are closed and the count is 3. When
// nothing matches, m_DevicePath keeps its earlier value.
bool CHid::FindDevice(HidHandle& handle) {
  handle = kInvalidHidHandle;
  m_controllersFound = 0;
  std::vector<HidInterfaceInfo> interfaces;
  if (!m_transport.Enumerate(interfaces)) return false;

  for (const HidInterfaceInfo& info : interfaces) {
    const HidHandle candidate = m_transport.Open(info.path, HidAccess::kReadWrite);
    if (candidate == kInvalidHidHandle) continue;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    // The ids are read from the opened interface, not taken from the list entry.
    if (!m_transport.GetAttributes(candidate, vendorId, productId) || vendorId != CONTROLLER_VID ||
        productId != kControllerPid) {
      m_transport.Close(candidate);
      continue;
    }
    ++m_controllersFound;
    // The first one found is kept; the others are only counted.
    if (handle != kInvalidHidHandle) {
      m_transport.Close(candidate);
      continue;
    }
    m_DevicePath = info.path;
    OutputDebugText(u"m_DevicePath:" + FromUtf8(m_DevicePath) + u"\n");
    handle = candidate;
  }
  return handle != kInvalidHidHandle;
}

bool CHid::CheckDevice() {
  HidHandle handle = kInvalidHidHandle;
  const bool found = FindDevice(handle);
  // Registered once per object, after the first search, whatever either outcome was.
  if (!m_bNotifyRegistered) {
    RegisterForDeviceNotifications();
    m_bNotifyRegistered = 1;
  }
  if (!found) return false;
  // The search handle served only to identify the controller; OpenDevice opens its own.
  m_transport.Close(handle);
  return true;
}

// Without a sink in m_hNotifyWnd this registers nothing and returns false. CheckDevice calls it
// only once, so the sink must be set before the first check.
bool CHid::RegisterForDeviceNotifications() {
  m_hDevNotify =
      m_hNotifyWnd != nullptr ? m_transport.RegisterDeviceNotification(*m_hNotifyWnd) : nullptr;
  return m_hDevNotify != nullptr;
}

bool CHid::OpenDevice() {
  CloseChannel();
  m_hWriteHandle = m_transport.Open(m_DevicePath, HidAccess::kWrite);
  if (m_hWriteHandle == kInvalidHidHandle) return false;
  m_hReadHandle = m_transport.Open(m_DevicePath, HidAccess::kRead);
  // The write handle stays open on this failure, until the next OpenDevice or the destructor
  // closes it.
  if (m_hReadHandle == kInvalidHidHandle) return false;
  SetReadTimeout(kChannelReadTimeoutMs);
  return true;
}

ReadResult CHid::ReadReport(uint8_t* destination, uint8_t length, uint32_t timeoutMs) {
  if (m_hReadHandle == kInvalidHidHandle) return ReadResult::kNotOpen;
  uint8_t report[kReportSize] = {};
  const ReadResult result = m_transport.ReadReport(m_hReadHandle, report, timeoutMs);
  const size_t copied = std::min<size_t>(length, kMaxDataLength);
  if (result == ReadResult::kReport && copied != 0) std::memcpy(destination, report + 1, copied);
  return result;
}

bool CHid::WriteReport(const uint8_t* source, uint8_t reportId, uint8_t length) {
  const size_t dataLength = std::min<size_t>(length, kMaxDataLength);
  uint8_t report[kReportSize] = {};
  report[0] = reportId;
  std::memcpy(report + 1, source, dataLength);
  if (m_hWriteHandle == kInvalidHidHandle) return false;
  // Sends only the id and the data given: a length of 8 makes a 9-byte write.
  return m_transport.WriteReport(m_hWriteHandle, report, dataLength + 1);
}

bool CHid::WriteFullReport(const uint8_t* source, uint8_t length) {
  const size_t dataLength = std::min<size_t>(length, kMaxDataLength);
  g_FullReport[0] = 0;
  std::memcpy(g_FullReport.data() + 1, source, dataLength);
  if (m_hWriteHandle == kInvalidHidHandle) return false;
  // All 65 bytes go out whatever the length. After a call with 64 bytes, one with 10 still sends
  // the earlier bytes at positions 11 to 64.
  return m_transport.WriteReport(m_hWriteHandle, g_FullReport.data(), g_FullReport.size());
}

}  // namespace halvex
