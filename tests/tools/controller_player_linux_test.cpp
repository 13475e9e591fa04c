#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "controller/virtual_scenarios.h"
#include "platform/clock.h"
#include "protocol/command_frame.h"
#include "tools/uhid_controller/controller_player.h"

namespace halvex {
namespace {

using Report = std::array<uint8_t, kReportSize>;
using Data = std::vector<uint8_t>;

// Longer than any scenario makes an answer wait, so that every answer to a request is read
// before the next request is written.
constexpr uint32_t kLongestAnswerMs = 5000;

// Builds a request with the report id in byte 0, so each frame field lies one byte later than in
// the frame itself. Bytes that are not set here stay zero, the report id and the payload included.
Report Request(uint16_t cmd, uint32_t offset = 0, uint16_t length = 0) {
  Report report{};
  report[1] = FRAME_MARKER;
  StoreLe16(&report[2], cmd);
  StoreLe16(&report[6], length);
  StoreLe32(&report[14], offset);
  return report;
}

// Collects what the player sends, as the uhid device would pass it to the kernel.
struct Sent {
  std::vector<Data> inputs;
  // The sink holds a pointer to this object, so the object must outlive it. Returning true tells
  // the player that the report was sent.
  ControllerPlayer::SendInput Sink() {
    return [this](const uint8_t* data, size_t length) {
      inputs.emplace_back(data, data + length);
      return true;
    };
  }
};

// The answers that a read of the built-in virtual bus returns for the same requests at the
// same times: what the player must send through the kernel.
std::vector<Data> ReadFromVirtualBus(const VirtualScenario& scenario,
                                     const std::vector<Report>& requests) {
  VirtualClock clock;
  VirtualHidTransport bus(clock);
  const std::shared_ptr<VirtualController> controller = MakeVirtualController(scenario);
  bus.Plug(controller);
  const HidHandle handle = bus.Open(controller->Path(), HidAccess::kReadWrite);
  std::vector<Data> answers;
  for (const Report& request : requests) {
    if (!bus.WriteReport(handle, request.data(), request.size())) break;
    uint8_t report[kReportSize];
    while (bus.ReadReport(handle, report, kLongestAnswerMs) == ReadResult::kReport) {
      answers.emplace_back(report + 1, report + kReportSize);
    }
  }
  return answers;
}

std::vector<Data> PlayThrough(const VirtualScenario& scenario,
                              const std::vector<Report>& requests) {
  VirtualClock clock;
  const std::shared_ptr<VirtualController> controller = MakeVirtualController(scenario);
  ControllerPlayer player(*controller, clock);
  Sent sent;
  for (const Report& request : requests) {
    if (!player.TakeOutputReport(request.data(), request.size())) break;
    // A request can have several answers or none. The loop sleeps up to each due time and sends,
    // until -1 says that nothing waits; 0 means an answer is due now.
    for (int wait = player.MsUntilNextAnswer(); wait >= 0; wait = player.MsUntilNextAnswer()) {
      clock.Sleep(static_cast<uint32_t>(wait));
      EXPECT_TRUE(player.SendDueAnswers(sent.Sink()));
    }
  }
  return sent.inputs;
}

// Lists three opening requests and then count writes at consecutive offsets: chunk 2 starts at 2 *
// kMaxPayload. A count of 220 gives 223 requests.
std::vector<Report> WritesOfChunks(uint32_t count) {
  std::vector<Report> requests = {Request(CMD_QUERY_TYPE), Request(CMD_FLASH_INFO),
                                  Request(CMD_ERASE)};
  for (uint32_t chunk = 0; chunk < count; ++chunk) {
    requests.push_back(Request(CMD_WRITE_DATA, chunk * kMaxPayload, kMaxPayload));
  }
  return requests;
}

TEST(ControllerPlayerTest, AnswersAtOnceWithTheSixtyFourDataBytesAfterTheReportId) {
  VirtualClock clock;
  VirtualController controller;
  ControllerPlayer player(controller, clock);
  EXPECT_EQ(player.MsUntilNextAnswer(), -1);
  const Report query = Request(CMD_QUERY_TYPE);
  ASSERT_TRUE(player.TakeOutputReport(query.data(), query.size()));
  EXPECT_EQ(player.MsUntilNextAnswer(), 0);
  Sent sent;
  ASSERT_TRUE(player.SendDueAnswers(sent.Sink()));
  ASSERT_EQ(sent.inputs.size(), 1u);
  ASSERT_EQ(sent.inputs[0].size(), 64u);
  // An answer has its marker at data byte 1 and its command at 4, whereas a request without its
  // report id has them at 0 and 1.
  EXPECT_EQ(sent.inputs[0][1], FRAME_MARKER);
  EXPECT_EQ(LoadLe16(&sent.inputs[0][4]), CMD_QUERY_TYPE);
  EXPECT_EQ(LoadLe16(&sent.inputs[0][18]), 0x201E);
  EXPECT_EQ(player.MsUntilNextAnswer(), -1);
}

TEST(ControllerPlayerTest, HoldsALateAnswerUntilItIsDue) {
  VirtualClock clock;
  VirtualControllerSettings settings;
  settings.eraseTimeMs = 1500;
  VirtualController controller(settings);
  ControllerPlayer player(controller, clock);
  const Report erase = Request(CMD_ERASE);
  ASSERT_TRUE(player.TakeOutputReport(erase.data(), erase.size()));
  EXPECT_EQ(player.MsUntilNextAnswer(), 1500);
  Sent sent;
  // At 1499 ms the answer is 1 ms short of due. Sending then still succeeds, since having nothing
  // due is no failure, and the answer stays queued.
  clock.Sleep(1499);
  ASSERT_TRUE(player.SendDueAnswers(sent.Sink()));
  EXPECT_TRUE(sent.inputs.empty());
  EXPECT_EQ(player.MsUntilNextAnswer(), 1);
  clock.Sleep(1);
  ASSERT_TRUE(player.SendDueAnswers(sent.Sink()));
  EXPECT_EQ(sent.inputs.size(), 1u);
}

TEST(ControllerPlayerTest, ReportsAFailedSendAndKeepsTheRest) {
  VirtualClock clock;
  const std::shared_ptr<VirtualController> controller =
      MakeVirtualController(*FindVirtualScenario("stale-answers"));
  ControllerPlayer player(*controller, clock);
  const Report chunk = Request(CMD_WRITE_DATA, 0, kMaxPayload);
  ASSERT_TRUE(player.TakeOutputReport(chunk.data(), chunk.size()));
  // The refusing sink makes the call return false. One answer must still be there for the next
  // call, without the clock moving in between.
  EXPECT_FALSE(player.SendDueAnswers([](const uint8_t*, size_t) { return false; }));
  Sent sent;
  ASSERT_TRUE(player.SendDueAnswers(sent.Sink()));
  EXPECT_EQ(sent.inputs.size(), 1u);
}

TEST(ControllerPlayerTest, LeavesTheBusWhereTheScenarioUnplugs) {
  VirtualClock clock;
  const std::shared_ptr<VirtualController> controller =
      MakeVirtualController(*FindVirtualScenario("unplug-erase"));
  ControllerPlayer player(*controller, clock);
  const Report erase = Request(CMD_ERASE);
  // The first erase is still taken; the second is refused, which is how a caller learns that the
  // controller is gone.
  EXPECT_TRUE(player.TakeOutputReport(erase.data(), erase.size()));
  EXPECT_FALSE(player.TakeOutputReport(erase.data(), erase.size()));
}

// Every scenario sends through the kernel what the built-in virtual bus lets the host read,
// answer for answer and in the same order: late, stale, garbled and missing answers included.
TEST(ControllerPlayerTest, SendsWhatTheVirtualBusLetsTheHostReadInEveryScenario) {
  const std::vector<Report> requests = WritesOfChunks(220);
  for (const VirtualScenario& scenario : VirtualScenarios()) {
    SCOPED_TRACE(scenario.name);
    // Both helpers make a fresh controller from the scenario, so nothing written in one run can
    // change the other.
    EXPECT_EQ(PlayThrough(scenario, requests), ReadFromVirtualBus(scenario, requests));
  }
}

}  // namespace
}  // namespace halvex
