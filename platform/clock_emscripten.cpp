#include <emscripten.h>

#include "platform/clock.h"

namespace halvex {
namespace {

// The page has one thread, which also runs the browser's events: a busy sleep would freeze
// them, and with them the WebHID reports that the update waits for. emscripten_sleep
// suspends the program and returns to the browser until the time is up (ASYNCIFY).
class BrowserClock final : public Clock {
 public:
  uint64_t NowMs() override { return static_cast<uint64_t>(emscripten_get_now()); }
  void Sleep(uint32_t ms) override { emscripten_sleep(ms); }
};

}  // namespace

Clock& SystemClock() {
  static BrowserClock clock;
  return clock;
}

}  // namespace halvex
