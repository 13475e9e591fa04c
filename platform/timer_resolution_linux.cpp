#include <sys/prctl.h>

#include "platform/timer_resolution.h"

namespace halvex {

// Linux lets a sleep overrun by the thread's timer slack (50 µs by default) so that wake-ups
// can be merged; with a 5 ms pause per chunk that alone is one percent of an update. The
// slack is a property of the calling thread, which is the one that runs the update.

ScopedTimerResolution::ScopedTimerResolution() {
  const int previous = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  if (previous > 1 && prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0) == 0) {
    m_previousSlackNs = static_cast<unsigned long>(previous);
    m_raised = true;
  }
}

ScopedTimerResolution::~ScopedTimerResolution() {
  if (m_raised) prctl(PR_SET_TIMERSLACK, m_previousSlackNs, 0, 0, 0);
}

}  // namespace halvex
