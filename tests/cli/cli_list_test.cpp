/*
 * Checks the tool's list command, which asks each controller named with --device for its type and
 * prints one text line per controller or one JSON object for all. Simulated controllers stand for
 * those that answer, answer late, answer with another type or stay silent, and a path in an empty
 * scratch folder stands for a device that is not there. The exit code tells whether the arguments
 * could be used, not whether a controller is supported: a silent one still gives 0, a path with
 * nothing behind it gives 1.
 */
#include <gtest/gtest.h>

#include <string>

#include "hid/controller_id.h"
#include "tests/cli/tool_process.h"
#include "tests/support/update_rig.h"

namespace halvex::testing {
namespace {

TEST(CliList, ShowsTheVirtualControllerWithItsType) {
  const ProcessResult run = RunTool({"list", "--device", "virtual"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(
      run.out.find("virtual:controller  " + ControllerUsbId() + "  device type 0x201e, supported"),
      std::string::npos)
      << run.out;
}

// The type is kept as JSON text, not as a number, because a controller that does not answer has
// null there.
struct ListCase {
  const char* scenario;
  std::string deviceType;
  bool supported;

  friend void PrintTo(const ListCase& list, std::ostream* os) { *os << list.scenario; }
};

class CliListJson : public ::testing::TestWithParam<ListCase> {};

// A controller that answers an unsupported type, or none, is still listed: it is present.
TEST_P(CliListJson, GivesTypeAndSupport) {
  const ProcessResult run =
      RunTool({"list", "--json", "--device", std::string("virtual:") + GetParam().scenario});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> objects = CanonicalJsonLines(run.out);
  ASSERT_EQ(objects.size(), 1u) << run.out;
  // The whole object is compared, so an added, missing or renamed key fails the test. The type
  // goes in without quotes, which lets 8222 and null both fit.
  const std::string expected =
      R"({"controllers":[{"deviceType":)" + GetParam().deviceType +
      R"(,"path":"virtual:controller","productId":)" + std::to_string(kControllerPid) +
      R"(,"supported":)" + (GetParam().supported ? "true" : "false") + R"(,"usbId":")" +
      ControllerUsbId() + R"(","vendorId":)" + std::to_string(CONTROLLER_VID) +
      R"(}],"problems":[],"unopenable":[]})";
  EXPECT_EQ(objects[0], expected);
}

// The types are decimal in JSON: 8222 is 0x201e and 8240 is 0x2030. A late answer must count like
// a prompt one, not like silence.
INSTANTIATE_TEST_SUITE_P(Scenarios, CliListJson,
                         ::testing::Values(ListCase{"normal", "8222", true},
                                           ListCase{"late-probe", "8222", true},
                                           ListCase{"wrong-type", "8240", false},
                                           ListCase{"silent", "null", false}),
                         [](const ::testing::TestParamInfo<ListCase>& info) {
                           std::string name = info.param.scenario;
                           // GoogleTest does not allow a hyphen in a test name, so "late-probe"
                           // becomes "lateprobe".
                           std::erase(name, '-');
                           return name;
                         });

// A --device that names no device is the user's mistake, told with the reason and exit 1, not
// an absent controller (exit 2).
TEST(CliList, RefusesADevicePathWithNothingThere) {
  TempDir dir;
  // The scratch folder is new and empty, so nothing can exist at this path whatever devices the
  // machine has.
  const std::string missing = dir.Path("hidraw9");
  const ProcessResult text = RunTool({"list", "--device", missing});
  EXPECT_EQ(text.exitCode, 1);
  EXPECT_NE(text.err.find("--device " + missing + " is not a device: nothing exists at that path"),
            std::string::npos)
      << text.err;
  // Listing updates nothing, so no update failed.
  EXPECT_EQ(text.err.find("Firmware update failure"), std::string::npos) << text.err;
  // The title is translated, so its absence has to be checked in Chinese as well.
  EXPECT_EQ(RunTool({"list", "--device", missing}, kChinese).err.find("固件升级失败"),
            std::string::npos);

  const ProcessResult json = RunTool({"list", "--device", missing, "--json"});
  EXPECT_EQ(json.exitCode, 1);
  const std::vector<std::string> objects = CanonicalJsonLines(json.out);
  ASSERT_EQ(objects.size(), 1u) << json.out;
  EXPECT_NE(objects[0].find(R"({"controllers":[],"problems":[{"exitCode":1,)"), std::string::npos)
      << objects[0];
  EXPECT_NE(objects[0].find(R"("outcome":"bad-device")"), std::string::npos) << objects[0];
  EXPECT_NE(objects[0].find(R"("title":"")"), std::string::npos) << objects[0];
}

// Every --device is listed, in order; one that names no device is told beside the others.
TEST(CliList, ListsEveryDeviceNamed) {
  TempDir dir;
  const std::string missing = dir.Path("hidraw9");
  const ProcessResult run = RunTool({"list", "--device", "virtual", "--device",
                                     "virtual:wrong-type", "--device", "virtual:silent"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string usbId = ControllerUsbId();
  // Several simulated controllers are numbered from 1 in the order of their options. Exact
  // equality also checks that order and that nothing else is printed.
  EXPECT_EQ(run.out, "virtual:controller-1  " + usbId + "  device type 0x201e, supported\n" +
                         "virtual:controller-2  " + usbId +
                         "  device type 0x2030, not supported\n" + "virtual:controller-3  " +
                         usbId + "  no answer to the type query\n");

  const ProcessResult mixed =
      RunTool({"list", "--device", "virtual", "--device", missing, "--json"});
  // One unusable path decides the exit code, yet the controller beside it is still reported.
  EXPECT_EQ(mixed.exitCode, 1);
  const std::vector<std::string> objects = CanonicalJsonLines(mixed.out);
  ASSERT_EQ(objects.size(), 1u) << mixed.out;
  // The closing quote matters: only one simulated controller is named here, so it carries no
  // number.
  EXPECT_NE(objects[0].find(R"("path":"virtual:controller")"), std::string::npos) << objects[0];
  EXPECT_NE(objects[0].find(R"("outcome":"bad-device")"), std::string::npos) << objects[0];
}

}  // namespace
}  // namespace halvex::testing
