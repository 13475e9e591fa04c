#pragma once

#include <cstdint>
#include <optional>

namespace halvex {

// How one report read ended.
enum class ReadResult {
  kReport,      // a report arrived within the time-out
  kTimedOut,    // none came in time
  kNotOpen,     // the channel has no read handle
  kWaitFailed,  // the wait itself failed (the device went, the system refused the read, ...)
};

// The system's wait code for a read result (0, 258, 128, 0xFFFFFFFF), as the update log's
// read-status line and the recordings of updates write it.
constexpr uint32_t WaitCode(ReadResult result) {
  switch (result) {
    case ReadResult::kReport:
      return 0;
    case ReadResult::kTimedOut:
      return 258;
    case ReadResult::kNotOpen:
      return 128;
    case ReadResult::kWaitFailed:
      break;
  }
  return 0xFFFFFFFF;
}

// The read result that a wait code stands for; nothing for a code no read ends with.
constexpr std::optional<ReadResult> ReadResultFromWaitCode(uint32_t code) {
  for (ReadResult result : {ReadResult::kReport, ReadResult::kTimedOut, ReadResult::kNotOpen,
                            ReadResult::kWaitFailed}) {
    if (WaitCode(result) == code) return result;
  }
  return std::nullopt;
}

}  // namespace halvex
