#include "hid/recording_transport.h"

namespace halvex {

RecordingTransport::RecordingTransport(HidTransport& inner, Clock& clock, RecordingWriter& writer)
    : m_inner(inner), m_clock(clock), m_startMs(clock.NowMs()), m_writer(writer) {}

bool RecordingTransport::Enumerate(std::vector<HidInterfaceInfo>& interfaces) {
  RecordedEvent event;
  event.kind = RecordedEvent::Kind::kList;
  event.timeMs = Elapsed();
  const bool listed = m_inner.Enumerate(interfaces);
  if (listed) event.interfaces = interfaces;
  Append(event);
  return listed;
}

ReadResult RecordingTransport::ReadReport(HidHandle handle, uint8_t (&report)[kReportSize],
                                          uint32_t timeoutMs) {
  RecordedEvent event;
  event.kind = RecordedEvent::Kind::kRead;
  event.timeMs = Elapsed();
  event.timeoutMs = timeoutMs;
  event.result = m_inner.ReadReport(handle, report, timeoutMs);
  event.waitedMs = static_cast<uint32_t>(Elapsed() - event.timeMs);
  if (event.result == ReadResult::kReport) event.report.assign(report, report + kReportSize);
  Append(event);
  return event.result;
}

bool RecordingTransport::WriteReport(HidHandle handle, const uint8_t* report, size_t length) {
  RecordedEvent event;
  event.kind = RecordedEvent::Kind::kWrite;
  event.timeMs = Elapsed();
  event.report.assign(report, report + length);
  event.written = m_inner.WriteReport(handle, report, length);
  Append(event);
  return event.written;
}

// The lock covers the writer alone, so a read waiting on one thread does not hold up a write on
// another.
void RecordingTransport::Append(const RecordedEvent& event) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_writer.Append(event);
}

}  // namespace halvex
