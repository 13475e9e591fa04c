/*
 * Checks that the listed read results convert to their numeric wait codes and back, and that other
 * codes convert to no result.
 */
#include "hid/read_result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace halvex {
namespace {

TEST(ReadResultTest, EachResultHasItsWaitCodeAndTheCodeGivesItBack) {
  const struct {
    ReadResult result;
    uint32_t code;
  } cases[] = {
      {ReadResult::kReport, 0},
      {ReadResult::kTimedOut, 258},
      {ReadResult::kNotOpen, 128},
      {ReadResult::kWaitFailed, 0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(WaitCode(c.result), c.code);
    EXPECT_EQ(ReadResultFromWaitCode(c.code), std::optional<ReadResult>(c.result));
  }
}

TEST(ReadResultTest, ACodeThatNoReadEndsWithStandsForNoResult) {
  // Five of these lie right beside a real code, as 257 and 259 do around 258; the sixth is 258
  // shifted up by one byte.
  for (const uint32_t code : {1u, 127u, 257u, 259u, 0x102u << 8, 0xFFFFFFFEu}) {
    EXPECT_EQ(ReadResultFromWaitCode(code), std::nullopt) << code;
  }
}

}  // namespace
}  // namespace halvex
