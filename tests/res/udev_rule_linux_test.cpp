/*
 * Checks the udev rule file as text, with no udev running. RuleText loads it, RuleLine picks out
 * the rule, Pattern extracts one quoted match from it, and Matches applies that glob to names
 * built by KernelName. The tests cover the file's place in the sort order, the match on this
 * build's controller, and the refusal of names that differ in a single id.
 */
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "hid/controller_id.h"

namespace halvex {
namespace {

std::string RuleText() {
  // A file that cannot be opened yields empty text, which the tagging test rejects first.
  std::ifstream file(HALVEX_UDEV_RULE_FILE);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The one line that is not a comment.
std::string RuleLine(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  std::string rule;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    EXPECT_TRUE(rule.empty()) << "a second rule: " << line;
    rule = line;
  }
  return rule;
}

// The pattern of a KEY=="pattern" match in the rule.
std::string Pattern(const std::string& rule, const std::string& key) {
  // The == belongs to the search, so looking for KERNEL does not stop at KERNELS.
  const std::string lead = key + "==\"";
  const size_t at = rule.find(lead);
  if (at == std::string::npos) return {};
  const size_t start = at + lead.size();
  return rule.substr(start, rule.find('"', start) - start);
}

// What the kernel calls a HID device: "%04X:%04X:%04X.%04X" of bus, vendor, product and a
// running number.
std::string KernelName(unsigned bus, unsigned vendor, unsigned product, unsigned number) {
  char name[32];
  std::snprintf(name, sizeof name, "%04X:%04X:%04X.%04X", bus, vendor, product, number);
  return name;
}

bool Matches(const std::string& pattern, const std::string& name) {
  return fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

TEST(UdevRuleTest, SortsBeforeTheRuleThatActsOnTheTag) {
  const std::string path = HALVEX_UDEV_RULE_FILE;
  // Rules sorting after 73-seat-late.rules set the tag too late to have any effect.
  EXPECT_EQ(path.substr(path.rfind('/') + 1), "70-halvex-update.rules");
}

TEST(UdevRuleTest, TagsTheHidrawNodeOfTheControllerOfThisBuild) {
  const std::string text = RuleText();
  ASSERT_FALSE(text.empty()) << HALVEX_UDEV_RULE_FILE;
  EXPECT_EQ(text.find('@'), std::string::npos) << text;
  const std::string rule = RuleLine(text);
  EXPECT_EQ(Pattern(rule, "KERNEL"), "hidraw*");
  EXPECT_EQ(Pattern(rule, "SUBSYSTEMS"), "hid");
  EXPECT_NE(rule.find("TAG+=\"uaccess\""), std::string::npos) << rule;

  const std::string kernels = Pattern(rule, "KERNELS");
  EXPECT_TRUE(Matches(kernels, KernelName(0x0003, CONTROLLER_VID, kControllerPid, 1))) << kernels;
  // A running number with letters, 1A2B, shows that the pattern is not tied to 0001 or to decimal
  // digits.
  EXPECT_TRUE(Matches(kernels, KernelName(0x0003, CONTROLLER_VID, kControllerPid, 0x1A2B)))
      << kernels;
}

TEST(UdevRuleTest, LeavesOtherDevicesAlone) {
  const std::string kernels = Pattern(RuleLine(RuleText()), "KERNELS");
  // Flipping the lowest bit gives a neighbouring id that differs whatever the vendor is: 0x1234
  // would become 0x1235.
  const unsigned otherVendor = CONTROLLER_VID ^ 0x0001;
  EXPECT_FALSE(Matches(kernels, KernelName(0x0003, otherVendor, kControllerPid, 1)));
  EXPECT_FALSE(Matches(kernels, KernelName(0x0003, CONTROLLER_VID, 0x3209, 1)));
  // Only the bus differs here, so the pattern has to pin that field too.
  EXPECT_FALSE(Matches(kernels, KernelName(0x0005, CONTROLLER_VID, kControllerPid, 1)));
}

}  // namespace
}  // namespace halvex
