/*
 * Drives a virtual controller through its virtual bus and checks the answers, the flash contents
 * and the faults that can be injected. A test calls Connect, which plugs in a new controller and
 * opens a handle, then sends hand-built requests with Write or Exchange and looks at the answers,
 * the flash and the controller's own lists of received and sent frames. Time comes from a
 * VirtualClock that waiting reads move forward, so delays can be checked to the millisecond. Tests
 * that need a new controller for each case unplug the old one first or build a bus of their own.
 */
#include "controller/virtual_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "image/crc16.h"
#include "platform/clock.h"
#include "protocol/command_frame.h"

namespace halvex {
namespace {

using Report = std::array<uint8_t, kReportSize>;
using Bytes = std::vector<uint8_t>;

// The window of one read, in virtual time. Delays in the tests are chosen below and above it.
constexpr uint32_t kReadTimeoutMs = 200;

// A request as the host puts it on the wire, built by hand so that the controller is checked
// against the layout and not against the host's own frame builder.
Report Request(uint16_t cmd, uint32_t size = 0, uint32_t offset = 0, const Bytes& payload = {}) {
  Report report{};
  // Byte 0 stays zero. The marker is at 1, the command at 2, the payload length at 6, the size at
  // 10, the offset at 14 and the payload from 18 on, numbers being little-endian.
  report[1] = FRAME_MARKER;
  StoreLe16(&report[2], cmd);
  StoreLe16(&report[6], static_cast<uint16_t>(payload.size()));
  StoreLe32(&report[10], size);
  StoreLe32(&report[14], offset);
  // The payload must fit into the kReportSize - 18 bytes that remain, as the copy does not check
  // it.
  std::copy(payload.begin(), payload.end(), report.begin() + 18);
  return report;
}

Report BlockCrcRequest(uint32_t address, uint32_t length = 0x1000) {
  // The query is address, length and four bytes left zero, 12 in all, and travels as the payload
  // rather than in the size and offset fields.
  Bytes query(12, 0);
  StoreLe32(&query[0], address);
  StoreLe32(&query[4], length);
  return Request(CMD_BLOCK_CRC, 12, 0, query);
}

uint16_t Crc(const Bytes& bytes) {
  return Crc16Modbus(bytes.data(), static_cast<int32_t>(bytes.size()));
}

uint16_t AnsweredCommand(const Report& answer) {
  // An answer is laid out differently from a request: its command is at 5, not at 2, with the
  // payload length at 7, the payload's checksum at 9 and the payload from 19 on.
  return LoadLe16(&answer[5]);
}
uint16_t AnswerWord(const Report& answer) {
  // The first two payload bytes, which hold the checksum in the answer to a block query.
  return LoadLe16(&answer[19]);
}

// The clock is declared before the bus, which is built on it and so must also be destroyed before
// it.
class VirtualBusTest : public ::testing::Test {
 protected:
  void Connect(const VirtualControllerSettings& settings = {}) {
    controller = std::make_shared<VirtualController>(settings);
    bus.Plug(controller);
    handle = bus.Open(controller->Path(), HidAccess::kReadWrite);
    // A failed ASSERT leaves only this helper and not the test that called it.
    ASSERT_NE(handle, kInvalidHidHandle);
  }

  bool Write(const Report& request) { return bus.WriteReport(handle, request.data(), kReportSize); }

  std::optional<Report> Read(uint32_t timeoutMs = kReadTimeoutMs) {
    uint8_t raw[kReportSize] = {};
    // A timeout and a failed read both give nullopt. Tests that must tell them apart call the bus
    // directly.
    if (bus.ReadReport(handle, raw, timeoutMs) != ReadResult::kReport) return std::nullopt;
    Report report;
    std::copy(std::begin(raw), std::end(raw), report.begin());
    return report;
  }

  std::optional<Report> Exchange(const Report& request) {
    // The write itself has to succeed even where no answer is expected. A test in which the bus
    // should refuse the report uses Write instead.
    EXPECT_TRUE(Write(request));
    return Read();
  }

  uint16_t BlockCrc(uint32_t address, uint32_t length = 0x1000) {
    const std::optional<Report> answer = Exchange(BlockCrcRequest(address, length));
    EXPECT_TRUE(answer.has_value());
    // A missing answer has already failed the test at this point; the zero only lets it run on.
    return answer ? AnswerWord(*answer) : 0;
  }

  VirtualClock clock;
  VirtualHidTransport bus{clock};
  std::shared_ptr<VirtualController> controller;
  HidHandle handle = kInvalidHidHandle;
};

class RecordingSink final : public DeviceChangeSink {
 public:
  // Keeps the events in order, so that a test can compare the whole sequence of arrivals and
  // removals.
  void PostDeviceChange(uint32_t eventCode) override { events.push_back(eventCode); }
  std::vector<uint32_t> events;
};

TEST_F(VirtualBusTest, TypeAnswerIsByteExact) {
  VirtualControllerSettings settings;
  settings.deviceType = 0x2020;
  Connect(settings);
  const std::optional<Report> answer = Exchange(Request(CMD_QUERY_TYPE, 2));
  ASSERT_TRUE(answer.has_value());
  const uint16_t crc = Crc({0x20, 0x20});
  // The 21 values listed end with the payload at bytes 19 and 20; the rest of the report is zero
  // and is compared as well.
  Report expected{0x00,
                  0x00,
                  0x05,
                  0x00,
                  0x00,
                  0x08,
                  0x00,
                  0x02,
                  0x00,
                  static_cast<uint8_t>(crc),
                  static_cast<uint8_t>(crc >> 8),
                  0x02,
                  0x00,
                  0x00,
                  0x00,
                  0x00,
                  0x00,
                  0x00,
                  0x00,
                  0x20,
                  0x20};
  EXPECT_EQ(*answer, expected);
  EXPECT_EQ(controller->Sent().size(), 1u);
  EXPECT_EQ(Bytes(controller->Sent()[0].bytes), Bytes(expected.begin(), expected.end()));
}

TEST_F(VirtualBusTest, EveryCommandIsAnsweredWithItsPayload) {
  VirtualControllerSettings settings;
  settings.updateStart = 0x3000;
  settings.eraseUnitSize = 0x800;
  Connect(settings);
  // Sixteen bytes, little-endian: the update start 0x3000 is 00 30 at byte 0, and the erase unit
  // 0x800 is 00 08 at byte 12.
  const Bytes flashInfo{0x00, 0x30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x08, 0, 0};
  struct Case {
    Report request;
    Bytes payload;
  } cases[] = {
      {Request(CMD_FLASH_INFO), flashInfo},
      {Request(CMD_ERASE, 0x800, 0x800), {}},
      {Request(CMD_WRITE_DATA, 0x100, 0, {1, 2, 3}), {}},
      {Request(CMD_SAVE_HEAD), {}},
      {Request(CMD_END_UPDATE), {}},
  };
  for (const Case& c : cases) {
    const uint16_t cmd = LoadLe16(&c.request[2]);
    SCOPED_TRACE(cmd);
    const std::optional<Report> answer = Exchange(c.request);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(Bytes(answer->begin(), answer->begin() + 5), Bytes({0, 0, 0x05, 0, 0}))
        << "lead, marker and cmd";
    EXPECT_EQ(AnsweredCommand(*answer), cmd);
    EXPECT_EQ(LoadLe16(&(*answer)[7]), c.payload.size());
    // For the commands without payload this is the checksum over no bytes at all, which the answer
    // still has to carry.
    EXPECT_EQ(LoadLe16(&(*answer)[9]), Crc(c.payload));
    EXPECT_EQ(Bytes(answer->begin() + 19, answer->begin() + 19 + c.payload.size()), c.payload);
  }
  EXPECT_TRUE(controller->EndUpdateReceived());
}

TEST_F(VirtualBusTest, UnknownCommandsAndUnmarkedReportsDrawNoAnswer) {
  Connect();
  Report unmarked = Request(CMD_QUERY_TYPE, 2);
  unmarked[1] = 0x06;
  for (const Report& request : {Request(0x0042), unmarked}) {
    const uint64_t before = clock.NowMs();
    EXPECT_FALSE(Exchange(request).has_value());
    // With nothing to read, the read uses up its whole window, which shows that no answer was
    // queued.
    EXPECT_EQ(clock.NowMs() - before, kReadTimeoutMs);
  }
  EXPECT_EQ(controller->CountReceived(0x0042), 1u);
  // The report without the marker is kept among the received ones but not counted as a command, so
  // the list has two entries and this count is zero.
  EXPECT_EQ(controller->CountReceived(CMD_QUERY_TYPE), 0u);
  EXPECT_EQ(controller->Received().size(), 2u);
  EXPECT_TRUE(controller->Sent().empty());
}

TEST_F(VirtualBusTest, ErasedAndWrittenBlockHasTheChecksumOfTheData) {
  Connect();
  // The fill differs from 0xFF, so the reach of the erase shows at both of its edges.
  std::fill(controller->MutableFlash().begin(), controller->MutableFlash().end(), 0x5A);
  Bytes expected(0x1000, 0xFF);
  Bytes first(46), second(10);
  for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<uint8_t>(i * 7 + 1);
  for (size_t i = 0; i < second.size(); ++i) second[i] = static_cast<uint8_t>(0xA0 + i);
  std::copy(first.begin(), first.end(), expected.begin());
  // The second chunk begins where the first ends, at 46. From byte 56 on the block stays erased,
  // and the checksum covers that part too.
  std::copy(second.begin(), second.end(), expected.begin() + 46);

  ASSERT_TRUE(Exchange(Request(CMD_ERASE, 0x1000, 0x1000)).has_value());
  ASSERT_TRUE(Exchange(Request(CMD_WRITE_DATA, 0x2000, 0x1000, first)).has_value());
  ASSERT_TRUE(Exchange(Request(CMD_WRITE_DATA, 0x2000, 0x1000 + 46, second)).has_value());

  EXPECT_EQ(BlockCrc(0x1000), Crc(expected));
  // The unit erased is 0x1000 to 0x1FFF, so the bytes checked are its nearest neighbours on either
  // side.
  EXPECT_EQ(controller->Flash()[0x0FFF], 0x5A) << "erase stays inside its unit";
  EXPECT_EQ(controller->Flash()[0x2000], 0x5A) << "erase stays inside its unit";
}

TEST_F(VirtualBusTest, WritingOverUnerasedFlashOnlyClearsBits) {
  Connect();
  ASSERT_TRUE(Exchange(Request(CMD_WRITE_DATA, 0x100, 0x10, {0xF0, 0x3C, 0xFF})).has_value());
  ASSERT_TRUE(Exchange(Request(CMD_WRITE_DATA, 0x100, 0x10, {0x0F, 0xFF, 0x81})).has_value());

  const Bytes& flash = controller->Flash();
  // Programming can only turn ones into zeros, so each byte is the AND of both writes: F0 & 0F =
  // 00, 3C & FF = 3C, FF & 81 = 81.
  EXPECT_EQ(Bytes(flash.begin() + 0x10, flash.begin() + 0x13), Bytes({0x00, 0x3C, 0x81}));
  Bytes expected(0x1000, 0xFF);
  expected[0x10] = 0x00;
  expected[0x11] = 0x3C;
  expected[0x12] = 0x81;
  EXPECT_EQ(BlockCrc(0), Crc(expected));
}

TEST_F(VirtualBusTest, BytesBeyondTheFlashCountAsErased) {
  VirtualControllerSettings settings;
  settings.flashSize = 0x1800;
  Connect(settings);
  // A write that begins inside the flash and runs past its end is cut there.
  ASSERT_TRUE(Exchange(Request(CMD_WRITE_DATA, 0x2000, 0x17FE, {0x11, 0x22, 0x33})).has_value());
  EXPECT_EQ(controller->Flash().size(), 0x1800u);
  // Of the three bytes only those for 0x17FE and 0x17FF fit; the third is dropped, yet the write
  // is answered.
  EXPECT_EQ(Bytes(controller->Flash().end() - 2, controller->Flash().end()), Bytes({0x11, 0x22}));

  std::fill(controller->MutableFlash().begin() + 0x1000, controller->MutableFlash().end(), 0x00);
  // The block at 0x1000 is held up to 0x17FF, 0x800 bytes of zeros here, and the other 0x800 bytes
  // count as 0xFF.
  Bytes halfHeld(0x1000, 0xFF);
  std::fill(halfHeld.begin(), halfHeld.begin() + 0x800, 0x00);
  EXPECT_EQ(BlockCrc(0x1000), Crc(halfHeld));
  // A block wholly outside the flash still gets a checksum, unlike an erase or write out there,
  // which draws no answer.
  EXPECT_EQ(BlockCrc(0x4000), Crc(Bytes(0x1000, 0xFF)));
}

// A controller has the flash it has: what lies beyond it cannot be erased or written, and a
// request for it is neither carried out nor answered, so that the host's erase fails there.
TEST_F(VirtualBusTest, RequestsBeyondTheFlashAreNeitherCarriedOutNorAnswered) {
  // The end address is what counts: 0x1800 + 0x1000 = 0x2800 lies past 0x2000. In the wrapping
  // case 0xFFFFF800 + 0x1000 comes to 0x800 in 32 bits, which would look as if it were inside.
  constexpr uint32_t kFlash = 0x2000;
  struct Case {
    const char* name;
    Report request;
    bool answered;
  } cases[] = {
      {"erase of the last unit", Request(CMD_ERASE, 0x1000, 0x1000), true},
      {"erase of the whole flash", Request(CMD_ERASE, kFlash, 0), true},
      {"erase behind the end", Request(CMD_ERASE, 0x1000, kFlash), false},
      {"erase that runs past the end", Request(CMD_ERASE, 0x1000, 0x1800), false},
      {"erase larger than the flash", Request(CMD_ERASE, 0xFFFFFFFF, 0), false},
      {"erase whose end wraps around", Request(CMD_ERASE, 0x1000, 0xFFFFF800), false},
      {"write of the last bytes", Request(CMD_WRITE_DATA, 0x4000, kFlash - 2, {0x12, 0x34}), true},
      {"write at the end", Request(CMD_WRITE_DATA, 0x4000, kFlash, {0x12, 0x34}), false},
      {"write far behind the end", Request(CMD_WRITE_DATA, 0x4000, 0x3000, {0x12}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualControllerSettings settings;
    settings.flashSize = kFlash;
    Connect(settings);
    // Both an erase to FF and the bytes written change 0x5A, so a request that was carried out
    // cannot look like one that was ignored.
    std::fill(controller->MutableFlash().begin(), controller->MutableFlash().end(), 0x5A);
    // A copy, since the flash is compared with it after the request.
    const Bytes before = controller->Flash();
    EXPECT_EQ(Exchange(c.request).has_value(), c.answered);
    EXPECT_EQ(controller->Flash().size(), kFlash);
    EXPECT_EQ(controller->Flash() != before, c.answered) << "carried out exactly when answered";
    // The next round connects a new controller, so this one has to leave the bus first.
    bus.Unplug(controller->Path());
  }
}

TEST_F(VirtualBusTest, SlowAnswerIsReadableOnlyByAReadWhoseWindowReachesIt) {
  struct Case {
    const char* name;
    VirtualControllerSettings settings;
    std::optional<VirtualFault> fault;
    Report request;
    // The time from the write to the answer, with latency and fault added up: 30 + 300 = 330 in
    // the last case.
    uint32_t readyAtMs;
  };
  VirtualControllerSettings slowErase;
  slowErase.eraseTimeMs = 450;
  VirtualControllerSettings slowAnswers;
  slowAnswers.answerLatencyMs = 30;
  const Case cases[] = {
      {"erase time", slowErase, std::nullopt, Request(CMD_ERASE, 0x1000, 0), 450},
      {"erase time only for erases", slowErase, std::nullopt, Request(CMD_SAVE_HEAD), 0},
      {"latency", slowAnswers, std::nullopt, Request(CMD_SAVE_HEAD), 30},
      {"late fault", slowAnswers,
       VirtualFault{VirtualFault::Kind::kLate, CMD_FLASH_INFO, 1, 1, 300}, Request(CMD_FLASH_INFO),
       330},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A clock of its own starts every case at zero, so absolute times are also the times since the
    // write.
    VirtualClock caseClock;
    VirtualHidTransport caseBus(caseClock);
    auto device = std::make_shared<VirtualController>(c.settings);
    if (c.fault) device->AddFault(*c.fault);
    caseBus.Plug(device);
    const HidHandle h = caseBus.Open(device->Path(), HidAccess::kReadWrite);
    ASSERT_TRUE(caseBus.WriteReport(h, c.request.data(), kReportSize));
    uint8_t raw[kReportSize] = {};
    uint64_t missed = 0;
    // Each read that times out moves the clock by one full window. The answer stays due and is
    // found by the read whose window reaches it.
    while (caseBus.ReadReport(h, raw, kReadTimeoutMs) == ReadResult::kTimedOut) {
      ++missed;
      EXPECT_EQ(caseClock.NowMs(), missed * kReadTimeoutMs);
    }
    // An erase of 450 ms misses 450 / 200 = 2 reads, and the third returns at 450 rather than at
    // the end of its window at 600.
    EXPECT_EQ(missed, c.readyAtMs / kReadTimeoutMs);
    EXPECT_EQ(caseClock.NowMs(), c.readyAtMs);
    EXPECT_EQ(LoadLe16(&raw[5]), LoadLe16(&c.request[2]));
    // The controller records the answer at the time it is ready, not when the request came.
    EXPECT_EQ(device->Sent().back().timeMs, c.readyAtMs);
  }
}

TEST_F(VirtualBusTest, GarbledAnswerFaults) {
  struct Case {
    const char* name;
    VirtualFault::Kind kind;
    uint32_t value;
    // Where in the answer the fault's value ends up: the command is at byte 5, the lead at 2 and
    // the cmd field at 3, low byte first.
    size_t byte;
    uint8_t expected;
  } cases[] = {
      {"wrong command", VirtualFault::Kind::kWrongCommand, CMD_ERASE, 5, 0x04},
      {"wrong lead", VirtualFault::Kind::kWrongLead, 0x06, 2, 0x06},
      {"wrong cmd field", VirtualFault::Kind::kWrongCmdField, 0x0001, 3, 0x01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connect();
    controller->AddFault({c.kind, CMD_WRITE_DATA, 1, 1, c.value});
    const std::optional<Report> garbled = Exchange(Request(CMD_WRITE_DATA, 0x100, 0, {0x12}));
    ASSERT_TRUE(garbled.has_value());
    EXPECT_EQ((*garbled)[c.byte], c.expected);
    EXPECT_EQ(controller->Flash()[0], 0x12) << "the command is still carried out";

    // The fault was set for one frame only, so the same command must now get a proper answer.
    const std::optional<Report> next = Exchange(Request(CMD_WRITE_DATA, 0x100, 1, {0x34}));
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ((*next)[2], FRAME_MARKER);
    EXPECT_EQ(LoadLe16(&(*next)[3]), 0);
    EXPECT_EQ(AnsweredCommand(*next), CMD_WRITE_DATA);
    bus.Unplug(controller->Path());
  }
}

TEST_F(VirtualBusTest, StaleAnswerComesBeforeTheTrueOne) {
  Connect();
  // The last value is the command that the stale answer pretends to belong to.
  controller->AddFault({VirtualFault::Kind::kStaleFirst, CMD_ERASE, 1, 1, CMD_BLOCK_CRC});
  ASSERT_TRUE(Write(Request(CMD_ERASE, 0x1000, 0)));
  const std::optional<Report> stale = Read();
  const std::optional<Report> real = Read();
  ASSERT_TRUE(stale.has_value() && real.has_value());
  EXPECT_EQ(AnsweredCommand(*stale), CMD_BLOCK_CRC);
  EXPECT_EQ(AnsweredCommand(*real), CMD_ERASE);
  // One request gives these two answers and no third.
  EXPECT_FALSE(Read().has_value());
}

TEST_F(VirtualBusTest, StaleAnswerComesOnTimeWhenTheTrueOneIsLate) {
  Connect();
  controller->AddFault({VirtualFault::Kind::kStaleFirst, CMD_SAVE_HEAD, 1, 1, CMD_ERASE});
  // Both faults hit the same frame. The delay applies to the true answer alone, so the stale one
  // can be read at once and the true one after 150 ms.
  controller->AddFault({VirtualFault::Kind::kLate, CMD_SAVE_HEAD, 1, 1, 150});
  const uint64_t sentAt = clock.NowMs();
  ASSERT_TRUE(Write(Request(CMD_SAVE_HEAD)));
  const std::optional<Report> stale = Read();
  ASSERT_TRUE(stale.has_value());
  EXPECT_EQ(AnsweredCommand(*stale), CMD_ERASE);
  EXPECT_EQ(clock.NowMs(), sentAt);
  const std::optional<Report> real = Read();
  ASSERT_TRUE(real.has_value());
  EXPECT_EQ(AnsweredCommand(*real), CMD_SAVE_HEAD);
  EXPECT_EQ(clock.NowMs(), sentAt + 150);
}

// Which of a run of frames draw an answer when a silence fault picks some of them.
TEST_F(VirtualBusTest, SilenceFollowsCommandAndOccurrence) {
  const Report chunk = Request(CMD_WRITE_DATA, 0x100, 0, {0x00});
  const Report probe = Request(CMD_QUERY_TYPE, 2);
  struct Case {
    const char* name;
    // After the command come the occurrence at which the fault begins and the number of frames it
    // lasts, zero meaning for ever. So 2, 1 silences the second frame only, and 1, 9 silences the
    // first nine. Occurrences are counted per command, but command 0 matches each frame: 2, 2 then
    // silences frames two and three although their commands differ.
    VirtualFault fault;
    std::vector<Report> requests;
    std::vector<bool> answered;
  } cases[] = {
      {"once",
       {VirtualFault::Kind::kSilent, CMD_WRITE_DATA, 2, 1, 0},
       {chunk, chunk, chunk},
       {true, false, true}},
      {"twice in a row",
       {VirtualFault::Kind::kSilent, CMD_WRITE_DATA, 2, 2, 0},
       {chunk, chunk, chunk, chunk},
       {true, false, false, true}},
      {"for ever",
       {VirtualFault::Kind::kSilent, CMD_WRITE_DATA, 2, 0, 0},
       {chunk, chunk, chunk, chunk},
       {true, false, false, false}},
      {"other commands are spared",
       {VirtualFault::Kind::kSilent, CMD_WRITE_DATA, 1, 0, 0},
       {probe, chunk, probe},
       {true, false, true}},
      {"only the tenth probe answered",
       {VirtualFault::Kind::kSilent, CMD_QUERY_TYPE, 1, 9, 0},
       std::vector<Report>(10, probe),
       {false, false, false, false, false, false, false, false, false, true}},
      {"any command counts every frame",
       {VirtualFault::Kind::kSilent, 0, 2, 2, 0},
       {probe, chunk, probe, chunk},
       {true, false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new controller for each case starts the counting of occurrences again.
    Connect();
    controller->AddFault(c.fault);
    std::vector<bool> answered;
    for (const Report& request : c.requests) answered.push_back(Exchange(request).has_value());
    EXPECT_EQ(answered, c.answered);
    bus.Unplug(controller->Path());
  }
}

TEST_F(VirtualBusTest, LostAcknowledgementStillProgramsTheChunk) {
  Connect();
  controller->AddFault({VirtualFault::Kind::kSilent, CMD_WRITE_DATA, 1, 1, 0});
  // Only the answer is lost. The host cannot tell this from a lost request, so the flash has to be
  // looked at to see that the chunk arrived.
  EXPECT_FALSE(Exchange(Request(CMD_WRITE_DATA, 0x100, 4, {0x42})).has_value());
  EXPECT_EQ(controller->Flash()[4], 0x42);
  EXPECT_EQ(controller->CountReceived(CMD_WRITE_DATA), 1u);
}

TEST_F(VirtualBusTest, CorruptBlockFlipsTheFlashOnceWhenItsChecksumIsTaken) {
  Connect();
  // The last value names the block, 2 for address 2 * 0x1000 = 0x2000. The zero before it keeps
  // the fault active for ever, yet the flip must happen only once.
  controller->AddFault({VirtualFault::Kind::kCorruptBlock, CMD_BLOCK_CRC, 1, 0, 2});
  // This is a copy and stays as it is, while the reference taken further down follows the
  // controller's flash.
  const Bytes written = controller->Flash();

  EXPECT_EQ(BlockCrc(0x1000), Crc(Bytes(0x1000, 0xFF))) << "another block is left alone";
  EXPECT_EQ(controller->Flash(), written);

  const uint16_t corrupted = BlockCrc(0x2000);
  EXPECT_NE(corrupted, Crc(Bytes(0x1000, 0xFF)));
  const Bytes& flash = controller->Flash();
  size_t differing = 0;
  for (size_t i = 0; i < flash.size(); ++i) differing += flash[i] != written[i];
  EXPECT_EQ(differing, 1u);
  // The checksum returned is that of the flipped data, so the host meets real corruption and not
  // merely a false checksum.
  EXPECT_EQ(Crc(Bytes(flash.begin() + 0x2000, flash.begin() + 0x3000)), corrupted);
  EXPECT_EQ(BlockCrc(0x2000), corrupted) << "the corruption stays and is not flipped back";
}

TEST_F(VirtualBusTest, UnplugFaultTakesTheControllerOffTheBus) {
  RecordingSink sink;
  // Registered before Connect, so the controller's arrival is among the events.
  ASSERT_NE(bus.RegisterDeviceNotification(sink), nullptr);
  Connect();
  // Command 0 counts every frame, so the third one sets it off, whichever commands came before.
  controller->AddFault({VirtualFault::Kind::kUnplug, 0, 3, 1, 0});
  ASSERT_TRUE(Exchange(Request(CMD_WRITE_DATA, 0x100, 0, {0x0F})).has_value());
  ASSERT_TRUE(Exchange(Request(CMD_QUERY_TYPE, 2)).has_value());

  EXPECT_FALSE(Write(Request(CMD_WRITE_DATA, 0x100, 1, {0x00})));
  EXPECT_EQ(controller->Flash()[1], 0xFF) << "the last request is not handled";
  EXPECT_FALSE(bus.IsPlugged(controller->Path()));
  EXPECT_EQ(sink.events, std::vector<uint32_t>({kDbtDeviceArrival, kDbtDeviceRemoveComplete}));

  const uint64_t before = clock.NowMs();
  uint8_t raw[kReportSize] = {};
  // A timeout would have moved the clock by 200 ms; the dead handle reports a failure without
  // waiting.
  EXPECT_EQ(bus.ReadReport(handle, raw, kReadTimeoutMs), ReadResult::kWaitFailed);
  EXPECT_EQ(clock.NowMs(), before) << "a dead handle fails at once";
}

TEST_F(VirtualBusTest, UnplugKillsHandlesForGoodAndReplugKeepsTheFlash) {
  RecordingSink sink;
  ASSERT_NE(bus.RegisterDeviceNotification(sink), nullptr);
  Connect();
  ASSERT_TRUE(Exchange(Request(CMD_WRITE_DATA, 0x100, 0, {0x77})).has_value());
  ASSERT_TRUE(Write(Request(CMD_QUERY_TYPE, 2)));  // its answer dies with the plug
  // Kept because the fixture's handle is overwritten when the controller is opened again.
  const HidHandle oldHandle = handle;

  bus.Unplug(controller->Path());
  std::vector<HidInterfaceInfo> listed;
  ASSERT_TRUE(bus.Enumerate(listed));
  EXPECT_TRUE(listed.empty());
  EXPECT_EQ(bus.Open(controller->Path(), HidAccess::kReadWrite), kInvalidHidHandle);
  uint16_t vid = 0, pid = 0;
  EXPECT_FALSE(bus.GetAttributes(oldHandle, vid, pid));

  bus.Plug(controller);
  EXPECT_EQ(sink.events, std::vector<uint32_t>(
                             {kDbtDeviceArrival, kDbtDeviceRemoveComplete, kDbtDeviceArrival}));
  // The fixture still holds the old handle here, and plugging the same controller in again does
  // not revive it.
  EXPECT_FALSE(Write(Request(CMD_QUERY_TYPE, 2)));
  EXPECT_FALSE(Read().has_value());

  handle = bus.Open(controller->Path(), HidAccess::kReadWrite);
  ASSERT_NE(handle, kInvalidHidHandle);
  EXPECT_FALSE(Read().has_value()) << "nothing left over from the earlier plug";
  ASSERT_TRUE(Exchange(Request(CMD_QUERY_TYPE, 2)).has_value());
  EXPECT_EQ(controller->Flash()[0], 0x77);
  // One query came before the unplug and one after the reopening. The write through the dead
  // handle never reached the controller, and its records outlast the unplugging.
  EXPECT_EQ(controller->CountReceived(CMD_QUERY_TYPE), 2u);

  bus.Close(oldHandle);
  bus.Close(handle);
  EXPECT_EQ(bus.OpenHandleCount(), 0u);
}

TEST_F(VirtualBusTest, BusListsOpensAndChecksAccessPerHandle) {
  auto mouse = std::make_shared<VirtualHidDevice>("virtual:mouse", 0x046D, 0xC077);
  auto locked = std::make_shared<VirtualHidDevice>("virtual:locked", 0x045E, 0x0750);
  // Such a device is listed like the others, but opening it fails.
  locked->SetOpenable(false);
  bus.Plug(mouse);
  bus.Plug(locked);
  Connect();
  bus.Plug(mouse);  // already there: stays listed once

  std::vector<HidInterfaceInfo> listed;
  ASSERT_TRUE(bus.Enumerate(listed));
  ASSERT_EQ(listed.size(), 3u);
  // Devices are listed in the order they were plugged in, and plugging the mouse in again does not
  // move it.
  EXPECT_EQ(listed[0].path, "virtual:mouse");
  EXPECT_EQ(listed[1].path, "virtual:locked");
  EXPECT_EQ(listed[2].path, controller->Path());
  EXPECT_EQ(listed[2].vendorId, CONTROLLER_VID);
  EXPECT_EQ(listed[2].productId, kControllerPid);

  EXPECT_EQ(bus.Open("virtual:locked", HidAccess::kReadWrite), kInvalidHidHandle);
  EXPECT_EQ(bus.Open("virtual:nowhere", HidAccess::kReadWrite), kInvalidHidHandle);

  const HidHandle mouseHandle = bus.Open("virtual:mouse", HidAccess::kReadWrite);
  uint16_t vid = 0, pid = 0;
  ASSERT_TRUE(bus.GetAttributes(mouseHandle, vid, pid));
  EXPECT_EQ(vid, 0x046D);
  EXPECT_EQ(pid, 0xC077);
  const Report probe = Request(CMD_QUERY_TYPE, 2);
  uint8_t raw[kReportSize] = {};
  EXPECT_TRUE(bus.WriteReport(mouseHandle, probe.data(), kReportSize));
  // The plain device accepts the report but has no protocol behind it, so the read times out
  // instead of failing.
  EXPECT_EQ(bus.ReadReport(mouseHandle, raw, kReadTimeoutMs), ReadResult::kTimedOut);

  const HidHandle writer = bus.Open(controller->Path(), HidAccess::kWrite);
  const HidHandle reader = bus.Open(controller->Path(), HidAccess::kRead);
  // The mouse, the writer, the reader and the fixture's own handle; the two refused opens left
  // nothing behind.
  EXPECT_EQ(bus.OpenHandleCount(), 4u);
  EXPECT_FALSE(bus.WriteReport(reader, probe.data(), kReportSize));
  // Reading through a handle without read access fails as such and is not reported as a timeout.
  EXPECT_EQ(bus.ReadReport(writer, raw, kReadTimeoutMs), ReadResult::kWaitFailed);
  ASSERT_TRUE(bus.WriteReport(writer, probe.data(), kReportSize));
  // An answer is not tied to the handle that wrote the request: the read-only handle gets what the
  // write-only one asked for.
  EXPECT_EQ(bus.ReadReport(reader, raw, kReadTimeoutMs), ReadResult::kReport);
  EXPECT_EQ(AnsweredCommand(std::to_array(raw)), CMD_QUERY_TYPE);

  for (HidHandle h : {mouseHandle, writer, reader, handle}) bus.Close(h);
  EXPECT_EQ(bus.OpenHandleCount(), 0u);
}

TEST_F(VirtualBusTest, NotificationRegistrations) {
  RecordingSink kept, dropped;
  ASSERT_NE(bus.RegisterDeviceNotification(kept), nullptr);
  const DeviceNotifyHandle droppedHandle = bus.RegisterDeviceNotification(dropped);
  ASSERT_NE(droppedHandle, nullptr);
  bus.UnregisterDeviceNotification(droppedHandle);
  bus.SetRegistrationFails(true);
  RecordingSink refused;
  EXPECT_EQ(bus.RegisterDeviceNotification(refused), nullptr);
  // This counts the attempts to register, so the one withdrawn and the one refused are both
  // included.
  EXPECT_EQ(bus.RegistrationCount(), 3u);

  auto mouse = std::make_shared<VirtualHidDevice>("virtual:mouse", 1, 2);
  bus.Plug(mouse);
  bus.Unplug("virtual:mouse");
  bus.Unplug("virtual:mouse");  // gone already: no second event
  EXPECT_EQ(kept.events, std::vector<uint32_t>({kDbtDeviceArrival, kDbtDeviceRemoveComplete}));
  EXPECT_TRUE(dropped.events.empty());
  EXPECT_TRUE(refused.events.empty());
}

// A worker exchanges frames while another thread plugs and unplugs a second device, as the
// dialog's thread and the update worker share the bus.
TEST_F(VirtualBusTest, ExchangesSurviveConcurrentPlugging) {
  Connect();
  // Registered after Connect, so only the second device's events are counted at the end.
  RecordingSink sink;
  ASSERT_NE(bus.RegisterDeviceNotification(sink), nullptr);
  constexpr int kRounds = 300;
  int answered = 0;
  std::thread worker([&] {
    for (int i = 0; i < kRounds; ++i) {
      const Report probe = Request(CMD_QUERY_TYPE, 2);
      // A failed write skips the round and shows up as a lower count after the join.
      if (!bus.WriteReport(handle, probe.data(), kReportSize)) continue;
      uint8_t raw[kReportSize] = {};
      if (bus.ReadReport(handle, raw, kReadTimeoutMs) == ReadResult::kReport &&
          AnsweredCommand(std::to_array(raw)) == CMD_QUERY_TYPE) {
        ++answered;
      }
    }
  });
  auto mouse = std::make_shared<VirtualHidDevice>("virtual:mouse", 1, 2);
  for (int i = 0; i < kRounds; ++i) {
    bus.Plug(mouse);
    // Listing runs between plug and unplug, so the bus is also read while the worker exchanges
    // frames.
    std::vector<HidInterfaceInfo> listed;
    bus.Enumerate(listed);
    bus.Unplug("virtual:mouse");
  }
  // Only the worker changes the count, and the join puts its last change before the check, so a
  // plain int is enough.
  worker.join();
  EXPECT_EQ(answered, kRounds);
  // One arrival and one removal a round, 2 * 300 = 600 in all.
  EXPECT_EQ(sink.events.size(), 2u * kRounds);
}

}  // namespace
}  // namespace halvex
