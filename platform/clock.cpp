/*
 * Turns a deadline into a relative sleep; a past one returns immediately.
 */
#include "platform/clock.h"

namespace halvex {

void Clock::SleepUntil(uint64_t deadlineMs) {
  const uint64_t now = NowMs();
  if (deadlineMs > now) Sleep(static_cast<uint32_t>(deadlineMs - now));
}

}  // namespace halvex
