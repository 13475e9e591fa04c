#pragma once

#include <atomic>
#include <cstdint>

namespace halvex {

// Every pause of the update and every wait of the virtual controller goes through a Clock,
// so that tests can run whole updates, silent controllers and retry storms in virtual time.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t NowMs() = 0;
  virtual void Sleep(uint32_t ms) = 0;
  void SleepUntil(uint64_t deadlineMs);
};

// The process's real clock (monotonic).
Clock& SystemClock();

// Time that moves only when somebody sleeps on it. Safe to share between threads.
class VirtualClock final : public Clock {
 public:
  uint64_t NowMs() override { return m_now.load(); }
  void Sleep(uint32_t ms) override { m_now.fetch_add(ms); }

 private:
  std::atomic<uint64_t> m_now{0};
};

}  // namespace halvex
