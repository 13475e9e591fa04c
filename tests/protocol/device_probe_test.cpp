/*
 * Checks that the probe asks for the device type ten times and enables the update button on each
 * valid answer naming a supported type. A rig built for one type finds the device, queues faults
 * if wanted and runs the probe; the view's recorded button calls, the controller's request count
 * and the virtual clock then show what happened.
 */
#include "protocol/device_probe.h"

#include <gtest/gtest.h>

#include "protocol/command_frame.h"
#include "tests/support/update_rig.h"

namespace halvex {
namespace {

using testing::UpdateRig;

struct ProbeRig {
  // The button starts disabled, so that a later enabled state can only come from the probe.
  explicit ProbeRig(uint16_t type) : rig(Settings(type)) {
    rig.view.buttonEnabled = false;
    EXPECT_TRUE(rig.hid.CheckDevice());
  }
  // Static because it runs in the constructor's initializer list, before the rig exists.
  static VirtualControllerSettings Settings(uint16_t type) {
    VirtualControllerSettings settings;
    settings.deviceType = type;
    return settings;
  }
  void Probe() { CDeviceProbe(rig.hid, rig.state, rig.view).ProbeDeviceType(); }

  UpdateRig rig;
};

TEST(DeviceProbeTest, EnablesTheButtonOnlyForTheFourSupportedTypes) {
  const struct {
    uint16_t type;
    // The supported range is 0x201E to 0x2021; the first and last rows lie just outside it.
    bool enables;
  } cases[] = {{0x201D, false}, {0x201E, true}, {0x201F, true},
               {0x2020, true},  {0x2021, true}, {0x2022, false}};
  for (const auto& c : cases) {
    ProbeRig probe(c.type);
    probe.Probe();
    EXPECT_EQ(probe.rig.view.buttonEnabled, c.enables) << std::hex << c.type;
    // Every attempt is made, and each accepted answer enables the button again.
    EXPECT_EQ(probe.rig.controller->CountReceived(CMD_QUERY_TYPE), 10u);
    EXPECT_EQ(probe.rig.view.buttonCalls.size(), c.enables ? 10u : 0u);
  }
}

TEST(DeviceProbeTest, ControllerThatAnswersOnlyTheTenthRequestStillEnablesTheButton) {
  ProbeRig probe(0x201E);
  // Requests 1 to 9 go unanswered, which leaves exactly one accepted answer and one button call.
  probe.rig.controller->AddFault({VirtualFault::Kind::kSilent, CMD_QUERY_TYPE, 1, 9, 0});
  probe.Probe();
  EXPECT_TRUE(probe.rig.view.buttonEnabled);
  EXPECT_EQ(probe.rig.view.buttonCalls.size(), 1u);
}

TEST(DeviceProbeTest, SilentControllerCostsTenTimeOutsAndLeavesTheButtonAlone) {
  ProbeRig probe(0x201E);
  // Command 0 matches any command here, and count 0 never runs out.
  probe.rig.controller->AddFault({VirtualFault::Kind::kSilent, 0, 1, 0, 0});
  const uint64_t start = probe.rig.clock.NowMs();
  probe.Probe();
  // Ten time-outs of 200 ms make 2000 ms, so no pause may be added between attempts.
  EXPECT_EQ(probe.rig.clock.NowMs() - start, 10u * 200u);
  EXPECT_TRUE(probe.rig.view.buttonCalls.empty());
}

TEST(DeviceProbeTest, AnswersWithWrongLeadBytesAreFailedAttempts) {
  const VirtualFault faults[] = {
      {VirtualFault::Kind::kWrongLead, CMD_QUERY_TYPE, 1, 0, 0x06},
      {VirtualFault::Kind::kWrongCmdField, CMD_QUERY_TYPE, 1, 0, 0x0001},
      {VirtualFault::Kind::kWrongCommand, CMD_QUERY_TYPE, 1, 0, CMD_FLASH_INFO},
  };
  for (const VirtualFault& fault : faults) {
    // A supported type, so that only the damaged lead bytes can keep the button disabled.
    ProbeRig probe(0x201E);
    probe.rig.controller->AddFault(fault);
    probe.Probe();
    EXPECT_TRUE(probe.rig.view.buttonCalls.empty()) << int(fault.kind);
  }
}

TEST(DeviceProbeTest, DoesNothingWhileAnUpdateRuns) {
  ProbeRig probe(0x201E);
  // The rig has already found the device, so this flag alone holds the probe back.
  probe.rig.state.g_bUpdating = 1;
  probe.Probe();
  EXPECT_TRUE(probe.rig.controller->Received().empty());
  EXPECT_EQ(probe.rig.hid.m_hWriteHandle, kInvalidHidHandle) << "the channel is not even opened";
}

TEST(DeviceProbeTest, QueryCopiesAtMostFortySixAnswerBytes) {
  ProbeRig probe(0x2020);
  // The query is called directly here, so the test opens the channel itself.
  ASSERT_TRUE(probe.rig.hid.OpenDevice());
  uint8_t destination[64];
  // The fill value exposes any write past the limit: 64 bytes are asked for, indexes 0 to 45 may
  // be written, and 46 must keep 0xAA.
  std::fill(std::begin(destination), std::end(destination), 0xAA);
  CDeviceProbe query(probe.rig.hid, probe.rig.state, probe.rig.view);
  ASSERT_TRUE(query.QueryDeviceType(destination, 64));
  EXPECT_EQ(LoadLe16(destination), 0x2020);
  EXPECT_EQ(destination[46], 0xAA);
}

}  // namespace
}  // namespace halvex
