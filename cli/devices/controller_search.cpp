/*
 * Looks for a controller once and, if there is time, goes on until it appears, the time runs out
 * or an interrupt comes. SearchController makes the first attempt and sorts out named devices that
 * waiting cannot help; WaitForController holds the loop, which knows the device only through its
 * callbacks.
 */
#include "cli/devices/controller_search.h"

#include <algorithm>

#include "platform/clock.h"

namespace halvex {

namespace {

// Some buses tell nobody of arrivals (a socket, Windows without a window), and a udev monitor
// may be missing: look again this often whatever the events say.
constexpr uint64_t kRecheckIntervalMs = 500;

}  // namespace

SearchResult SearchController(CHid& hid, DeviceBus& bus, uint32_t waitSeconds,
                              Interrupts& interrupts, const std::function<void()>& onWaiting,
                              std::optional<DeviceFault>& fault) {
  hid.m_hNotifyWnd = &bus.ChangeSink();
  if (hid.CheckDevice()) return SearchResult::kFound;
  // Asked only after CheckDevice has failed, since a bus may explain the fault from that very
  // attempt.
  fault = bus.NamedDeviceFault();
  if (fault && (waitSeconds == 0 || !fault->MayAppear())) return SearchResult::kBadDevice;
  // A fault that may pass is dropped before the wait, so a later kNotFound comes with no fault.
  fault.reset();
  if (waitSeconds == 0) return SearchResult::kNotFound;

  onWaiting();
  return WaitForController([&] { return hid.CheckDevice(); }, waitSeconds, interrupts,
                           bus.ChangeFd(), [&] { bus.ServiceChanges(); });
}

SearchResult WaitForController(const std::function<bool()>& found, uint32_t waitSeconds,
                               Interrupts& interrupts, int changeFd,
                               const std::function<void()>& serviceChanges) {
  // Widened before multiplying: in 32 bits the product would wrap from 4294968 seconds on.
  const uint64_t deadlineMs = SystemClock().NowMs() + uint64_t{waitSeconds} * 1000;
  for (;;) {
    const uint64_t now = SystemClock().NowMs();
    if (now >= deadlineMs) return SearchResult::kNotFound;
    // With 1200 ms left and no events, the waits are 500, 500 and 200 ms, and `found` is called
    // after each, the last time at the deadline.
    const auto waitMs = static_cast<uint32_t>(std::min(deadlineMs - now, kRecheckIntervalMs));
    switch (interrupts.Wait(waitMs, changeFd)) {
      case Interrupts::Wake::kInterrupted:
        return SearchResult::kInterrupted;
      case Interrupts::Wake::kDeviceChange:
        serviceChanges();
        break;
      case Interrupts::Wake::kTimedOut:
        break;
    }
    if (found()) return SearchResult::kFound;
  }
}

}  // namespace halvex
