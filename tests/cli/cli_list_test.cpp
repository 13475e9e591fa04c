#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "controller/virtual_scenarios.h"
#include "hid/controller_id.h"
#include "tests/cli/socket_controller.h"
#include "tests/cli/tool_process.h"
#include "tests/support/update_rig.h"

namespace halvex::testing {
namespace {

std::string ControllerUsbId() {
  char text[16];
  std::snprintf(text, sizeof text, "%04x:%04x", CONTROLLER_VID, kControllerPid);
  return text;
}

TEST(CliList, ShowsTheVirtualControllerWithItsType) {
  const ProcessResult run = RunTool({"list", "--device", "virtual"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(
      run.out.find("virtual:controller  " + ControllerUsbId() + "  device type 0x201e, supported"),
      std::string::npos)
      << run.out;
}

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
  const std::string expected = R"({"controllers":[{"deviceType":)" + GetParam().deviceType +
                               R"(,"path":"virtual:controller","productId":)" +
                               std::to_string(kControllerPid) + R"(,"supported":)" +
                               (GetParam().supported ? "true" : "false") + R"(,"usbId":")" +
                               ControllerUsbId() + R"(","vendorId":)" +
                               std::to_string(CONTROLLER_VID) + R"(}],"unopenable":[]})";
  EXPECT_EQ(objects[0], expected);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, CliListJson,
                         ::testing::Values(ListCase{"normal", "8222", true},
                                           ListCase{"late-probe", "8222", true},
                                           ListCase{"wrong-type", "8240", false},
                                           ListCase{"silent", "null", false}),
                         [](const ::testing::TestParamInfo<ListCase>& info) {
                           std::string name = info.param.scenario;
                           std::erase(name, '-');
                           return name;
                         });

TEST(CliList, FindsAControllerPlayedOverASocket) {
  TempDir dir;
  const std::string socketPath = dir.Path("c.sock");
  SocketController controller(socketPath, std::make_shared<VirtualController>());
  const ProcessResult run = RunTool({"list", "--device", "socket:" + socketPath});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("socket:" + socketPath + "  " + ControllerUsbId() +
                         "  device type 0x201e, supported"),
            std::string::npos)
      << run.out;
}

TEST(CliList, WithNobodyAtTheSocketFindsNoController) {
  TempDir dir;
  const ProcessResult run = RunTool({"list", "--device", "socket:" + dir.Path("c.sock")});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.out.find("No controller in update mode is present."), std::string::npos) << run.out;
}

}  // namespace
}  // namespace halvex::testing
