#include "platform/timer_resolution.h"

// clang-format off
#include <windows.h>
#include <timeapi.h>
// clang-format on

namespace halvex {

namespace {
constexpr UINT kPeriodMs = 1;
}  // namespace

ScopedTimerResolution::ScopedTimerResolution()
    : m_raised(timeBeginPeriod(kPeriodMs) == TIMERR_NOERROR) {}

ScopedTimerResolution::~ScopedTimerResolution() {
  // Every raise is paired with its own end; one that was refused is not.
  if (m_raised) timeEndPeriod(kPeriodMs);
}

}  // namespace halvex
