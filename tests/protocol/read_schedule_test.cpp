#include "protocol/read_schedule.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "hid/hid_transport.h"

namespace halvex {
namespace {

// Answers that become readable at fixed times and wait in a queue until read, as the
// operating system keeps input reports.
class QueuedAnswers {
 public:
  QueuedAnswers(Clock& clock, std::vector<uint64_t> arrivals)
      : m_clock(clock), m_arrivals(arrivals.begin(), arrivals.end()) {}

  ReadResult Read(uint32_t timeoutMs) {
    const uint64_t deadline = m_clock.NowMs() + timeoutMs;
    if (m_arrivals.empty() || m_arrivals.front() > deadline) {
      m_clock.SleepUntil(deadline);
      return ReadResult::kTimedOut;
    }
    m_clock.SleepUntil(m_arrivals.front());
    m_arrivals.pop_front();
    return ReadResult::kReport;
  }

 private:
  Clock& m_clock;
  std::deque<uint64_t> m_arrivals;
};

struct Reading {
  std::vector<ReadResult> results;
  std::vector<uint64_t> returnedAtMs;  // when each read returned
  uint64_t endMs = 0;                  // after the pause that ends the exchange
};

constexpr uint32_t kTimeoutMs = 200;
constexpr uint32_t kPauseMs = 5;
constexpr uint32_t kResendPauseMs = 10;

// A frame leaves at 0, then `reads` reads behind a 5 ms pause each, then the 10 ms pause
// before the frame would be sent again.
Reading ReadExchange(ReadPace pace, const std::vector<uint64_t>& arrivals, size_t reads) {
  VirtualClock clock;
  QueuedAnswers answers(clock, arrivals);
  ReadSchedule schedule(clock, pace);
  Reading reading;
  for (size_t i = 0; i < reads; ++i) {
    reading.results.push_back(schedule.Read(
        kPauseMs, kTimeoutMs, [&](uint32_t timeoutMs) { return answers.Read(timeoutMs); }));
    reading.returnedAtMs.push_back(clock.NowMs());
  }
  schedule.Pause(kResendPauseMs);
  reading.endMs = clock.NowMs();
  return reading;
}

constexpr ReadResult A = ReadResult::kReport;
constexpr ReadResult T = ReadResult::kTimedOut;

TEST(ReadScheduleTest, FastReadsReturnWhatPacedReadsReturnAndNoLater) {
  const struct {
    std::string name;
    std::vector<uint64_t> arrivals;
    std::vector<ReadResult> results;  // of the reads, in either pace
    std::vector<uint64_t> pacedAtMs;
    std::vector<uint64_t> fastAtMs;
    uint64_t endMs;  // the frame would be sent again here, in either pace
  } cases[] = {
      {"answer there before the pause", {0}, {A}, {5}, {0}, 15},
      {"answer during the pause", {3}, {A}, {5}, {3}, 15},
      {"answer after the pause", {50}, {A}, {50}, {50}, 60},
      {"answer at the deadline", {205}, {A}, {205}, {205}, 215},
      {"answer just past the deadline, taken by the next read",
       {206},
       {T, A},
       {205, 210},
       {205, 206},
       220},
      {"silence", {}, {T, T}, {205, 410}, {205, 410}, 420},
      // The deadline of the second read is the paced one, 210, not 205 counted from the first
      // read's early return.
      {"stale answer, then the answer near the end of the second window",
       {0, 208},
       {A, A},
       {5, 208},
       {0, 208},
       218},
      {"two stale answers, then the answer near the end of the third window",
       {0, 0, 213},
       {A, A, A},
       {5, 10, 213},
       {0, 0, 213},
       223},
      {"stale answer, then the answer just past the second window",
       {0, 211},
       {A, T, A},
       {5, 210, 215},
       {0, 210, 211},
       225},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Reading paced = ReadExchange(ReadPace::kPaced, c.arrivals, c.results.size());
    const Reading fast = ReadExchange(ReadPace::kFast, c.arrivals, c.results.size());
    EXPECT_EQ(paced.results, c.results);
    EXPECT_EQ(fast.results, c.results);
    EXPECT_EQ(paced.returnedAtMs, c.pacedAtMs);
    EXPECT_EQ(fast.returnedAtMs, c.fastAtMs);
    EXPECT_EQ(paced.endMs, c.endMs);
    EXPECT_EQ(fast.endMs, c.endMs);
  }
}

// Reads behind pauses of 16, 0 and 5 ms, each answered at once: when each starts and the
// time-out it is given.
TEST(ReadScheduleTest, PacedReadsSleepThePauseFastReadsWaitItInTheirTimeOut) {
  using Reads = std::vector<std::pair<uint64_t, uint32_t>>;
  const struct {
    ReadPace pace;
    Reads reads;
  } cases[] = {
      {ReadPace::kPaced, {{16, 200}, {16, 200}, {21, 200}}},
      // The paced schedule stands 16, then 16, then 21 ms ahead of the fast reads.
      {ReadPace::kFast, {{0, 216}, {0, 216}, {0, 221}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ReadPaceName(c.pace));
    VirtualClock clock;
    ReadSchedule schedule(clock, c.pace);
    Reads reads;
    const auto read = [&](uint32_t timeoutMs) {
      reads.emplace_back(clock.NowMs(), timeoutMs);
      return ReadResult::kReport;
    };
    for (const uint32_t pauseMs : {16u, 0u, 5u}) schedule.Read(pauseMs, kTimeoutMs, read);
    EXPECT_EQ(reads, c.reads);
  }
}

}  // namespace
}  // namespace halvex
