#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hid/hid_transport.h"
#include "hid/report_recording.h"
#include "platform/clock.h"

namespace halvex {

// Where a replay stopped following its recording.
struct ReplayDivergence {
  enum class Kind {
    kOtherReport,       // the program wrote another report than the recording holds
    kWriteForRead,      // the program wrote where the recording holds a read
    kReadForWrite,      // the program read where the recording holds a report written
    kRecordingEnded,    // the program went on after the end of the recording
    kProgramEnded,      // the program ended before the recording does
    kRecordingDamaged,  // a line of the recording could not be read; `detail` tells which
  };
  Kind kind = Kind::kOtherReport;
  uint64_t exchange = 0;          // 1-based count of the reports written, the differing one too
  std::vector<uint8_t> sent;      // the report the program wrote (kOtherReport, kWriteForRead)
  std::vector<uint8_t> recorded;  // the report the recording holds (kOtherReport, kReadForWrite)
  std::string detail;             // kRecordingDamaged: what is wrong with the file
};

// A controller that answers as a recording says: a HidTransport that lists the interfaces the
// recording listed, each named as a replay of the file ("replay of FILE", then "replay of
// FILE (2)", ...) rather than by the owner's device path, which names nothing here, and checks
// every report written against the next one recorded; each read
// gets the recorded answer (or time-out) after the recorded delay, on `clock`. On the first
// difference it stops following: from then on every write fails and every read fails at once,
// as with a controller pulled out, and Divergence() tells where.
class ReplayTransport final : public HidTransport {
 public:
  explicit ReplayTransport(Clock& clock) : m_clock(clock) {}

  // False for a file that is not a recording this program reads: the replay has then
  // diverged at once, and the divergence tells what is wrong with the file.
  bool Load(const std::string& path);
  const RecordingHeader& Header() const { return m_reader.Header(); }

  // The first difference, also a recording with reports left over once the program is done.
  std::optional<ReplayDivergence> Divergence();

  bool Enumerate(std::vector<HidInterfaceInfo>& interfaces) override;
  HidHandle Open(const std::string& path, HidAccess access) override;
  void Close(HidHandle handle) override;
  bool GetAttributes(HidHandle handle, uint16_t& vendorId, uint16_t& productId) override;
  ReadResult ReadReport(HidHandle handle, uint8_t (&report)[kReportSize],
                        uint32_t timeoutMs) override;
  bool WriteReport(HidHandle handle, const uint8_t* report, size_t length) override;
  DeviceNotifyHandle RegisterDeviceNotification(DeviceChangeSink& sink) override;
  void UnregisterDeviceNotification(DeviceNotifyHandle) override {}

 private:
  // The event after the listings, which it applies on its way; null at the end of the file
  // or when the file is damaged (then the divergence is set).
  const RecordedEvent* PeekReportEvent();
  void ApplyListings();
  bool Peek();
  void Diverge(ReplayDivergence divergence);

  Clock& m_clock;
  std::mutex m_mutex;
  RecordingReader m_reader;
  std::optional<RecordedEvent> m_next;  // read ahead, not yet replayed
  bool m_ended = false;                 // nothing more in the file
  std::vector<HidInterfaceInfo> m_present;
  std::string m_name;                               // "replay of FILE"
  std::map<std::string, std::string> m_names;       // the recorded path -> the name listed
  std::map<std::string, HidInterfaceInfo> m_known;  // every interface ever listed, by name
  std::map<HidHandle, std::string> m_handles;
  HidHandle m_nextHandle = 1;
  uint64_t m_writes = 0;
  std::optional<ReplayDivergence> m_divergence;
};

}  // namespace halvex
