/*
 * Pins the exact bytes of command frames and the rule that matches an answer to its command. The
 * fixture tests send through the engine or the probe of a connected rig and compare the newest
 * recorded report, which is 65 bytes: a leading zero, then the 64-byte frame. The remaining tests
 * call the frame builder and the answer rule directly, so their offsets are one lower than in a
 * report: the data length is at 5 in a built frame and at 6 in a report.
 */
#include "protocol/command_frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/update_rig.h"

namespace halvex {
namespace {

using testing::UpdateRig;
using Bytes = std::vector<uint8_t>;

// The report must hold at least n bytes, because the iterators are not checked against its end.
Bytes Prefix(const RecordedReport& report, size_t n) {
  return Bytes(report.bytes.begin(), report.bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

class WireTest : public ::testing::Test {
 protected:
  void SetUp() override { rig.Connect(); }
  // Fetch this after the send under test: each further send puts another report at the back.
  const RecordedReport& LastReport() { return rig.Wire().back(); }
  UpdateRig rig;
};

TEST_F(WireTest, EraseHandsOnlyTheHeadAndKeepsWhatEarlierFullReportsLeft) {
  // A 29-byte block checksum request first, so that its payload stays behind in the buffer.
  const uint8_t query[12] = {0x00, 0x30, 0, 0, 0x00, 0x10, 0, 0, 0, 0, 0, 0};
  rig.engine.Transact(CMD_BLOCK_CRC, query, 12, 0, 12, nullptr, 0, 0);
  // One leading zero, 17 bytes of head and 12 of payload make the 30 bytes compared. The length at
  // byte 6 and the total at byte 10 are both 0x0C; the checksum at bytes 8 and 9 stays zero for
  // this command.
  EXPECT_EQ(Prefix(LastReport(), 30),
            (Bytes{0x00, 0x05, 0xC3, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00,
                   0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x30,
                   0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));

  rig.engine.EraseFlash(0x1000, 0x1000);
  const RecordedReport& erase = LastReport();
  ASSERT_EQ(erase.bytes.size(), 65u);
  // With no payload the length is 0, yet the checksum field holds FF FF, the CRC's start value.
  // Both words after it are 0x1000, stored low byte first as 00 10 00 00.
  EXPECT_EQ(Prefix(erase, 18), (Bytes{0x00, 0x05, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF,
                                      0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00}));
  // Behind the erase's 17 bytes: the checksum request's payload, then zeros.
  EXPECT_EQ(Bytes(erase.bytes.begin() + 18, erase.bytes.begin() + 30),
            (Bytes{0x00, 0x30, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
  // The earlier payload ends at byte 30, and 30 + 35 makes up the 65 bytes of the report.
  EXPECT_EQ(Bytes(erase.bytes.begin() + 30, erase.bytes.end()), Bytes(35, 0));
}

TEST_F(WireTest, FlashInfoRequestIsSeventeenBytesOfHead) {
  uint8_t info[16] = {};
  EXPECT_TRUE(rig.engine.Transact(CMD_FLASH_INFO, nullptr, 0, 0, 0, info, 16, 16));
  // Comparing all 65 bytes also shows that nothing but the marker and the command is set, the
  // checksum field included.
  Bytes expected(65, 0);
  expected[1] = 0x05;
  expected[2] = 0xC1;
  EXPECT_EQ(LastReport().bytes, expected);
  // The 16-byte answer carries the update start in its first word and the erase unit size in its
  // last, at offset 12.
  EXPECT_EQ(LoadLe32(info), rig.controller->Settings().updateStart);
  EXPECT_EQ(LoadLe32(info + 12), rig.controller->Settings().eraseUnitSize);
}

TEST_F(WireTest, ProbeFrameAnnouncesTwoBytesWithoutSupplyingThem) {
  CDeviceProbe probe(rig.hid, rig.state, rig.view);
  // The payload pointer is null while length and total are both 2, so bytes 6 and 10 say 2 and the
  // payload area from byte 18 on stays zero.
  probe.SendProbeFrame(nullptr, 2, 0, 2, CMD_QUERY_TYPE, 0);
  Bytes expected(65, 0);
  const Bytes head = {0x00, 0x05, 0x08, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00,
                      0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  std::copy(head.begin(), head.end(), expected.begin());
  EXPECT_EQ(LastReport().bytes, expected);
}

TEST_F(WireTest, DataFrameCarriesChunkCrcAreaSizeAndOffset) {
  const uint8_t chunk[3] = {0x61, 0x62, 0x63};
  ASSERT_TRUE(rig.state.g_fileLog.Create(rig.logPath));
  // The chunk is the last of its area: 0x29FD + 3 = 0x2A00. Offset and area size differ, so
  // swapping the two fields would fail the comparison.
  EXPECT_TRUE(rig.engine.SendDataFrame(chunk, 3, 0x29FD, 0x2A00, CMD_WRITE_DATA, 0));
  Bytes expected(65, 0);
  // The checksum 0x5749 goes out low byte first as 49 57, followed by the area size at byte 10 and
  // the offset at byte 14.
  const Bytes head = {0x00, 0x05, 0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0x49, 0x57, 0x00,
                      0x2A, 0x00, 0x00, 0xFD, 0x29, 0x00, 0x00, 0x61, 0x62, 0x63};
  std::copy(head.begin(), head.end(), expected.begin());
  EXPECT_EQ(LastReport().bytes, expected);
}

TEST(BuildFrameTest, PayloadIsCutToFortySixBytesAndTheCrcCoversThose) {
  uint8_t payload[60];
  // Each byte holds its own position counted from 1, so the value found at the end of the frame
  // tells how much was copied.
  for (int i = 0; i < 60; ++i) payload[i] = static_cast<uint8_t>(i + 1);
  const BuiltFrame frame = BuildFrame(FrameKind::kCrc, payload, 60, 0, 0, CMD_WRITE_DATA, 0);
  EXPECT_EQ(frame.payloadCopied, 46u);
  // The length field is cut as well, to 46 rather than the 60 asked for. The head's 17 bytes plus
  // 46 fill offsets 0 to 62, which leaves byte 63 zero.
  EXPECT_EQ(LoadLe16(frame.bytes.data() + 5), 46);
  EXPECT_EQ(frame.bytes[17 + 45], 46);
  EXPECT_EQ(frame.bytes[63], 0);
  // CRC-16/MODBUS of 01..2E, computed independently of the frame builder.
  uint16_t crc = 0xFFFF;
  for (int i = 1; i <= 46; ++i) {
    crc ^= static_cast<uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  EXPECT_EQ(LoadLe16(frame.bytes.data() + 7), crc);
}

TEST(BuildFrameTest, CrcOverNoPayloadIsFFFFWhilePlainFramesLeaveItZero) {
  EXPECT_EQ(LoadLe16(BuildFrame(FrameKind::kCrc, nullptr, 0, 0, 0, CMD_ERASE, 0).bytes.data() + 7),
            0xFFFF);
  // A plain frame with a null payload copies nothing and computes no checksum, but still announces
  // the 2 bytes.
  const BuiltFrame plain = BuildFrame(FrameKind::kPlain, nullptr, 2, 0, 2, CMD_QUERY_TYPE, 0);
  EXPECT_EQ(LoadLe16(plain.bytes.data() + 7), 0);
  EXPECT_EQ(LoadLe16(plain.bytes.data() + 5), 2) << "dataLen keeps the length asked for";
  EXPECT_EQ(plain.payloadCopied, 0u);
}

// Every refused row differs from the accepted first row in one thing only, either a lead byte or
// the read result, so a failure points at the check that broke. The last three rows hold a perfect
// lead: after a failed read the buffer may still contain an older answer, and that must not count.
TEST(AnswerRuleTest, OnlyASuccessfulReadOfTheExactLeadAnswersTheCommand) {
  struct Case {
    ReadResult readResult;
    Bytes lead;
    bool answers;
  } cases[] = {
      {ReadResult::kReport, {0x00, 0x05, 0x00, 0x00, 0xC1, 0x00}, true},
      {ReadResult::kReport, {0x01, 0x05, 0x00, 0x00, 0xC1, 0x00}, false},  // leading byte not zero
      {ReadResult::kReport, {0x00, 0x06, 0x00, 0x00, 0xC1, 0x00}, false},  // marker
      {ReadResult::kReport, {0x00, 0x05, 0x01, 0x00, 0xC1, 0x00}, false},  // cmd not zero
      {ReadResult::kReport, {0x00, 0x05, 0x00, 0x01, 0xC1, 0x00}, false},  // cmd high byte
      {ReadResult::kReport,
       {0x00, 0x05, 0x00, 0x00, 0xC2, 0x00},
       false},  // another command answered
      {ReadResult::kReport, {0x00, 0x05, 0x00, 0x00, 0xC1, 0x01}, false},  // code high byte
      {ReadResult::kTimedOut, {0x00, 0x05, 0x00, 0x00, 0xC1, 0x00}, false},
      {ReadResult::kNotOpen, {0x00, 0x05, 0x00, 0x00, 0xC1, 0x00}, false},
      {ReadResult::kWaitFailed, {0x00, 0x05, 0x00, 0x00, 0xC1, 0x00}, false},
  };
  for (const Case& c : cases) {
    // Zeroed anew for each row, so that only the six lead bytes and the read result decide.
    uint8_t buffer[64] = {};
    std::copy(c.lead.begin(), c.lead.end(), buffer);
    EXPECT_EQ(IsAnswerTo(c.readResult, buffer, CMD_FLASH_INFO), c.answers)
        << "result " << WaitCode(c.readResult) << " lead " << int(c.lead[0]) << " "
        << int(c.lead[1]) << " " << int(c.lead[2]) << " " << int(c.lead[3]) << " " << int(c.lead[4])
        << " " << int(c.lead[5]);
  }
}

}  // namespace
}  // namespace halvex
