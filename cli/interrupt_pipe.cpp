/*
 * Turns SIGINT into bytes in a pipe and offers a guard that keeps the signal away from new
 * threads.
 */
#include "cli/interrupt_pipe.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>

namespace halvex {

namespace {

volatile sig_atomic_t g_interruptWriteFd = -1;

void OnInterrupt(int) {
  // write may change errno, which the interrupted code may be about to read.
  const int savedErrno = errno;
  const char byte = 'i';
  // A full pipe already says that Ctrl-C was pressed; the byte may be lost.
  [[maybe_unused]] const ssize_t written = write(g_interruptWriteFd, &byte, 1);
  errno = savedErrno;
}

}  // namespace

InterruptPipe::InterruptPipe() {
  int fds[2] = {-1, -1};
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  m_readFd = fds[0];
  // Set before the handler is installed, so that the handler finds a valid descriptor.
  g_interruptWriteFd = fds[1];
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &m_previous);
}

InterruptPipe::~InterruptPipe() {
  if (m_readFd < 0) return;
  // The earlier action comes back first; otherwise a SIGINT after the close would write to a dead
  // descriptor.
  sigaction(SIGINT, &m_previous, nullptr);
  close(g_interruptWriteFd);
  g_interruptWriteFd = -1;
  close(m_readFd);
}

int InterruptPipe::Take() {
  int presses = 0;
  char bytes[16];
  ssize_t got;
  while ((got = read(m_readFd, bytes, sizeof bytes)) > 0) presses += static_cast<int>(got);
  return presses;
}

SigintBlockedForNewThreads::SigintBlockedForNewThreads() {
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  // A new thread inherits its creator's mask, so threads started before the destructor runs have
  // SIGINT blocked.
  pthread_sigmask(SIG_BLOCK, &blocked, &m_previous);
}

SigintBlockedForNewThreads::~SigintBlockedForNewThreads() {
  pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

}  // namespace halvex
