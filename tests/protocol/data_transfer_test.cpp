/*
 * Tests how one chunk is sent, acknowledged and sent again, judged by the log lines, the frames
 * the controller received and the time passed on the rig's clock. A test adds a fault for the data
 * command, sends a chunk through the engine, and reads back what was left. The first frame gets up
 * to 20 reads and each of the four possible resends gets one, which is where most of the expected
 * counts come from. The log must be open before a chunk is sent, since the tests read their
 * evidence from it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "protocol/command_frame.h"
#include "tests/support/update_rig.h"

namespace halvex {
namespace {

using testing::UpdateRig;

// Compares whole lines, so the line passed in must include its CR LF.
size_t CountLines(const std::vector<std::u16string>& lines, const std::u16string& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// A text shorter than the prefix compares unequal instead of reading past its end.
bool StartsWith(const std::u16string& text, const std::u16string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.Connect();
    ASSERT_TRUE(rig.state.g_fileLog.Create(rig.logPath));
  }
  int Send(uint32_t offset = 0) {
    return rig.engine.TransferChunk(chunk, offset, sizeof chunk, 0x2A00);
  }
  // The fault hits count data frames from number first on, counted from 1 over all those the
  // controller has received; a count of 0 leaves it on for good.
  void Fault(VirtualFault::Kind kind, uint32_t first, uint32_t count, uint32_t value = 0) {
    rig.controller->AddFault({kind, CMD_WRITE_DATA, first, count, value});
  }

  UpdateRig rig;
  const uint8_t chunk[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
};

TEST_F(TransferTest, AcknowledgedAtTheFirstReadLeavesFourLines) {
  EXPECT_EQ(Send(), 1);
  const auto lines = rig.LogLines();
  ASSERT_EQ(lines.size(), 4u);
  // The log shows the frame in hex without the report's leading zero: marker 5, command 3, and the
  // length 10 as "a 0".
  EXPECT_TRUE(StartsWith(lines[0], u"writebuffer:5 3 0 0 0 a 0 "))
      << std::string(lines[0].begin(), lines[0].end());
  EXPECT_EQ(lines[1], u"ret1\r\n");
  EXPECT_EQ(lines[2], u"iResult0\r\n");
  EXPECT_TRUE(StartsWith(lines[3], u"readbuffer:0 5 0 0 3 0 "));
  EXPECT_EQ(rig.controller->CountReceived(CMD_WRITE_DATA), 1u);
}

TEST_F(TransferTest, FrameBytesBehindTheChunkAreZero) {
  Send();
  const auto& frame = rig.Wire().back().bytes;
  EXPECT_EQ(LoadLe16(frame.data() + 6), 10);
  // The chunk starts at byte 18 of the report, so its 10 bytes end before byte 28.
  EXPECT_TRUE(std::all_of(frame.begin() + 28, frame.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(TransferTest, UnwritableFrameIsTriedFiveTimesWithoutAnyRead) {
  // This channel is never opened, so every write fails. The engine shares the rig's state and
  // clock, which is why the log and the elapsed time can still be read from the rig.
  CHid closed(rig.bus);
  CUpdateEngine engine(closed, rig.state, rig.clock, rig.view);
  const uint64_t start = rig.clock.NowMs();
  EXPECT_EQ(engine.TransferChunk(chunk, 0, sizeof chunk, 0x2A00), 0);
  const auto lines = rig.LogLines();
  // Two lines for each of five attempts and no iResult line: a failed write goes straight to the
  // 10 ms pause and the next attempt.
  ASSERT_EQ(lines.size(), 10u);
  for (size_t i = 0; i < lines.size(); i += 2) {
    EXPECT_TRUE(StartsWith(lines[i], u"writebuffer:"));
    EXPECT_EQ(lines[i + 1], u"ret0\r\n");
  }
  EXPECT_EQ(rig.clock.NowMs() - start, 5u * 10u);
}

TEST_F(TransferTest, SilentControllerCostsTwentyFourReadsAtMost) {
  Fault(VirtualFault::Kind::kSilent, 1, 0);
  const uint64_t start = rig.clock.NowMs();
  EXPECT_EQ(Send(), 0);
  const auto lines = rig.LogLines();
  // 20 reads for the first frame and one for each of the four resends make 24.
  EXPECT_EQ(CountLines(lines, u"iResult102\r\n"), 24u);
  EXPECT_EQ(CountLines(lines, u"ret1\r\n"), 5u);
  EXPECT_EQ(rig.controller->CountReceived(CMD_WRITE_DATA), 5u);
  // 24 reads of 5 ms pause and 200 ms time-out, and 5 pauses of 10 ms after failed attempts.
  EXPECT_EQ(rig.clock.NowMs() - start, 24u * 205u + 5u * 10u);
}

// Each frame sent again is told to the view, with the chunk's offset and the try it is.
TEST_F(TransferTest, LostAcknowledgementsInARow) {
  // Four lost answers are made up for by the fifth frame; five use up every attempt, and 20 cost
  // no more frames than five.
  const struct {
    uint32_t lost;
    int result;
    uint32_t frames;
  } cases[] = {{1, 1, 2}, {4, 1, 5}, {5, 0, 5}, {20, 0, 5}};
  for (const auto& c : cases) {
    // A new rig for each case, so that frame counts, faults and recorded resends start from
    // nothing.
    UpdateRig local;
    local.Connect();
    ASSERT_TRUE(local.state.g_fileLog.Create(local.logPath));
    local.controller->AddFault({VirtualFault::Kind::kSilent, CMD_WRITE_DATA, 1, c.lost, 0});
    EXPECT_EQ(local.engine.TransferChunk(chunk, 0x1C0, sizeof chunk, 0x2A00), c.result) << c.lost;
    EXPECT_EQ(local.controller->CountReceived(CMD_WRITE_DATA), c.frames) << c.lost;
    std::vector<std::pair<uint32_t, uint32_t>> resends;
    // The first frame is no resend, so the tries begin at 2: with 4 lost, the view is told 2, 3, 4
    // and 5, each with offset 0x1C0.
    for (uint32_t attempt = 2; attempt <= c.frames; ++attempt) resends.push_back({0x1C0, attempt});
    EXPECT_EQ(local.view.resends, resends) << c.lost;
  }
}

TEST_F(TransferTest, AnswersThatAreNoAcknowledgement) {
  const struct {
    VirtualFault::Kind kind;
    uint32_t value;
    const char16_t* mismatchLine;  // null: the answer does not begin 00 05
  } cases[] = {
      {VirtualFault::Kind::kWrongCommand, CMD_ERASE, u"cmd0---cmd_params:4\r\n"},
      {VirtualFault::Kind::kWrongCmdField, 1, u"cmd1---cmd_params:3\r\n"},
      {VirtualFault::Kind::kWrongLead, 0x06, nullptr},
  };
  for (const auto& c : cases) {
    UpdateRig local;
    local.Connect();
    ASSERT_TRUE(local.state.g_fileLog.Create(local.logPath));
    local.controller->AddFault({c.kind, CMD_WRITE_DATA, 1, 1, c.value});
    // The first frame draws the wrong answer; the second one is acknowledged.
    EXPECT_EQ(local.engine.TransferChunk(chunk, 0, sizeof chunk, 0x2A00), 1);
    const auto lines = local.LogLines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[2], u"iResult0\r\n");
    if (c.mismatchLine != nullptr) {
      EXPECT_EQ(lines[4], c.mismatchLine);
    } else {
      EXPECT_EQ(lines[4], u"iResult102\r\n");
    }
    EXPECT_EQ(local.controller->CountReceived(CMD_WRITE_DATA), 2u);
  }
}

TEST_F(TransferTest, TimedOutReadRepeatsThePreviousAcknowledgementWithoutTakingIt) {
  ASSERT_EQ(Send(0), 1);
  // The first chunk was data frame 1, so this silences the first frame of the second chunk; its
  // resend is answered.
  Fault(VirtualFault::Kind::kSilent, 2, 1);
  ASSERT_EQ(Send(10), 1);
  const auto lines = rig.LogLines();
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[6], u"iResult102\r\n");
  EXPECT_EQ(lines[7], lines[3]) << "the buffer still holds the previous answer";
  EXPECT_TRUE(StartsWith(lines[8], u"iResult102")) << "no mismatch line after a time-out";
}

TEST_F(TransferTest, LateAcknowledgementIsTakenByALaterReadOfTheSameChunk) {
  // The first frame's answer comes 250 ms late: the reading of that frame has moved on, and
  // the answer lands in one of its later reads, which takes it as the acknowledgement.
  Fault(VirtualFault::Kind::kLate, 1, 1, 250);
  // The first read gives up 205 ms after the frame and the second waits from 210 to 410 ms, so the
  // answer at 250 ms falls into the second and no resend is needed.
  EXPECT_EQ(Send(0), 1);
  EXPECT_EQ(rig.controller->CountReceived(CMD_WRITE_DATA), 1u);
}

}  // namespace
}  // namespace halvex
