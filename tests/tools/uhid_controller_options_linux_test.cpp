/*
 * Tests the command line of the uhid controller. Parse turns a word list into options or into an
 * empty optional with an error text, and the usage text is searched for scenario names.
 */
#include <gtest/gtest.h>

#include "tools/uhid_controller/uhid_controller_options.h"

namespace halvex {
namespace {

// Fixes the default vendor id at 0x1209, so a test sees another vendor only when its words contain
// --vid.
std::optional<UhidControllerOptions> Parse(const std::vector<std::string>& words,
                                           std::string& error) {
  return ParseUhidControllerOptions(words, 0x1209, error);
}

TEST(UhidControllerOptionsTest, DefaultsToAHealthyControllerOfTheBuildsVendor) {
  std::string error;
  const auto options = Parse({}, error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->scenario, "normal");
  EXPECT_EQ(options->vendorId, 0x1209);
  EXPECT_TRUE(options->flashOut.empty());
  EXPECT_FALSE(options->help);
}

TEST(UhidControllerOptionsTest, TakesScenarioVendorAndFlashFile) {
  std::string error;
  const auto options =
      Parse({"--scenario", "lost-acks", "--vid", "0x45e", "--flash-out", "/tmp/f.bin"}, error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->scenario, "lost-acks");
  // The id is read as hexadecimal with its 0x prefix and may have fewer than four digits: 0x45e is
  // 0x045E.
  EXPECT_EQ(options->vendorId, 0x045E);
  EXPECT_EQ(options->flashOut, "/tmp/f.bin");
}

TEST(UhidControllerOptionsTest, RefusesWhatItCannotPlay) {
  // Covers an unknown scenario, a vendor id one above the 16-bit maximum 0xFFFF, one that is no
  // number, an option without its value, an unknown option and a bare word. Every list has at
  // least one word, which the failure messages rely on when they print words[0].
  const std::vector<std::vector<std::string>> refused = {
      {"--scenario", "no-such-scenario"},
      {"--vid", "0x10000"},
      {"--vid", "pad"},
      {"--flash-out"},
      {"--device", "virtual"},
      {"normal"},
  };
  for (const auto& words : refused) {
    std::string error;
    EXPECT_FALSE(Parse(words, error)) << words[0];
    EXPECT_FALSE(error.empty()) << words[0];
  }
}

TEST(UhidControllerOptionsTest, UsageNamesEveryScenario) {
  const std::string usage = UhidControllerUsage();
  for (const char* name : {"normal", "lost-acks", "unplug-transfer", "crc-mismatch-head"}) {
    // The two leading spaces and the colon tie the match to a scenario's own entry, so a name that
    // merely occurs within another word does not count.
    EXPECT_NE(usage.find(std::string("  ") + name + ": "), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace halvex
