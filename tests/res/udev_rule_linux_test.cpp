#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "hid/controller_id.h"

namespace halvex {
namespace {

TEST(UdevRuleTest, GrantsTheSeatUserTheControllerOfThisBuild) {
  const std::string path = HALVEX_UDEV_RULE_FILE;
  // Rules sorting after 73-seat-late.rules set the tag too late to have any effect.
  EXPECT_EQ(path.substr(path.rfind('/') + 1), "70-halvex-update.rules");
  std::ifstream file(path);
  ASSERT_TRUE(file) << path;
  std::stringstream text;
  text << file.rdbuf();

  char vendor[5];
  std::snprintf(vendor, sizeof vendor, "%04x", static_cast<unsigned>(CONTROLLER_VID));
  const std::string rule = std::string("KERNEL==\"hidraw*\", ATTRS{idVendor}==\"") + vendor +
                           "\", ATTRS{idProduct}==\"3208\", TAG+=\"uaccess\"\n";
  EXPECT_NE(text.str().find(rule), std::string::npos) << text.str();
  EXPECT_EQ(text.str().find('@'), std::string::npos) << text.str();
}

}  // namespace
}  // namespace halvex
