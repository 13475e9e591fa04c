#pragma once

#include <cstdint>

#include "hid/read_result.h"
#include "platform/clock.h"

namespace halvex {

// How the reads of an exchange wait for the controller's answer.
enum class ReadPace {
  // A fixed pause before every read, then a read that waits up to the channel's time-out.
  kPaced,
  // Each read starts at once and waits until the deadline the paced read would have had, so
  // it returns the same answer, or the same time-out, only sooner.
  kFast,
};

// "paced" or "fast", as the command line and its JSON name them.
inline const char* ReadPaceName(ReadPace pace) {
  return pace == ReadPace::kFast ? "fast" : "paced";
}

// The reads that follow one frame, and the pause before that frame is sent again, timed as
// the paced engine times them. The operating system queues every input report as it arrives,
// so a pause before a read is invisible to the controller: in fast pace it is folded into the
// read's time-out instead of slept. A read that returns early leaves the fast engine ahead of
// the paced one; the next read's deadline is still counted from where the paced read would
// have ended, so that an answer near the end of a window lands in the same read in either
// pace.
// One schedule per written frame: the frame itself is not delayed.
class ReadSchedule {
 public:
  ReadSchedule(Clock& clock, ReadPace pace) : m_clock(clock), m_pace(pace) {}

  // One read that the paced engine starts `pauseMs` after the previous step and lets wait
  // `timeoutMs`. `read` is called with the time-out to pass to the channel.
  template <typename ReadWithin>
  ReadResult Read(uint32_t pauseMs, uint32_t timeoutMs, ReadWithin read) {
    const ReadResult result = read(Open(pauseMs, timeoutMs));
    Close();
    return result;
  }

  // A pause that the controller can see, before the frame is sent again: it ends where it
  // ends in the paced schedule, so the resent frame leaves as late after the first one as it
  // does in paced pace.
  void Pause(uint32_t ms);

 private:
  uint32_t Open(uint32_t pauseMs, uint32_t timeoutMs);
  void Close();

  Clock& m_clock;
  ReadPace m_pace;
  // How much later than now the paced engine would stand at this step: what fast reads saved
  // by returning before their paced reads would have started. Always 0 in paced pace.
  uint32_t m_lagMs = 0;
  uint64_t m_pacedStartMs = 0;  // when the paced read under way started
};

}  // namespace halvex
