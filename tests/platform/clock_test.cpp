/*
 * Checks that the virtual clock adds up sleeps and that a wake-up time already past leaves it
 * unchanged.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace halvex {
namespace {

TEST(VirtualClockTest, SleepMovesTimeAndSleepUntilNeverGoesBack) {
  VirtualClock clock;
  clock.Sleep(200);
  clock.SleepUntil(150);
  EXPECT_EQ(clock.NowMs(), 200u);
  clock.SleepUntil(2200);
  EXPECT_EQ(clock.NowMs(), 2200u);
}

}  // namespace
}  // namespace halvex
