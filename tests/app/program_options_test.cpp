/*
 * Feeds argument lists to ParseProgramOptions and compares the filled ProgramOptions, or the error
 * text, with what the list must give. The two table tests make a new options object and error
 * string for each row, so no row can pass on what an earlier one left behind. The usage text is
 * searched only for the pieces that name an option, which leaves its other wording free to change.
 */
#include "app/program_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvex {
namespace {

TEST(ProgramOptions, PaceIsPacedUnlessFastIsAsked) {
  const struct {
    std::vector<std::string> arguments;
    ReadPace pace;
    bool virtualController;
    std::string scenario;
  } cases[] = {
      {{}, ReadPace::kPaced, false, "normal"},
      {{"--fast"}, ReadPace::kFast, false, "normal"},
      {{"--fast", "--virtual=lost-ack"}, ReadPace::kFast, true, "lost-ack"},
      {{"--virtual-unplugged", "--fast"}, ReadPace::kFast, true, "normal"},
      {{"--virtual"}, ReadPace::kPaced, true, "normal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    ProgramOptions options;
    std::string error;
    // A refused list ends the test here, because the comparisons below mean something only after a
    // successful parse.
    ASSERT_TRUE(ParseProgramOptions(c.arguments, options, error)) << error;
    EXPECT_EQ(options.pace, c.pace);
    EXPECT_EQ(options.virtualController, c.virtualController);
    EXPECT_EQ(options.scenario, c.scenario);
  }
}

TEST(ProgramOptions, RefusesWhatItDoesNotKnow) {
  // A value on --fast, or no path for --record, makes the whole argument unknown. A known option
  // given first does not rescue the list: --fast before --virtual=haunted still fails.
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"--faster"}, "unknown option --faster"},
      {{"--fast=yes"}, "unknown option --fast=yes"},
      {{"--fast", "--virtual=haunted"}, "unknown scenario \"haunted\""},
      {{"--record="}, "unknown option --record="},
      {{"--record"}, "unknown option --record"},
  };
  for (const auto& c : cases) {
    ProgramOptions options;
    std::string error;
    EXPECT_FALSE(ParseProgramOptions(c.arguments, options, error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(ProgramOptions, RecordNamesTheFileOfTheRecording) {
  ProgramOptions options;
  std::string error;
  EXPECT_TRUE(options.recordPath.empty());
  // The space in the path shows that the name is taken whole, up to the end of the argument.
  ASSERT_TRUE(ParseProgramOptions({"--virtual", "--record=/tmp/update one.jsonl"}, options, error))
      << error;
  EXPECT_EQ(options.recordPath, "/tmp/update one.jsonl");
  EXPECT_NE(ProgramUsage({}).find("  --record=FILE "), std::string::npos);
}

TEST(ProgramOptions, UsageTellsTheFastPace) {
  const std::string usage = ProgramUsage({});
  EXPECT_NE(usage.find("[--fast]"), std::string::npos) << usage;
  EXPECT_NE(usage.find("  --fast "), std::string::npos) << usage;
}

}  // namespace
}  // namespace halvex
