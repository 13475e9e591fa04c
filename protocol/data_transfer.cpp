#include "protocol/command_frame.h"
#include "protocol/log_lines.h"
#include "protocol/update_engine.h"

namespace halvex {

namespace {

constexpr uint32_t kChunkAnswerPauseMs = 5;
constexpr uint32_t kResendPauseMs = 10;

}  // namespace

bool CUpdateEngine::SendDataFrame(const uint8_t* payload, uint32_t length, uint32_t offset,
                                  uint32_t size, uint16_t cmd, uint16_t cmd_params) {
  const BuiltFrame frame =
      BuildFrame(FrameKind::kCrc, payload, length, offset, size, cmd, cmd_params);
  // Logged before sending, so the log also shows frames that could not be written.
  Log(loglines::FrameDump(frame.bytes.data()));
  return m_hid.WriteReport(frame.bytes.data(), 0, kFrameSize);
}

int CUpdateEngine::TransferChunk(const uint8_t* chunk, uint32_t offset, uint32_t length,
                                 uint32_t total) {
  // The read count is not reset when a frame is sent again: the first written frame may read
  // up to 20 times, every later one once, so a chunk costs at most 24 reads.
  uint16_t attempts = 0;
  uint16_t reads = 0;
  const uint8_t* answer = m_state.g_ResponseBuf.data();
  for (;;) {
    const bool written = SendDataFrame(chunk, length, offset, total, CMD_WRITE_DATA, 0);
    ReadSchedule schedule = ScheduleReads();
    Log(loglines::SendResult(written ? 1 : 0));
    if (written) {
      do {
        const ReadResult result = ReadAnswer(schedule, kChunkAnswerPauseMs);
        Log(loglines::ReadStatus(result));
        Log(loglines::AnswerDump(answer));
        if (result == ReadResult::kReport && answer[0] == 0x00 && answer[1] == FRAME_MARKER) {
          if (IsAnswerTo(result, answer, CMD_WRITE_DATA)) return 1;
          Log(loglines::AnswerMismatch(LoadLe16(answer + 2), LoadLe16(answer + 4)));
        }
        ++reads;
      } while (reads < kMaxChunkReads);
    }
    ++attempts;
    schedule.Pause(kResendPauseMs);
    if (attempts >= kMaxChunkAttempts) return 0;
    m_view.OnResend(offset, attempts + 1u);
  }
}

}  // namespace halvex
