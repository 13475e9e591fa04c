#include "cli/controller_search.h"

#include <poll.h>

#include <algorithm>

#include "platform/clock.h"

namespace halvex {

namespace {

// Some buses tell nobody of arrivals (a socket), and a udev monitor may be missing: look
// again this often whatever the events say.
constexpr uint64_t kRecheckIntervalMs = 500;

}  // namespace

SearchResult SearchController(CHid& hid, DeviceBus& bus, uint32_t waitSeconds,
                              InterruptPipe& interrupts, const std::function<void()>& onWaiting) {
  hid.m_hNotifyWnd = &bus.ChangeSink();
  if (hid.CheckDevice()) return SearchResult::kFound;
  if (waitSeconds == 0) return SearchResult::kNotFound;

  onWaiting();
  const uint64_t deadlineMs = SystemClock().NowMs() + uint64_t{waitSeconds} * 1000;
  for (;;) {
    const uint64_t now = SystemClock().NowMs();
    if (now >= deadlineMs) return SearchResult::kNotFound;
    pollfd waiting[2] = {{interrupts.Fd(), POLLIN, 0}, {bus.ChangeFd(), POLLIN, 0}};
    const int ready =
        poll(waiting, 2, static_cast<int>(std::min(deadlineMs - now, kRecheckIntervalMs)));
    if (ready > 0 && (waiting[0].revents & POLLIN) != 0) return SearchResult::kInterrupted;
    if (ready > 0 && (waiting[1].revents & POLLIN) != 0) bus.ServiceChanges();
    if (hid.CheckDevice()) return SearchResult::kFound;
  }
}

}  // namespace halvex
