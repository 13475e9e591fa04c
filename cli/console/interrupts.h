#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace halvex {

// Ctrl-C, and the system's requests to end the program (SIGTERM and SIGHUP; the console being
// closed, the user logging off, the system shutting down), kept until the main thread is ready
// to decide what they mean. While an Interrupts lives, none of them ends the process: an update
// stopped in the middle of an exchange would leave neither a complete log nor a result. One at
// a time.
class Interrupts {
 public:
  Interrupts();
  ~Interrupts();
  Interrupts(const Interrupts&) = delete;
  Interrupts& operator=(const Interrupts&) = delete;

  struct Taken {
    int presses = 0;            // Ctrl-C (and Ctrl-Break)
    bool endRequested = false;  // the system asks the program to end
    bool Any() const { return presses > 0 || endRequested; }
  };
  // What came since the last call; never waits.
  Taken Take();

  enum class Wake { kTimedOut, kInterrupted, kDeviceChange };
  // Waits up to timeoutMs for something to take or, where the system tells of device changes
  // through a descriptor (changeFd, -1 for none), for a change.
  Wake Wait(uint32_t timeoutMs, int changeFd = -1);

  // Starts `work` on a thread that interrupts never reach, so that they are always answered on
  // this one and never cut the worker's waits short.
  static std::thread StartThread(std::function<void()> work);

 private:
  struct Source;  // the system's side
  std::unique_ptr<Source> m_source;
};

}  // namespace halvex
