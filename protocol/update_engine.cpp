#include "protocol/update_engine.h"

#include <algorithm>
#include <cstring>

#include "protocol/command_frame.h"

namespace halvex {

CUpdateEngine::CUpdateEngine(CHid& hid, RunState& state, Clock& clock, UpdateView& view)
    : m_hid(hid), m_state(state), m_clock(clock), m_view(view) {}

namespace {

bool SendFrame(CHid& hid, FrameKind kind, const uint8_t* payload, uint32_t length, uint32_t offset,
               uint32_t size, uint16_t cmd, uint16_t cmd_params) {
  const BuiltFrame frame = BuildFrame(kind, payload, length, offset, size, cmd, cmd_params);
  // Only the head and the payload are handed over; the rest of the report is whatever earlier
  // full reports left behind.
  return hid.WriteFullReport(frame.bytes.data(),
                             static_cast<uint8_t>(frame.payloadCopied + kFrameHeadSize));
}

}  // namespace

bool CUpdateEngine::SendCrcFrame(const uint8_t* payload, uint32_t length, uint32_t offset,
                                 uint32_t size, uint16_t cmd, uint16_t cmd_params) {
  return SendFrame(m_hid, FrameKind::kCrc, payload, length, offset, size, cmd, cmd_params);
}

bool CUpdateEngine::SendPlainFrame(const uint8_t* payload, uint32_t length, uint32_t offset,
                                   uint32_t size, uint16_t cmd, uint16_t cmd_params) {
  return SendFrame(m_hid, FrameKind::kPlain, payload, length, offset, size, cmd, cmd_params);
}

ReadResult CUpdateEngine::ReadAnswer(ReadSchedule& schedule, uint32_t pauseMs) {
  return schedule.Read(pauseMs, m_hid.m_dwReadTimeout, [this](uint32_t timeoutMs) {
    return m_hid.ReadReport(m_state.g_ResponseBuf.data(), kFrameSize, timeoutMs);
  });
}

bool CUpdateEngine::Transact(uint8_t code, const uint8_t* payload, uint32_t length, uint32_t offset,
                             uint32_t size, uint8_t* destination, uint32_t wanted,
                             uint32_t pauseMs) {
  // A frame that could not be written simply draws no answer.
  m_frameWritten = SendPlainFrame(payload, length, offset, size, code, 0);
  ReadSchedule schedule = ScheduleReads();
  if (!IsAnswerTo(ReadAnswer(schedule, pauseMs), m_state.g_ResponseBuf.data(), code)) {
    return false;
  }
  if (destination != nullptr) {
    std::memcpy(destination, m_state.g_ResponseBuf.data() + kAnswerPayloadOffset,
                std::min<uint32_t>(wanted, kMaxPayload));
  }
  return true;
}

bool CUpdateEngine::EraseFlash(uint32_t offset, uint32_t size) {
  if (!SendCrcFrame(nullptr, 0, offset, size, CMD_ERASE, 0)) return false;
  // Time-outs and answers to other commands (late answers of earlier exchanges) are passed
  // over while the controller erases.
  ReadSchedule schedule = ScheduleReads();
  for (uint32_t reads = 0; reads < kMaxEraseReads; ++reads) {
    if (IsAnswerTo(ReadAnswer(schedule, 0), m_state.g_ResponseBuf.data(), CMD_ERASE)) return true;
  }
  return false;
}

bool CUpdateEngine::EndUpdate() {
  // The controller sees this pause before the end of the update, so both paces sleep it.
  m_clock.Sleep(2000);
  SendPlainFrame(nullptr, 0, 0, 0, CMD_END_UPDATE, 0);
  ReadSchedule schedule = ScheduleReads();
  return IsAnswerTo(ReadAnswer(schedule, 0), m_state.g_ResponseBuf.data(), CMD_END_UPDATE);
}

void CUpdateEngine::Log(const std::u16string& text) {
  // A log that cannot be written (disk full) must not cost the controller its update.
  m_state.g_fileLog.WriteLog(text);
}

}  // namespace halvex
