#include "cli/views/failure.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/scoped_environment.h"

namespace halvex {
namespace {

TEST(LogIncompleteSentence, CountsTheTextsLost) {
  const testing::ScopedUiLanguage english("en_US.UTF-8");
  const struct {
    uint32_t lost;
    std::string sentence;
  } cases[] = {
      {1,
       "1 text could not be written to the update log at 1.txt (the disk may be full), so it "
       "is incomplete."},
      {2,
       "2 texts could not be written to the update log at 1.txt (the disk may be full), so it "
       "is incomplete."},
  };
  for (const auto& c : cases) EXPECT_EQ(LogIncompleteSentence(c.lost, "1.txt"), c.sentence);
}

}  // namespace
}  // namespace halvex
