#include <atomic>

#include "cli/console/interrupts.h"
#include "platform/windows_header.h"

namespace halvex {

namespace {

HANDLE g_arrived = nullptr;  // auto-reset: set when something waits to be taken
std::atomic<int> g_presses{0};
std::atomic<bool> g_endRequested{false};

// Windows calls this on a thread of its own.
BOOL WINAPI OnConsoleControl(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      ++g_presses;
      SetEvent(g_arrived);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      g_endRequested.store(true);
      SetEvent(g_arrived);
      // Windows ends the process as soon as this returns, and otherwise after a grace of a
      // few seconds: waiting lets the main thread stop the update and end the program with
      // its result.
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

struct Interrupts::Source {};

Interrupts::Interrupts() : m_source(std::make_unique<Source>()) {
  g_presses.store(0);
  g_endRequested.store(false);
  g_arrived = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

Interrupts::~Interrupts() {
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  CloseHandle(g_arrived);
  g_arrived = nullptr;
}

Interrupts::Taken Interrupts::Take() {
  Taken taken;
  taken.presses = g_presses.exchange(0);
  taken.endRequested = g_endRequested.exchange(false);
  return taken;
}

// Device changes reach only windows on Windows: the search looks again on its own instead.
Interrupts::Wake Interrupts::Wait(uint32_t timeoutMs, int) {
  return WaitForSingleObject(g_arrived, timeoutMs) == WAIT_OBJECT_0 ? Wake::kInterrupted
                                                                    : Wake::kTimedOut;
}

std::thread Interrupts::StartThread(std::function<void()> work) {
  return std::thread(std::move(work));
}

}  // namespace halvex
