/*
 * Turns the two stop signals into input for a poll loop.
 */
#include "tools/uhid_controller/stop_signal.h"

#include <signal.h>
#include <sys/signalfd.h>

namespace halvex {

int StopSignalFd() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // Blocking is needed because an unblocked signal would take its default action and end the
  // process instead of waiting for the descriptor.
  if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) return -1;
  return signalfd(-1, &signals, SFD_CLOEXEC);
}

}  // namespace halvex
