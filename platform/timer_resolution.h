#pragma once

namespace halvex {

// Holds the system timer at 1 ms for the object's life. The update paces its chunks with
// sleeps of a few milliseconds, which Windows' default tick of about 15.6 ms would stretch to
// three times their length. Elsewhere sleeps are already that fine and nothing is done.
class ScopedTimerResolution {
 public:
  ScopedTimerResolution();
  ~ScopedTimerResolution();
  ScopedTimerResolution(const ScopedTimerResolution&) = delete;
  ScopedTimerResolution& operator=(const ScopedTimerResolution&) = delete;

 private:
  bool m_raised = false;
};

}  // namespace halvex
