/*
 * Runs CHid against a virtual bus and a virtual clock, so a test reads the length of a wait from
 * the clock instead of spending it. ChannelTest plugs one controller and covers opening, reading
 * and writing; DiscoveryTest starts with an empty bus and covers the search. CheckDevice stores
 * the path it finds in m_DevicePath, and OpenDevice needs that path, so the search comes first
 * unless a test sets the path by hand.
 */
#include "hid/chid.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "controller/virtual_controller.h"
#include "hid/controller_id.h"
#include "platform/clock.h"

namespace halvex {
namespace {

using Bytes = std::vector<uint8_t>;

class SinkStub : public DeviceChangeSink {
 public:
  void PostDeviceChange(uint32_t) override {}
};

class ChannelTest : public ::testing::Test {
 protected:
  ChannelTest() { bus.Plug(controller); }

  void Open() {
    ASSERT_TRUE(hid.CheckDevice());
    ASSERT_TRUE(hid.OpenDevice());
  }

  // The order of these members matters: bus is built from clock and hid from bus. Destruction runs
  // in reverse, so hid closes its handles while bus still exists.
  VirtualClock clock;
  VirtualHidTransport bus{clock};
  std::shared_ptr<VirtualController> controller = std::make_shared<VirtualController>();
  CHid hid{bus};
};

TEST_F(ChannelTest, ReadWithoutReadHandleReturns128AndLeavesTheDestination) {
  uint8_t buffer[64];
  // The 0xAA fill makes a stray write to the buffer visible, and the clock still at 0 shows that
  // the refusal costs no wait.
  std::fill(std::begin(buffer), std::end(buffer), 0xAA);
  EXPECT_EQ(WaitCode(hid.ReadReport(buffer, 64)), 128u);
  EXPECT_EQ(Bytes(std::begin(buffer), std::end(buffer)), Bytes(64, 0xAA));
  EXPECT_EQ(clock.NowMs(), 0u);
}

TEST_F(ChannelTest, ReadTimeOutIsTenUntilOpenedThenTwoHundred) {
  EXPECT_EQ(hid.m_dwReadTimeout, 10u);
  Open();
  EXPECT_EQ(hid.m_dwReadTimeout, 200u);
  uint8_t buffer[64] = {};
  EXPECT_EQ(WaitCode(hid.ReadReport(buffer, 64)), 258u);
  EXPECT_EQ(clock.NowMs(), 200u);
  // A read of length 0 waits like any other.
  EXPECT_EQ(WaitCode(hid.ReadReport(buffer, 0)), 258u);
  EXPECT_EQ(clock.NowMs(), 400u);
}

TEST_F(ChannelTest, WriteReportSendsIdAndExactlyLengthDataBytesCutAt64) {
  Open();
  Bytes data(200);
  // Byte i holds i + 1, so a shifted copy shows: after the id come 1 to 64, and the other 136
  // bytes are dropped.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
  EXPECT_TRUE(hid.WriteReport(data.data(), 0, 200));
  const Bytes& sent = controller->Received().back().bytes;
  ASSERT_EQ(sent.size(), 65u);
  EXPECT_EQ(sent[0], 0);
  EXPECT_EQ(Bytes(sent.begin() + 1, sent.end()), Bytes(data.begin(), data.begin() + 64));
}

TEST_F(ChannelTest, FullReportKeepsTheTailOfEarlierFullReports) {
  Open();
  Bytes first(40, 0x11);
  Bytes second(17, 0x22);
  ASSERT_TRUE(hid.WriteFullReport(first.data(), 40));
  ASSERT_TRUE(hid.WriteFullReport(second.data(), 17));
  // Index 0 is the id. The second write covers 1 to 17, the first one's bytes stay in 18 to 40,
  // and 41 to 64 were never filled.
  Bytes expected(65, 0);
  std::fill(expected.begin() + 1, expected.begin() + 18, 0x22);
  std::fill(expected.begin() + 18, expected.begin() + 41, 0x11);
  EXPECT_EQ(controller->Received().back().bytes, expected);
}

TEST_F(ChannelTest, WritesWithoutWriteHandleSendNothingButFillTheFullReport) {
  const Bytes data(10, 0x33);
  EXPECT_FALSE(hid.WriteReport(data.data(), 0, 10));
  EXPECT_FALSE(hid.WriteFullReport(data.data(), 10));
  EXPECT_TRUE(controller->Received().empty());
  // The ten bytes land in 1 to 10, behind the id, so 10 is the last one filled. A failed write
  // still changes this buffer.
  EXPECT_EQ(hid.g_FullReport[10], 0x33);
  EXPECT_EQ(hid.g_FullReport[11], 0x00);
}

TEST_F(ChannelTest, OpeningTwiceHoldsTwoHandlesAndDestructionClosesThem) {
  {
    CHid channel(bus);
    channel.m_DevicePath = controller->Path();
    ASSERT_TRUE(channel.OpenDevice());
    ASSERT_TRUE(channel.OpenDevice());
    EXPECT_EQ(bus.OpenHandleCount(), 2u);
  }
  EXPECT_EQ(bus.OpenHandleCount(), 0u);
}

TEST_F(ChannelTest, OpenWithoutPathFails) {
  EXPECT_FALSE(hid.OpenDevice());
  EXPECT_EQ(hid.m_hWriteHandle, kInvalidHidHandle);
}

TEST_F(ChannelTest, ReadAfterUnplugFailsAtOnce) {
  Open();
  bus.Unplug(controller->Path());
  uint8_t buffer[64] = {};
  // The handles were opened before the unplug, so the read ends with kWaitFailed and not with
  // kNotOpen, whose code 128 a channel without a read handle gives.
  EXPECT_EQ(hid.ReadReport(buffer, 64), ReadResult::kWaitFailed);
  EXPECT_FALSE(hid.WriteReport(buffer, 0, 64));
}

class DiscoveryTest : public ::testing::Test {
 protected:
  std::shared_ptr<VirtualHidDevice> Device(const std::string& path, uint16_t vid, uint16_t pid) {
    return std::make_shared<VirtualHidDevice>(path, vid, pid);
  }
  std::shared_ptr<VirtualController> Controller(const std::string& path) {
    return std::make_shared<VirtualController>(VirtualControllerSettings{}, path);
  }

  VirtualClock clock;
  VirtualHidTransport bus{clock};
  SinkStub sink;
};

TEST_F(DiscoveryTest, OnlyVendorAndProductTogetherMatch) {
  bus.Plug(Device("mouse", 0x046D, 0xC077));
  bus.Plug(Device("same-vendor", CONTROLLER_VID, 0x3209));
  bus.Plug(Device("same-product", static_cast<uint16_t>(CONTROLLER_VID + 1), kControllerPid));
  CHid hid(bus);
  EXPECT_FALSE(hid.CheckDevice());
  EXPECT_TRUE(hid.m_DevicePath.empty());
  EXPECT_EQ(bus.OpenHandleCount(), 0u);
}

TEST_F(DiscoveryTest, FirstMatchInSystemOrderIsTakenAndNoHandleStaysOpen) {
  bus.Plug(Device("keyboard", 0x1234, 0x0001));
  bus.Plug(Controller("pad-a"));
  bus.Plug(Controller("pad-b"));
  CHid hid(bus);
  EXPECT_TRUE(hid.CheckDevice());
  EXPECT_EQ(hid.m_DevicePath, "pad-a");
  EXPECT_EQ(bus.OpenHandleCount(), 0u);

  HidHandle handle = kInvalidHidHandle;
  // Unlike CheckDevice, which leaves no handle open, this call returns one through its argument,
  // and the test has to close it.
  ASSERT_TRUE(hid.FindDevice(handle));
  EXPECT_NE(handle, kInvalidHidHandle);
  EXPECT_EQ(bus.OpenHandleCount(), 1u) << "FindDevice hands its open handle to the caller";
  bus.Close(handle);
}

// The search keeps the first controller and counts the others it could have kept, for the
// dialog to say that it updates one of several.
TEST_F(DiscoveryTest, CountsTheControllersItCouldKeep) {
  auto locked = Controller("locked");
  locked->SetOpenable(false);
  bus.Plug(Device("keyboard", 0x1234, 0x0001));
  bus.Plug(locked);
  bus.Plug(Controller("pad-a"));
  bus.Plug(Device("mouse", 0x046D, 0xC077));
  bus.Plug(Controller("pad-b"));
  CHid hid(bus);
  struct Step {
    const char* unplug;  // before the search; nullptr: none
    bool found;
    const char* kept;
    size_t count;
  };
  // The steps share one CHid and one bus, so each unplug adds to those before. The locked
  // controller is never counted: pad-a and pad-b give 2, then 1, then 0. The last search fails and
  // resets the count but keeps the old path.
  const Step steps[] = {
      {nullptr, true, "pad-a", 2},
      {"pad-a", true, "pad-b", 1},
      {"pad-b", false, "pad-b", 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.unplug ? step.unplug : "all plugged");
    if (step.unplug != nullptr) bus.Unplug(step.unplug);
    EXPECT_EQ(hid.CheckDevice(), step.found);
    EXPECT_EQ(hid.m_DevicePath, step.kept);
    EXPECT_EQ(hid.ControllersFound(), step.count);
    EXPECT_EQ(bus.OpenHandleCount(), 0u);
  }
}

TEST_F(DiscoveryTest, InterfaceThatCannotBeOpenedIsSkipped) {
  auto locked = Controller("locked");
  locked->SetOpenable(false);
  bus.Plug(locked);
  bus.Plug(Controller("usable"));
  CHid hid(bus);
  EXPECT_TRUE(hid.CheckDevice());
  EXPECT_EQ(hid.m_DevicePath, "usable");
}

TEST_F(DiscoveryTest, PathOfTheLastControllerFoundSurvivesItsRemoval) {
  auto pad = Controller("pad");
  bus.Plug(pad);
  CHid hid(bus);
  ASSERT_TRUE(hid.CheckDevice());
  bus.Unplug("pad");
  EXPECT_FALSE(hid.CheckDevice());
  // A path that is not empty does not mean that a controller is present; only the result of
  // CheckDevice tells that.
  EXPECT_EQ(hid.m_DevicePath, "pad");
}

TEST_F(DiscoveryTest, RegistrationIsAttemptedOnceEvenWhenItFails) {
  for (bool fails : {false, true}) {
    VirtualHidTransport freshBus(clock);
    freshBus.SetRegistrationFails(fails);
    {
      CHid hid(freshBus);
      hid.m_hNotifyWnd = &sink;
      for (int i = 0; i < 5; ++i) hid.CheckDevice();
      // Five searches make one attempt. m_bNotifyRegistered becomes 1 even if that attempt fails,
      // so only a null m_hDevNotify shows the failure.
      EXPECT_EQ(freshBus.RegistrationCount(), 1u) << "fails=" << fails;
      EXPECT_EQ(hid.m_bNotifyRegistered, 1);
      EXPECT_EQ(hid.m_hDevNotify != nullptr, !fails);
    }
  }
}

}  // namespace
}  // namespace halvex
