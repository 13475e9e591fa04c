/*
 * Tests the two text inputs of the usbredir controller: its command line, which adds the socket
 * paths to the options of the uhid controller, and the lines of its control channel. Both parsers
 * return an empty optional for input they refuse.
 */
#include <gtest/gtest.h>

#include "tools/usbredir_controller/control_channel.h"
#include "tools/usbredir_controller/usbredir_controller_options.h"

namespace halvex {
namespace {

// The words of both option sets are mixed on purpose: the socket paths land in the outer options
// and the rest in the nested controller options, whatever their order.
TEST(UsbredirControllerOptionsTest, TakesTheSocketsBesideTheUhidControllersOptions) {
  std::string error;
  const auto options = ParseUsbredirControllerOptions(
      {"--socket", "/tmp/u.sock", "--scenario", "lost-acks", "--control", "/tmp/c.sock", "--vid",
       "0x45e", "--flash-out", "/tmp/f.bin"},
      0x1209, error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->socket, "/tmp/u.sock");
  EXPECT_EQ(options->control, "/tmp/c.sock");
  EXPECT_EQ(options->controller.scenario, "lost-acks");
  EXPECT_EQ(options->controller.vendorId, 0x045E);
  EXPECT_EQ(options->controller.flashOut, "/tmp/f.bin");
}

TEST(UsbredirControllerOptionsTest, RefusesWhatItCannotPlay) {
  // The first two lists lack --socket, which is required even when the other options are valid.
  // The others have a value missing, an unknown scenario or an unknown option.
  const std::vector<std::vector<std::string>> refused = {
      {},
      {"--scenario", "normal"},
      {"--socket"},
      {"--socket", "/tmp/u.sock", "--control"},
      {"--socket", "/tmp/u.sock", "--scenario", "no-such-scenario"},
      {"--socket", "/tmp/u.sock", "--uhid"},
  };
  for (const auto& words : refused) {
    std::string error;
    EXPECT_FALSE(ParseUsbredirControllerOptions(words, 0x1209, error))
        << ::testing::PrintToString(words);
    EXPECT_FALSE(error.empty()) << ::testing::PrintToString(words);
  }
  std::string error;
  // Help is accepted without --socket, so a user can ask for it before knowing what is required.
  const auto help = ParseUsbredirControllerOptions({"--help"}, 0x1209, error);
  ASSERT_TRUE(help) << error;
  EXPECT_TRUE(help->controller.help);
}

TEST(ControlLineTest, KnowsPlugOfAKnownScenarioAndUnplug) {
  struct Case {
    std::string line;
    bool understood;
    bool plug;
    std::string scenario;
  };
  // A line must match in full: extra words are refused after both commands, and plug needs a known
  // scenario, so a trailing space with no name is refused too. An accepted unplug carries an empty
  // scenario.
  const std::vector<Case> cases = {
      {"plug normal", true, true, "normal"},
      {"plug unplug-transfer", true, true, "unplug-transfer"},
      {"unplug", true, false, ""},
      {"plug", false, false, ""},
      {"plug ", false, false, ""},
      {"plug no-such-scenario", false, false, ""},
      {"plug normal extra", false, false, ""},
      {"unplug now", false, false, ""},
      {"", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<ControlCommand> command = ParseControlLine(c.line);
    ASSERT_EQ(command.has_value(), c.understood);
    // A refused line has no command to look into, and the assertion above has already checked that
    // the refusal was expected.
    if (!command) continue;
    EXPECT_EQ(command->plug, c.plug);
    EXPECT_EQ(command->scenario, c.scenario);
  }
}

}  // namespace
}  // namespace halvex
