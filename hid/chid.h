#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "hid/hid_transport.h"

namespace halvex {

// How long the open channel waits for a report. A transport whose system would let a write
// wait for ever bounds it by the same limit: a controller that stops taking reports then
// costs an exchange no more than one that stops answering.
inline constexpr uint32_t kChannelReadTimeoutMs = 200;

// The one connection to the controller: discovery of its interface among the HID interfaces
// present, and the report channel (a write handle and a read handle on its path).
// Used by one thread at a time.
class CHid {
 public:
  explicit CHid(HidTransport& transport);
  virtual ~CHid();
  CHid(const CHid&) = delete;
  CHid& operator=(const CHid&) = delete;

  // Discovery. The first controller found is the one kept; the search goes on through the
  // list only to count the others.
  bool FindDevice(HidHandle& handle);
  bool CheckDevice();
  // The controllers that the last search found, the kept one included.
  size_t ControllersFound() const { return m_controllersFound; }
  bool RegisterForDeviceNotifications();

  // Report channel.
  bool OpenDevice();
  void SetReadTimeout(uint32_t timeoutMs) { m_dwReadTimeout = timeoutMs; }
  ReadResult ReadReport(uint8_t* destination, uint8_t length) {
    return ReadReport(destination, length, m_dwReadTimeout);
  }
  // The same with a time-out of its own, for a read whose deadline the caller has worked out.
  ReadResult ReadReport(uint8_t* destination, uint8_t length, uint32_t timeoutMs);
  bool WriteReport(const uint8_t* source, uint8_t reportId, uint8_t length);
  bool WriteFullReport(const uint8_t* source, uint8_t length);

  HidTransport& Transport() { return m_transport; }

  DeviceChangeSink* m_hNotifyWnd = nullptr;
  HidHandle m_hWriteHandle = kInvalidHidHandle;
  HidHandle m_hReadHandle = kInvalidHidHandle;
  std::string m_DevicePath;
  uint32_t m_dwReadTimeout = 10;
  int m_bNotifyRegistered = 0;
  DeviceNotifyHandle m_hDevNotify = nullptr;

  // The full-report buffer is never cleared: each WriteFullReport overwrites only its first
  // length + 1 bytes. There is one per channel, and a program has one channel.
  std::array<uint8_t, kReportSize> g_FullReport{};

 private:
  static constexpr uint8_t kMaxDataLength = 64;
  void CloseChannel();

  HidTransport& m_transport;
  size_t m_controllersFound = 0;
};

}  // namespace halvex
