#pragma once

#include <csignal>

namespace halvex {

// Ctrl-C as bytes in a pipe: the signal handler only writes a byte, and the main thread reads
// them when it is ready to decide what an interrupt means. One at a time; while it lives,
// SIGINT no longer ends the process.
class InterruptPipe {
 public:
  InterruptPipe();
  ~InterruptPipe();
  InterruptPipe(const InterruptPipe&) = delete;
  InterruptPipe& operator=(const InterruptPipe&) = delete;

  // Readable while Ctrl-C presses wait to be taken.
  int Fd() const { return m_readFd; }
  // How many Ctrl-C presses came since the last call; never waits.
  int Take();

 private:
  int m_readFd = -1;
  struct sigaction m_previous {};
};

// Keeps SIGINT away from the threads started while it lives, so that the handler always runs
// on the main thread and never interrupts the worker's waits.
class SigintBlockedForNewThreads {
 public:
  SigintBlockedForNewThreads();
  ~SigintBlockedForNewThreads();
  SigintBlockedForNewThreads(const SigintBlockedForNewThreads&) = delete;
  SigintBlockedForNewThreads& operator=(const SigintBlockedForNewThreads&) = delete;

 private:
  sigset_t m_previous{};
};

}  // namespace halvex
