/*
 * Plays a recorded exchange of reports back to the program in place of a device. Load opens the
 * file; after that each read or write takes the next recorded event from m_next, a one-event
 * read-ahead, while listings on the way are applied to m_present. The first mismatch is kept in
 * m_divergence and makes later calls fail. The public methods lock m_mutex where they touch this
 * state, and the private helpers expect it to be held already, as it cannot be locked twice.
 */
#include "controller/replay_transport.h"

#include <algorithm>
#include <cstring>

namespace halvex {

bool ReplayTransport::Load(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_name = "replay of " + path;
  std::string error;
  if (m_reader.Open(path, error)) return true;
  // Keeps Peek from asking a reader that never opened.
  m_ended = true;
  Diverge({ReplayDivergence::Kind::kRecordingDamaged, 0, {}, {}, error});
  return false;
}

// Call it once the program is done: a read or write still waiting in the recording is itself made
// a divergence, which ends the replay. Leftover listings do not count.
std::optional<ReplayDivergence> ReplayTransport::Divergence() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_divergence && PeekReportEvent() != nullptr) {
    ReplayDivergence divergence;
    divergence.kind = ReplayDivergence::Kind::kProgramEnded;
    divergence.exchange = m_writes;
    if (m_next->kind == RecordedEvent::Kind::kWrite) divergence.recorded = m_next->report;
    Diverge(divergence);
  }
  return m_divergence;
}

bool ReplayTransport::Enumerate(std::vector<HidInterfaceInfo>& interfaces) {
  std::lock_guard<std::mutex> lock(m_mutex);
  ApplyListings();
  // After a divergence the listing succeeds but is empty, like that of a device that has gone.
  interfaces = m_divergence ? std::vector<HidInterfaceInfo>{} : m_present;
  return true;
}

HidHandle ReplayTransport::Open(const std::string& path, HidAccess) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The path is the name given by ApplyListings, not the recorded one, and must be in the latest
  // listing.
  const bool present = std::any_of(m_present.begin(), m_present.end(),
                                   [&](const HidInterfaceInfo& info) { return info.path == path; });
  if (!present || m_divergence) return kInvalidHidHandle;
  const HidHandle handle = m_nextHandle++;
  m_handles[handle] = path;
  return handle;
}

void ReplayTransport::Close(HidHandle handle) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_handles.erase(handle);
}

bool ReplayTransport::GetAttributes(HidHandle handle, uint16_t& vendorId, uint16_t& productId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto open = m_handles.find(handle);
  if (open == m_handles.end()) return false;
  // Looked up in m_known, not m_present, so an open handle still answers after its interface has
  // left the listing. The entry exists, because Open accepts only listed names.
  const HidInterfaceInfo& info = m_known.at(open->second);
  vendorId = info.vendorId;
  productId = info.productId;
  return true;
}

ReadResult ReplayTransport::ReadReport(HidHandle, uint8_t (&report)[kReportSize],
                                       uint32_t timeoutMs) {
  RecordedEvent read;
  {
    // The lock ends before the sleep below, so other threads are not held up by the recorded
    // delay.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_divergence) return ReadResult::kWaitFailed;
    const RecordedEvent* next = PeekReportEvent();
    if (next == nullptr) {
      if (!m_divergence) Diverge({ReplayDivergence::Kind::kRecordingEnded, m_writes, {}, {}, {}});
      return ReadResult::kWaitFailed;
    }
    if (next->kind == RecordedEvent::Kind::kWrite) {
      // The recorded write has not been made yet, hence the + 1: after 3 writes the replay reports
      // exchange 4.
      Diverge({ReplayDivergence::Kind::kReadForWrite, m_writes + 1, {}, next->report, {}});
      return ReadResult::kWaitFailed;
    }
    // Takes the event out of the read-ahead; next points into it and must not be used from here
    // on.
    read = std::move(*m_next);
    m_next.reset();
  }
  // The recorded delay, within the wait the program allows now.
  m_clock.Sleep(std::min(read.waitedMs, timeoutMs));
  // On a time-out or an error the caller's buffer is left as it was.
  if (read.result == ReadResult::kReport) std::memcpy(report, read.report.data(), kReportSize);
  return read.result;
}

bool ReplayTransport::WriteReport(HidHandle, const uint8_t* report, size_t length) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_divergence) return false;
  // Counted before the comparison, so a differing report is included in the exchange number.
  ++m_writes;
  const std::vector<uint8_t> sent(report, report + length);
  const RecordedEvent* next = PeekReportEvent();
  if (next == nullptr) {
    // A damaged line also yields no event, but has set its own divergence already.
    if (!m_divergence) Diverge({ReplayDivergence::Kind::kRecordingEnded, m_writes, sent, {}, {}});
    return false;
  }
  if (next->kind == RecordedEvent::Kind::kRead) {
    Diverge({ReplayDivergence::Kind::kWriteForRead, m_writes, sent, {}, {}});
    return false;
  }
  if (next->report != sent) {
    Diverge({ReplayDivergence::Kind::kOtherReport, m_writes, sent, next->report, {}});
    return false;
  }
  // Copied first, since the reset destroys the event that next points to.
  const bool written = next->written;
  m_next.reset();
  return written;
}

DeviceNotifyHandle ReplayTransport::RegisterDeviceNotification(DeviceChangeSink&) {
  // The recording's listings come as the program lists; nothing is ever announced.
  static int registration;
  // The address only serves as a handle that is not null.
  return &registration;
}

const RecordedEvent* ReplayTransport::PeekReportEvent() {
  ApplyListings();
  return m_next ? &*m_next : nullptr;
}

void ReplayTransport::ApplyListings() {
  while (Peek() && m_next->kind == RecordedEvent::Kind::kList) {
    // Each listing replaces the one before, so of several in a row the last one stands.
    m_present = m_next->interfaces;
    for (HidInterfaceInfo& info : m_present) {
      // A path keeps the name it first got. The second new path makes the map's size 2 and gets "
      // (2)"; names are not removed, so no number is used twice.
      auto [named, added] = m_names.try_emplace(info.path, m_name);
      if (added && m_names.size() > 1) named->second += " (" + std::to_string(m_names.size()) + ")";
      info.path = named->second;
      m_known[info.path] = info;
    }
    m_next.reset();
  }
}

bool ReplayTransport::Peek() {
  if (m_next) return true;
  if (m_ended) return false;
  std::string error;
  // Next gives nothing both at the end and for a damaged line; only the error text tells them
  // apart.
  m_next = m_reader.Next(error);
  if (m_next) return true;
  m_ended = true;
  if (!error.empty()) {
    Diverge({ReplayDivergence::Kind::kRecordingDamaged, m_writes, {}, {}, error});
  }
  return false;
}

void ReplayTransport::Diverge(ReplayDivergence divergence) {
  // The first difference wins, as later ones may only follow from it.
  if (!m_divergence) m_divergence = std::move(divergence);
}

}  // namespace halvex
