#include "protocol/read_schedule.h"

namespace halvex {

uint32_t ReadSchedule::Open(uint32_t pauseMs, uint32_t timeoutMs) {
  uint32_t untilStartMs = m_lagMs + pauseMs;
  if (m_pace == ReadPace::kPaced && untilStartMs != 0) {
    m_clock.Sleep(untilStartMs);
    untilStartMs = 0;
  }
  m_pacedStartMs = m_clock.NowMs() + untilStartMs;
  return untilStartMs + timeoutMs;
}

void ReadSchedule::Close() {
  // A paced read that finds its answer waiting returns at its start; one that waits for it
  // returns when it comes, as the fast read does; a time-out ends both at the same deadline.
  const uint64_t now = m_clock.NowMs();
  m_lagMs = m_pacedStartMs > now ? static_cast<uint32_t>(m_pacedStartMs - now) : 0;
}

void ReadSchedule::Pause(uint32_t ms) {
  m_clock.Sleep(m_lagMs + ms);
  m_lagMs = 0;
}

}  // namespace halvex
