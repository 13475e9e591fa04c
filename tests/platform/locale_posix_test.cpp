/*
 * Checks how the user interface language is chosen from environment variables, with results given
 * as Windows language identifiers such as 1033 for US English. Each variable is set for one scope,
 * and the nested scopes build up the order of precedence step by step.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/locale.h"
#include "tests/support/scoped_environment.h"

namespace halvex {
namespace {

using testing::ScopedEnvironmentVariable;

// The messages locale as the C library resolves it: the first non-empty of LC_ALL,
// LC_MESSAGES and LANG.
TEST(SystemUiLanguage, FirstNonEmptyOfLcAllLcMessagesLangDecides) {
  // The override wins over the locale variables, so it has to be out of the way before they can be
  // tested.
  const ScopedEnvironmentVariable forced("HALVEX_UI_LANGUAGE", std::nullopt);
  const ScopedEnvironmentVariable all("LC_ALL", std::nullopt);
  const ScopedEnvironmentVariable messages("LC_MESSAGES", std::nullopt);
  const ScopedEnvironmentVariable lang("LANG", std::nullopt);
  EXPECT_EQ(GetUserDefaultUILanguage(), 1033);
  {
    const ScopedEnvironmentVariable chinese("LANG", "zh_CN.UTF-8");
    EXPECT_EQ(GetUserDefaultUILanguage(), 2052);
    const ScopedEnvironmentVariable taiwan("LC_MESSAGES", "zh_TW.UTF-8");
    EXPECT_EQ(GetUserDefaultUILanguage(), 1028);
    {
      // An empty LC_ALL counts as unset, so LC_MESSAGES still decides and the answer stays 1028.
      const ScopedEnvironmentVariable empty("LC_ALL", "");
      EXPECT_EQ(GetUserDefaultUILanguage(), 1028);
    }
    const ScopedEnvironmentVariable british("LC_ALL", "en_GB.UTF-8");
    EXPECT_EQ(GetUserDefaultUILanguage(), 2057);
  }
}

TEST(SystemUiLanguage, TheOverrideWinsOverTheLocaleVariables) {
  const ScopedEnvironmentVariable all("LC_ALL", "zh_CN.UTF-8");
  const ScopedEnvironmentVariable forced("HALVEX_UI_LANGUAGE", "1033");
  // This function looks past the override and reports the locale's 2052; only the other one obeys
  // it.
  EXPECT_EQ(SystemUiLanguage(), 2052);
  EXPECT_EQ(GetUserDefaultUILanguage(), 1033);
}

}  // namespace
}  // namespace halvex
