#pragma once

#include <mutex>

#include "hid/hid_transport.h"
#include "hid/report_recording.h"
#include "platform/clock.h"

namespace halvex {

// Another transport, with every listing of interfaces, every report written and every read
// written down to a recording as it passes, at the times of `clock`. The program above cannot
// tell it from the transport it wraps, so recording changes nothing of an update.
class RecordingTransport final : public HidTransport {
 public:
  RecordingTransport(HidTransport& inner, Clock& clock, RecordingWriter& writer);

  bool Enumerate(std::vector<HidInterfaceInfo>& interfaces) override;
  HidHandle Open(const std::string& path, HidAccess access) override {
    return m_inner.Open(path, access);
  }
  void Close(HidHandle handle) override { m_inner.Close(handle); }
  bool GetAttributes(HidHandle handle, uint16_t& vendorId, uint16_t& productId) override {
    return m_inner.GetAttributes(handle, vendorId, productId);
  }
  ReadResult ReadReport(HidHandle handle, uint8_t (&report)[kReportSize],
                        uint32_t timeoutMs) override;
  bool WriteReport(HidHandle handle, const uint8_t* report, size_t length) override;
  DeviceNotifyHandle RegisterDeviceNotification(DeviceChangeSink& sink) override {
    return m_inner.RegisterDeviceNotification(sink);
  }
  void UnregisterDeviceNotification(DeviceNotifyHandle handle) override {
    m_inner.UnregisterDeviceNotification(handle);
  }

 private:
  uint64_t Elapsed() { return m_clock.NowMs() - m_startMs; }
  void Append(const RecordedEvent& event);

  HidTransport& m_inner;
  Clock& m_clock;
  const uint64_t m_startMs;
  std::mutex m_mutex;  // the writer: the probe and the update run on different threads
  RecordingWriter& m_writer;
};

}  // namespace halvex
