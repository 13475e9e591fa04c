/*
 * Turns SIGINT, SIGTERM and SIGHUP into bytes in a non-blocking pipe, so that the handler itself
 * decides nothing. The constructor opens the pipe and then installs the handler; Wait polls the
 * read end without consuming anything, and Take drains and counts the bytes. Threads begun through
 * StartThread have these signals blocked, which leaves them to the thread that waits here.
 */
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "cli/console/interrupts.h"

namespace halvex {

namespace {

// SIGHUP comes when the terminal goes away, SIGTERM from kill and from service managers.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr char kPress = 'i';
constexpr char kEnd = 'e';

volatile sig_atomic_t g_writeFd = -1;

void OnSignal(int signalNumber) {
  // The handler may run between a failed call and the code that reads its errno, so errno is put
  // back.
  const int savedErrno = errno;
  const char byte = signalNumber == SIGINT ? kPress : kEnd;
  // A full pipe already holds interrupts to take; the byte may be lost.
  [[maybe_unused]] const ssize_t written = write(g_writeFd, &byte, 1);
  errno = savedErrno;
}

sigset_t SignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signalNumber : kSignals) sigaddset(&set, signalNumber);
  return set;
}

}  // namespace

// The signal handler only writes a byte into a pipe; the main thread reads them.
struct Interrupts::Source {
  int readFd = -1;
  struct sigaction previous[std::size(kSignals)]{};
};

Interrupts::Interrupts() : m_source(std::make_unique<Source>()) {
  int fds[2] = {-1, -1};
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  m_source->readFd = fds[0];
  // Set before the handler is installed, so that OnSignal finds an open pipe from the first signal
  // on.
  g_writeFd = fds[1];
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], &action, &m_source->previous[i]);
  }
}

Interrupts::~Interrupts() {
  if (m_source->readFd < 0) return;
  // The old handlers return before the pipe closes, or a late signal would write to a closed
  // descriptor.
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], &m_source->previous[i], nullptr);
  }
  close(g_writeFd);
  g_writeFd = -1;
  close(m_source->readFd);
}

Interrupts::Taken Interrupts::Take() {
  Taken taken;
  char bytes[16];
  ssize_t got;
  // An empty pipe ends the loop, as read then fails instead of waiting. The bytes i, i, e give
  // presses 2 and endRequested true.
  while ((got = read(m_source->readFd, bytes, sizeof bytes)) > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      if (bytes[i] == kPress) ++taken.presses;
      if (bytes[i] == kEnd) taken.endRequested = true;
    }
  }
  return taken;
}

Interrupts::Wake Interrupts::Wait(uint32_t timeoutMs, int changeFd) {
  pollfd waiting[2] = {{m_source->readFd, POLLIN, 0}, {changeFd, POLLIN, 0}};
  const int ready = poll(waiting, changeFd < 0 ? 1 : 2, static_cast<int>(timeoutMs));
  if (ready > 0 && (waiting[0].revents & POLLIN) != 0) return Wake::kInterrupted;
  if (ready > 0 && (waiting[1].revents & POLLIN) != 0) return Wake::kDeviceChange;
  // A signal that cuts poll short also ends here; its byte stays in the pipe, so the next Wait
  // returns at once.
  return Wake::kTimedOut;
}

std::thread Interrupts::StartThread(std::function<void()> work) {
  const sigset_t blocked = SignalSet();
  sigset_t previous;
  // A new thread inherits its creator's mask, so the signals are blocked before it exists and
  // unblocked here afterwards.
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  std::thread thread(std::move(work));
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return thread;
}

}  // namespace halvex
