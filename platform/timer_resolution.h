#pragma once

namespace halvex {

// Makes the sleeps of the calling thread as exact as the system allows, for the object's life.
// The update paces its chunks with sleeps of a few milliseconds: Windows' default tick of about
// 15.6 ms would stretch them to three times their length (the timer is held at 1 ms), and
// Linux's default timer slack adds 50 µs to each (the thread's slack is cut to 1 ns).
class ScopedTimerResolution {
 public:
  ScopedTimerResolution();
  ~ScopedTimerResolution();
  ScopedTimerResolution(const ScopedTimerResolution&) = delete;
  ScopedTimerResolution& operator=(const ScopedTimerResolution&) = delete;

 private:
  bool m_raised = false;
  unsigned long m_previousSlackNs = 0;  // Linux only
};

}  // namespace halvex
