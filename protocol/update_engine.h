#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "hid/chid.h"
#include "image/firmware_header.h"
#include "platform/clock.h"
#include "protocol/read_schedule.h"
#include "protocol/run_state.h"
#include "protocol/update_view.h"

namespace halvex {

// How an update ended.
enum class UpdateExit {
  kCompleted,
  kTypeMismatch,    // the image is for another product; nothing reached the controller
  kNoFlashInfo,     // no answer to the flash-info request, or the head's fileContent is 0
  kInvalidLayout,   // empty or wrapped update area, or an erase unit of 0 bytes; nothing erased
  kWriteFailed,     // a chunk was not acknowledged, or the image ended inside the update area
  kVerifyNoAnswer,  // a block checksum request went unanswered
  kVerifyMismatch,  // a block of the controller's flash differs from the image
  kStopped,         // RequestStop: ended after the exchange that was running
};

struct UpdateOutcome {
  UpdateExit exit = UpdateExit::kCompleted;
  uint32_t block = 0;        // the block of a verification exit
  bool eraseFailed = false;  // an erase went unanswered; the transfer was still attempted
  uint32_t eraseFailedOffset = 0;
  uint32_t eraseUnitSize = 0;       // from the flash layout; 0 before it is known
  bool headBlocksVerified = false;  // blocks 0 and 1 were compared (the save-head was answered)
  // How far the update got, for telling the user what the controller now holds.
  bool eraseStarted = false;
  uint32_t bytesWritten = 0;  // acknowledged bytes of the update area
  uint32_t total = 0;         // the update area's length; 0 before the flash layout is known

  bool operator==(const UpdateOutcome&) const = default;
};

// The update protocol: command frames, exchanges, the transfer of the image and the whole
// update sequence. Runs on one thread at a time against the channel of `hid`.
class CUpdateEngine {
 public:
  CUpdateEngine(CHid& hid, RunState& state, Clock& clock, UpdateView& view);
  CUpdateEngine(const CUpdateEngine&) = delete;
  CUpdateEngine& operator=(const CUpdateEngine&) = delete;

  static constexpr uint32_t kChunkSize = 46;
  static constexpr uint32_t kBlockSize = 4096;
  static constexpr uint32_t kFirstVerifiedBlock = 2;
  static constexpr uint32_t kMaxChunkAttempts = 5;
  static constexpr uint32_t kMaxChunkReads = 20;
  // An erase unit that draws no answer in this many reads (about 10 s at the channel's
  // 200 ms read time-out) counts as not erased, so that a silent controller cannot hold the
  // worker for ever.
  static constexpr uint32_t kMaxEraseReads = 50;

  // Frames and exchanges.
  bool SendCrcFrame(const uint8_t* payload, uint32_t length, uint32_t offset, uint32_t size,
                    uint16_t cmd, uint16_t cmd_params);
  bool SendPlainFrame(const uint8_t* payload, uint32_t length, uint32_t offset, uint32_t size,
                      uint16_t cmd, uint16_t cmd_params);
  bool Transact(uint8_t code, const uint8_t* payload, uint32_t length, uint32_t offset,
                uint32_t size, uint8_t* destination, uint32_t wanted, uint32_t pauseMs);
  bool EraseFlash(uint32_t offset, uint32_t size);
  bool EndUpdate();

  // Image data.
  bool SendDataFrame(const uint8_t* payload, uint32_t length, uint32_t offset, uint32_t size,
                     uint16_t cmd, uint16_t cmd_params);
  int TransferChunk(const uint8_t* chunk, uint32_t offset, uint32_t length, uint32_t total);

  // The whole update: state.g_fileImage is open, m_header holds its head, the log is open.
  UpdateOutcome RunUpdate();

  // Ends a running update after its current exchange. Safe from any thread.
  void RequestStop() { m_stopRequested.store(true); }

  // How reads wait for answers; paced unless set before the update starts.
  void SetReadPace(ReadPace pace) { m_pace = pace; }

  kv_firmware_header m_header;

 private:
  bool StopRequested() const { return m_stopRequested.load(); }
  // The schedule of the reads that answer the frame just written.
  ReadSchedule ScheduleReads() { return ReadSchedule(m_clock, m_pace); }
  // One read of `schedule`, `pauseMs` after the previous step as the paced engine counts.
  ReadResult ReadAnswer(ReadSchedule& schedule, uint32_t pauseMs);
  bool VerifyBlock(uint32_t block, uint32_t pauseMs, UpdateOutcome& outcome);
  size_t ReadImage(uint64_t fileOffset, uint8_t* buffer, size_t length);
  void Log(const std::u16string& text);

  CHid& m_hid;
  RunState& m_state;
  Clock& m_clock;
  UpdateView& m_view;
  std::atomic<bool> m_stopRequested{false};
  ReadPace m_pace = ReadPace::kPaced;
  uint32_t m_updateStart = 0;   // from the controller's flash information
  bool m_frameWritten = false;  // whether the frame of the last Transact left the host
};

}  // namespace halvex
