#include <gtest/gtest.h>

#include <string>

#include "image/crc16.h"
#include "protocol/command_frame.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/update_rig.h"

namespace halvex {
namespace {

using testing::ScopedUiLanguage;
using testing::UpdateArea;
using testing::UpdateRig;

// Image offset kStart lands at flash offset 0, so the tests add it to the size of an area to get
// the end of the body.
constexpr uint32_t kStart = 0x2000;  // the virtual controller's default update start

// Keeps the low byte of each UTF-16 unit, so that a failed comparison prints readable ASCII parts.
// Characters that differ just in the high byte become equal, so this alone doesn't prove that two
// texts match.
std::string Narrow(const std::u16string& text) {
  return std::string(text.begin(), text.end());
}

// Describes an image whose update area is areaBytes long: the body ends at kStart + areaBytes and
// the area begins at kStart. With 0 the area is empty.
SampleImageSpec Image(uint32_t areaBytes) {
  SampleImageSpec spec;
  spec.fileContent = kStart + areaBytes;
  return spec;
}

// Commands in the order the controller received them.
std::vector<uint16_t> Commands(const UpdateRig& rig) {
  std::vector<uint16_t> commands;
  // Byte 0 stands before the 64-byte frame, so the command, at bytes 1 and 2 of the frame, is
  // found at 2 and 3 here, low byte first.
  for (const RecordedReport& report : rig.Wire()) commands.push_back(LoadLe16(&report.bytes[2]));
  return commands;
}

// Flash offsets named by the requests of one command, in wire order, so a comparison checks both
// which units or blocks were touched and in what sequence.
std::vector<uint32_t> Offsets(const UpdateRig& rig, uint16_t command) {
  std::vector<uint32_t> offsets;
  for (const RecordedReport& report : rig.Wire()) {
    if (LoadLe16(&report.bytes[2]) != command) continue;
    // Block checksum requests carry their block address in the payload, the others in `offset`.
    offsets.push_back(command == CMD_BLOCK_CRC ? LoadLe32(&report.bytes[18])
                                               : LoadLe32(&report.bytes[14]));
  }
  return offsets;
}

TEST(UpdateSequenceTest, CompletedUpdateWritesVerifiesAndReports) {
  ScopedUiLanguage english("en_US.UTF-8");
  UpdateRig rig;
  rig.Connect();
  rig.ChooseImage(Image(0x2A00));
  const UpdateOutcome outcome = rig.Run();

  EXPECT_EQ(outcome.exit, UpdateExit::kCompleted);
  EXPECT_TRUE(outcome.headBlocksVerified);
  EXPECT_EQ(rig.state.g_bUpdating, 0);
  EXPECT_FALSE(rig.view.buttonEnabled);
  // The bar is set back to 0 at the end of a completed run, so the last value is not 100.
  EXPECT_EQ(rig.view.progress.back(), 0u);
  EXPECT_TRUE(rig.view.successLabelShown);
  ASSERT_EQ(rig.view.messages.size(), 1u);
  EXPECT_EQ(rig.view.messages[0].text, u"Updated successful!");
  EXPECT_EQ(rig.view.messages[0].caption, u"Halvex Update v2.16");
  EXPECT_FALSE(rig.state.g_fileImage.IsOpen());
  EXPECT_EQ(rig.LogLines().back(), u"写入成功\r\n");

  // total 0x2A00 in units of 0x1000: three units erased; block 2 checked before the head is
  // saved, blocks 0 and 1 after it; the end of the update last.
  EXPECT_EQ(Offsets(rig, CMD_ERASE), (std::vector<uint32_t>{0, 0x1000, 0x2000}));
  EXPECT_EQ(Offsets(rig, CMD_BLOCK_CRC), (std::vector<uint32_t>{0x2000, 0, 0x1000}));
  const auto commands = Commands(rig);
  EXPECT_EQ(commands.front(), CMD_FLASH_INFO);
  EXPECT_EQ(commands.back(), CMD_END_UPDATE);
  // Rounds up: 0x2A00 is 10752 bytes, 233 chunks of 46 make 10718, and the remaining 34 bytes need
  // chunk 234.
  EXPECT_EQ(rig.controller->CountReceived(CMD_WRITE_DATA), (0x2A00u + 45) / 46);

  // The area is cut from the image at kStart but compared with the flash from its beginning,
  // because flash offsets count from the update start.
  const auto area = UpdateArea(rig.image, kStart, kStart + 0x2A00);
  EXPECT_TRUE(std::equal(area.begin(), area.end(), rig.controller->Flash().begin()));
}

TEST(UpdateSequenceTest, SuccessMessageFollowsTheUiLanguage) {
  ScopedUiLanguage chinese("zh_CN.UTF-8");
  UpdateRig rig;
  rig.Connect();
  rig.ChooseImage(Image(100));
  ASSERT_EQ(rig.Run().exit, UpdateExit::kCompleted);
  ASSERT_EQ(rig.view.messages.size(), 1u);
  EXPECT_EQ(rig.view.messages[0].text, u"更新成功!");
  EXPECT_EQ(rig.view.messages[0].caption, u"Halvex Update v2.16");
}

// The area of 0x40000 bytes needs offsets above 0xFFFF, so an offset cut to 16 bits would write
// over the start of the flash and fail the comparison.
TEST(UpdateSequenceTest, QuarterMebibyteImageLandsInFlashByteForByte) {
  UpdateRig rig;
  rig.Connect();
  rig.ChooseImage(Image(256 * 1024));
  ASSERT_EQ(rig.Run().exit, UpdateExit::kCompleted);
  const auto area = UpdateArea(rig.image, kStart, kStart + 256 * 1024);
  const auto& flash = rig.controller->Flash();
  EXPECT_TRUE(std::equal(area.begin(), area.end(), flash.begin()));
  // area.size() is the index of the first byte after the area, which must still read as erased.
  EXPECT_EQ(flash[area.size()], 0xFF) << "nothing is written behind the area";
}

TEST(UpdateSequenceTest, LogOfASmallUpdateIsByteExact) {
  VirtualControllerSettings settings;
  settings.updateStart = 0;
  UpdateRig rig(settings);
  rig.Connect();
  // 92 body bytes: two chunks of 46, nothing after the body.
  SampleImageSpec spec;
  spec.fileContent = 92;
  rig.ChooseImage(spec);
  ASSERT_EQ(rig.Run().exit, UpdateExit::kCompleted);

  // Rebuilds the log's dump format on its own rather than calling loglines, so an error there
  // can't hide in the expected text. It starts at byte 1 because the dump covers the frame without
  // the byte before it, and it leaves out a leading zero: 0x05 gives "5 ", 0x2E gives "2e ".
  auto hex = [](const std::vector<uint8_t>& report) {
    std::u16string dump;
    static const char16_t* digits = u"0123456789abcdef";
    for (size_t i = 1; i < report.size(); ++i) {
      if (report[i] >= 16) dump += digits[report[i] >> 4];
      dump += digits[report[i] & 15];
      dump += u' ';
    }
    return dump;
  };
  // 0x5c is the body length of 92.
  std::u16string expected = u"开始升级\r\nfileContent:5c---ret:1\r\n";
  const auto& received = rig.controller->Received();
  const auto& sent = rig.controller->Sent();
  // The loop below pairs request i with answer i, which holds only if no request went unanswered.
  ASSERT_EQ(received.size(), sent.size()) << "the controller answered every request";
  for (size_t i = 0; i < received.size(); ++i) {
    // Of all the exchanges, just the writes leave lines in the log; the layout request shows up as
    // the fileContent line alone, and erases and checksums add nothing when they succeed.
    if (LoadLe16(&received[i].bytes[2]) != CMD_WRITE_DATA) continue;
    expected += u"writebuffer:" + hex(received[i].bytes) + u"\r\nret1\r\niResult0\r\n";
    expected += u"readbuffer:" + hex(sent[i].bytes) + u"\r\n";
  }
  expected += u"写入成功\r\n";
  rig.state.g_fileLog.Close();
  const std::u16string log = testing::ReadLogText(rig.logPath);
  // The narrowed texts come first for a readable failure message; the full comparison after it
  // also catches differences in the high bytes.
  EXPECT_EQ(Narrow(log), Narrow(expected));
  EXPECT_EQ(log, expected);
}

TEST(UpdateSequenceTest, ProgressCountsTheBytesReadBehindEachChunk) {
  // 92-byte area with 28 bytes after the body: 46 progress bytes after the first chunk, then
  // 46 + 28 = 74 after the second. The unsent trailing bytes are part of block 0 as the file
  // holds it, so its comparison fails afterwards.
  VirtualControllerSettings settings;
  settings.updateStart = 0;
  UpdateRig rig(settings);
  rig.Connect();
  SampleImageSpec spec;
  spec.fileContent = 92;
  spec.trailingBytes = 28;
  rig.ChooseImage(spec);
  const UpdateOutcome outcome = rig.Run();
  // Percent of the 92-byte area, rounded down: 46 of 92 is 50, and 74 of 92 is 80.4, shown as 80.
  // The run fails its check, so no reset to 0 follows.
  EXPECT_EQ(rig.view.progress, (std::vector<uint32_t>{0, 50, 80}));
  EXPECT_EQ(outcome.exit, UpdateExit::kVerifyMismatch);
  EXPECT_EQ(outcome.block, 0u);
}

// One way for an update to end: the image, controller layout and faults that lead there, then the
// state expected afterwards. The field updating is compared with g_bUpdating.
struct ExitCase {
  const char* name;
  SampleImageSpec image;
  VirtualControllerSettings settings;
  std::vector<VirtualFault> faults;
  UpdateExit exit;
  const char16_t* lastLine;  // null: not checked here
  int updating;
  bool buttonEnabled;
  bool imageOpen;
};

VirtualControllerSettings WithLayout(uint32_t updateStart, uint32_t eraseUnitSize) {
  VirtualControllerSettings settings;
  settings.updateStart = updateStart;
  settings.eraseUnitSize = eraseUnitSize;
  return settings;
}

// The default pid equals the gamepad_type that the update expects. A bodyBytes smaller than
// fileContent gives an image that ends before the length its header claims.
SampleImageSpec Spec(uint32_t fileContent, uint32_t pid = 0x201E, uint32_t bodyBytes = ~0u) {
  SampleImageSpec spec;
  spec.fileContent = fileContent;
  spec.pid = pid;
  spec.bodyBytes = bodyBytes;
  return spec;
}

using K = VirtualFault::Kind;
constexpr uint32_t kArea = 0x2A00;  // three blocks: 2 is checked before the head, 0 and 1 after

// The third number of a fault picks the request it hits: with kArea, checksum request 1 is for
// block 2 and request 2 for block 0. For kCorruptBlock the last number is the block. 0x1201E
// shares its low 16 bits with 0x201E, so the ids must be compared in full. In AreaWraps, 0x1FFF -
// 0x2000 would wrap to 0xFFFFFFFF. A type mismatch or invalid layout clears the updating flag and
// leaves the button enabled; the other failures keep the flag set and the button disabled.
const ExitCase kExitCases[] = {
    {"ForeignProduct",
     Spec(kStart + kArea, 0x201F),
     {},
     {},
     UpdateExit::kTypeMismatch,
     u"升级固件不匹配:gamepad_type:201e---pid:201f\r\n",
     0,
     true,
     true},
    {"ProductWithHighBitsSet",
     Spec(kStart + kArea, 0x1201E),
     {},
     {},
     UpdateExit::kTypeMismatch,
     u"升级固件不匹配:gamepad_type:201e---pid:1201e\r\n",
     0,
     true,
     true},
    {"NoFlashInfo",
     Spec(kStart + kArea),
     {},
     {{K::kSilent, CMD_FLASH_INFO, 1, 0, 0}},
     UpdateExit::kNoFlashInfo,
     u"fileContent:4a00---ret:0\r\n",
     1,
     false,
     true},
    {"EmptyBody",
     Spec(0),
     {},
     {},
     UpdateExit::kNoFlashInfo,
     u"fileContent:0---ret:1\r\n",
     1,
     false,
     true},
    {"AreaEmpty",
     Spec(kStart),
     {},
     {},
     UpdateExit::kInvalidLayout,
     u"invalid update area:fileContent:2000---updateStart:2000---eraseUnitSize:1000\r\n",
     0,
     true,
     true},
    {"AreaWraps",
     Spec(kStart - 1),
     {},
     {},
     UpdateExit::kInvalidLayout,
     u"invalid update area:fileContent:1fff---updateStart:2000---eraseUnitSize:1000\r\n",
     0,
     true,
     true},
    {"EraseUnitZero",
     Spec(kStart + kArea),
     WithLayout(kStart, 0),
     {},
     UpdateExit::kInvalidLayout,
     u"invalid update area:fileContent:4a00---updateStart:2000---eraseUnitSize:0\r\n",
     0,
     true,
     true},
    {"ChunkNotAcknowledged",
     Spec(kStart + kArea),
     {},
     {{K::kSilent, CMD_WRITE_DATA, 3, 0, 0}},
     UpdateExit::kWriteFailed,
     u"写入失败\r\n",
     1,
     false,
     true},
    {"ImageEndsInsideTheArea",
     Spec(kStart + kArea, 0x201E, kStart + 100),
     {},
     {},
     UpdateExit::kWriteFailed,
     u"写入失败\r\n",
     1,
     false,
     true},
    {"LaterBlockUnanswered",
     Spec(kStart + kArea),
     {},
     {{K::kSilent, CMD_BLOCK_CRC, 1, 0, 0}},
     UpdateExit::kVerifyNoAnswer,
     nullptr,
     1,
     false,
     true},
    {"LaterBlockDiffers",
     Spec(kStart + kArea),
     {},
     {{K::kCorruptBlock, CMD_BLOCK_CRC, 1, 0, 2}},
     UpdateExit::kVerifyMismatch,
     nullptr,
     1,
     false,
     true},
    {"HeadBlockUnanswered",
     Spec(kStart + kArea),
     {},
     {{K::kSilent, CMD_BLOCK_CRC, 2, 0, 0}},
     UpdateExit::kVerifyNoAnswer,
     nullptr,
     1,
     false,
     true},
    {"HeadBlockDiffers",
     Spec(kStart + kArea),
     {},
     {{K::kCorruptBlock, CMD_BLOCK_CRC, 1, 0, 0}},
     UpdateExit::kVerifyMismatch,
     nullptr,
     1,
     false,
     false},
    {"SaveHeadUnanswered",
     Spec(kStart + kArea),
     {},
     {{K::kSilent, CMD_SAVE_HEAD, 1, 0, 0}},
     UpdateExit::kCompleted,
     u"写入成功\r\n",
     0,
     false,
     false},
    {"EndOfUpdateUnanswered",
     Spec(kStart + kArea),
     {},
     {{K::kSilent, CMD_END_UPDATE, 1, 0, 0}},
     UpdateExit::kCompleted,
     u"写入成功\r\n",
     0,
     false,
     false},
};

class UpdateExitTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(UpdateExitTest, LeavesLogFlagButtonAndImageAsTheExitDemands) {
  const ExitCase& c = GetParam();
  UpdateRig rig(c.settings);
  // Faults are in place before the run, since they are matched against requests as these arrive.
  for (const VirtualFault& fault : c.faults) rig.controller->AddFault(fault);
  rig.Connect();
  // Set to true first, so that a false at the end must come from the calls that follow.
  rig.view.buttonEnabled = true;
  rig.ChooseImage(c.image);
  const UpdateOutcome outcome = rig.Run();

  EXPECT_EQ(outcome.exit, c.exit);
  if (c.lastLine != nullptr) {
    EXPECT_EQ(Narrow(rig.LogLines().back()), Narrow(c.lastLine));
  }
  EXPECT_EQ(rig.state.g_bUpdating, c.updating);
  EXPECT_EQ(rig.view.buttonEnabled, c.buttonEnabled);
  EXPECT_EQ(rig.state.g_fileImage.IsOpen(), c.imageOpen);
  // Success is told only where every block was compared.
  const bool success = c.exit == UpdateExit::kCompleted && outcome.headBlocksVerified;
  EXPECT_EQ(rig.view.successLabelShown, success);
  EXPECT_EQ(rig.view.messages.size(), success ? 1u : 0u);
  // Nothing is erased unless the layout made sense.
  if (c.exit == UpdateExit::kTypeMismatch || c.exit == UpdateExit::kNoFlashInfo ||
      c.exit == UpdateExit::kInvalidLayout) {
    EXPECT_EQ(rig.controller->CountReceived(CMD_ERASE), 0u);
  }
  if (c.exit == UpdateExit::kTypeMismatch) {
    // The product id is compared before the first request, so a foreign image causes no traffic at
    // all.
    EXPECT_TRUE(rig.Wire().empty());
  }
}

// The case name becomes part of the test name, where GoogleTest accepts letters, digits and
// underscores and needs unique names; hence no spaces in the table.
INSTANTIATE_TEST_SUITE_P(Exits, UpdateExitTest, ::testing::ValuesIn(kExitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateSequenceTest, SaveHeadWithoutAnswerSkipsTheHeadBlocks) {
  UpdateRig rig;
  rig.controller->AddFault({K::kSilent, CMD_SAVE_HEAD, 1, 0, 0});
  rig.Connect();
  rig.ChooseImage(Image(kArea));
  const UpdateOutcome outcome = rig.Run();
  EXPECT_EQ(outcome.exit, UpdateExit::kCompleted);
  EXPECT_FALSE(outcome.headBlocksVerified);
  // Block 2 is checked before the head is saved, so it is the one checksum request left once the
  // head blocks are skipped.
  EXPECT_EQ(Offsets(rig, CMD_BLOCK_CRC), (std::vector<uint32_t>{0x2000}));
  // Not every block was compared: no success is told, the front tells what was left out.
  EXPECT_FALSE(rig.view.successLabelShown);
  EXPECT_TRUE(rig.view.messages.empty());
  // The end of the update is still sent, although the head was not confirmed.
  EXPECT_TRUE(rig.controller->EndUpdateReceived());
}

TEST(UpdateSequenceTest, SmallAreasCheckBothHeadBlocksAndNothingBefore) {
  // 100 bytes need one erase unit and 0x1800 bytes need two, so there is no block from 2 upwards
  // to check before the head. Block 1 is requested even for 100 bytes, where it lies wholly behind
  // the area.
  for (uint32_t area : {100u, 0x1800u}) {
    UpdateRig rig;
    rig.Connect();
    rig.ChooseImage(Image(area));
    EXPECT_EQ(rig.Run().exit, UpdateExit::kCompleted) << area;
    EXPECT_EQ(Offsets(rig, CMD_BLOCK_CRC), (std::vector<uint32_t>{0, 0x1000})) << area;
  }
}

TEST(UpdateSequenceTest, SmallEraseUnitsStillVerifyWholeBlocks) {
  // 0x2A00 bytes in units of 0x800: six units erased, and blocks 2 to 5 of 4096 bytes checked
  // before the head, reaching past the area into erased flash.
  UpdateRig rig(WithLayout(kStart, 0x800));
  rig.Connect();
  rig.ChooseImage(Image(kArea));
  EXPECT_EQ(rig.Run().exit, UpdateExit::kCompleted);
  EXPECT_EQ(Offsets(rig, CMD_ERASE),
            (std::vector<uint32_t>{0, 0x800, 0x1000, 0x1800, 0x2000, 0x2800}));
  // The number of blocks follows the number of erase units, six here, while a block stays at
  // 0x1000 bytes. The last unit ends at 0x2FFF, so blocks 3 to 5 were not erased by this run and
  // match because the flash started out erased.
  EXPECT_EQ(Offsets(rig, CMD_BLOCK_CRC),
            (std::vector<uint32_t>{0x2000, 0x3000, 0x4000, 0x5000, 0, 0x1000}));
}

TEST(UpdateSequenceTest, EraseThatCannotBeSentEndsTheEraseButNotTheTransfer) {
  // The controller leaves the bus when the fourth erase request arrives.
  UpdateRig rig;
  rig.controller->AddFault({K::kUnplug, CMD_ERASE, 4, 1, 0});
  rig.Connect();
  rig.ChooseImage(Image(0x5000));
  const UpdateOutcome outcome = rig.Run();
  EXPECT_EQ(outcome.exit, UpdateExit::kWriteFailed);
  EXPECT_TRUE(outcome.eraseFailed);
  // What the front needs to tell which unit of how many was lost.
  EXPECT_EQ(outcome.eraseFailedOffset, 0x3000u);
  EXPECT_EQ(outcome.eraseUnitSize, 0x1000u);
  EXPECT_EQ(outcome.bytesWritten, 0u);
  const auto lines = rig.LogLines();
  auto failure = std::find(lines.begin(), lines.end(),
                           u"擦除失败:eraseFlashOffset:3000---eraseUnitSize:1000\r\n");
  ASSERT_NE(failure, lines.end());
  ASSERT_NE(failure + 1, lines.end());
  EXPECT_EQ(Narrow(failure[1]).rfind("writebuffer:5 3 0 0 0 2e 0 ", 0), 0u)
      << "the first chunk's frame follows at once";
  EXPECT_EQ(rig.controller->CountReceived(CMD_ERASE), 4u);
}

TEST(UpdateSequenceTest, EraseThatIsNeverAnsweredGivesUpAndTheCheckDecides) {
  // Erases are carried out but never answered: each unit costs the bounded wait, the first
  // failure ends the erase phase, and the transfer and checks go on.
  UpdateRig rig;
  rig.controller->AddFault({K::kSilent, CMD_ERASE, 1, 0, 0});
  rig.Connect();
  rig.ChooseImage(Image(kArea));
  const uint64_t start = rig.clock.NowMs();
  const UpdateOutcome outcome = rig.Run();
  EXPECT_TRUE(outcome.eraseFailed);
  EXPECT_EQ(outcome.eraseFailedOffset, 0u);
  // One request in total: the erase is not sent again during the wait, and units 1 and 2 are not
  // attempted.
  EXPECT_EQ(rig.controller->CountReceived(CMD_ERASE), 1u);
  EXPECT_EQ(outcome.exit, UpdateExit::kCompleted) << "fresh flash needs no erase to match";
  // 10,000 ms on the rig's clock. It is a lower bound because the rest of the update takes time as
  // well.
  EXPECT_GE(rig.clock.NowMs() - start, 50u * 200u);
}

TEST(UpdateSequenceTest, SlowEraseIsWaitedFor) {
  VirtualControllerSettings settings;
  // Well within the 10,000 ms that an unanswered erase takes to give up in the test above.
  settings.eraseTimeMs = 3000;
  UpdateRig rig(settings);
  rig.Connect();
  rig.ChooseImage(Image(kArea));
  const UpdateOutcome outcome = rig.Run();
  EXPECT_EQ(outcome.exit, UpdateExit::kCompleted);
  EXPECT_FALSE(outcome.eraseFailed);
}

TEST(UpdateSequenceTest, OldFirmwareLeftByAnUnansweredEraseIsCaughtByTheCheck) {
  // The first unit's erase goes unanswered, so units 1 and 2 are never erased; programming
  // only clears bits, so the old firmware shows through and success must not be reported.
  UpdateRig rig;
  auto& flash = rig.controller->MutableFlash();
  // A program step can turn 1 bits to 0 but not back: writing 0xFF over 0x5A leaves 0x5A, so a
  // unit that was not erased keeps traces of the old content.
  std::fill(flash.begin(), flash.end(), 0x5A);
  rig.controller->AddFault({K::kSilent, CMD_ERASE, 1, 0, 0});
  rig.Connect();
  rig.ChooseImage(Image(kArea));
  const UpdateOutcome outcome = rig.Run();
  EXPECT_EQ(outcome.exit, UpdateExit::kVerifyMismatch);
  // Block 2 is the first to be compared, and its unit was never erased, so the run ends there
  // before the head is saved.
  EXPECT_EQ(outcome.block, 2u);
  EXPECT_TRUE(rig.view.messages.empty());
}

// Asks the engine to stop at the first report of `kind` with at least `fromIndex`.
struct StoppingView : testing::RecordingView {
  StoppingView(UpdatePhase::Kind stopKind, uint32_t stopFromIndex)
      : kind(stopKind), fromIndex(stopFromIndex) {}
  // Runs inside the engine's own call, so the request is made in the middle of a phase and the
  // engine acts on it when it next looks. The base class records the phase first, so the report
  // that triggers the stop is kept too.
  void OnPhase(const UpdatePhase& phase) override {
    RecordingView::OnPhase(phase);
    if (phase.kind == kind && phase.index >= fromIndex) engine->RequestStop();
  }
  UpdatePhase::Kind kind;
  uint32_t fromIndex;
  // Set after construction, because the engine takes the view as a constructor argument. It must
  // be set before the run, as OnPhase uses it without a check.
  CUpdateEngine* engine = nullptr;
};

TEST(UpdateSequenceTest, StopRequestEndsAfterTheCurrentExchange) {
  UpdateRig rig;
  // 460 bytes are ten chunks of 46, which gives the ten write requests expected below.
  StoppingView view(UpdatePhase::Kind::kWrite, 460);
  CUpdateEngine engine(rig.hid, rig.state, rig.clock, view);
  view.engine = &engine;
  rig.Connect();
  rig.ChooseImage(Image(kArea));
  // The image was chosen through the rig, whose own engine holds the parsed header. This second
  // engine shares the rig's state, and with it the open image, but needs the header copied.
  engine.m_header = rig.engine.m_header;
  EXPECT_EQ(engine.RunUpdate().exit, UpdateExit::kStopped);
  EXPECT_EQ(rig.controller->CountReceived(CMD_WRITE_DATA), 10u);
  EXPECT_EQ(rig.controller->CountReceived(CMD_BLOCK_CRC), 0u);
}

// A stop asked for while the flash layout is requested ends the update after that exchange,
// whatever its answer: the user is told that nothing was erased, not that the controller or
// the image failed.
TEST(UpdateSequenceTest, StopDuringTheFlashLayoutRequestEndsBeforeAnyErase) {
  struct Case {
    const char* name;
    bool answered;
    uint32_t areaBytes;  // 0: the body ends where the update area begins
  };
  // Without the stop, the second and third case would end with kNoFlashInfo and kInvalidLayout, as
  // NoFlashInfo and AreaEmpty do in the table of exits. The stop has to win over both.
  for (const Case& c : {Case{"answered", true, kArea}, Case{"unanswered", false, kArea},
                        Case{"invalid layout", true, 0}}) {
    SCOPED_TRACE(c.name);
    UpdateRig rig;
    if (!c.answered) rig.controller->AddFault({K::kSilent, CMD_FLASH_INFO, 1, 0, 0});
    // Index 0 matches any report of this phase, so the stop is requested at the first one.
    StoppingView view(UpdatePhase::Kind::kFlashInfo, 0);
    CUpdateEngine engine(rig.hid, rig.state, rig.clock, view);
    view.engine = &engine;
    rig.Connect();
    rig.ChooseImage(Image(c.areaBytes));
    engine.m_header = rig.engine.m_header;
    const UpdateOutcome outcome = engine.RunUpdate();
    EXPECT_EQ(outcome.exit, UpdateExit::kStopped);
    EXPECT_FALSE(outcome.eraseStarted);
    // The request did go out, once: the stop neither cancels the exchange that is under way nor
    // lets it be repeated.
    EXPECT_EQ(rig.controller->CountReceived(CMD_FLASH_INFO), 1u);
    EXPECT_EQ(rig.controller->CountReceived(CMD_ERASE), 0u);
  }
}

TEST(UpdateSequenceTest, UpdateCompletesWhenTheLogCannotBeWritten) {
  UpdateRig rig;
  rig.Connect();
  rig.ChooseImage(Image(kArea));
  rig.state.g_fileLog.Close();  // every write now fails, as on a full disk
  EXPECT_EQ(rig.Run().exit, UpdateExit::kCompleted);
  // Shows that the update did try to log, so completing was not due to logging being skipped.
  EXPECT_GT(rig.state.g_fileLog.FailedWrites(), 0u);
}

}  // namespace
}  // namespace halvex
