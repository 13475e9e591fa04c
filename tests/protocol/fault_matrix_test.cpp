// Every way a cable, a controller and an image can go wrong, each run as a whole update (launch
// included) against the virtual controller, and held to the two promises that matter most: an
// update is never called a success unless every block it compared matched, and no case waits
// past what the protocol's own limits allow. Each row runs in both read paces, which must leave
// the same log, frames and ending wherever every answer comes within its own exchange.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/update_launch.h"
#include "controller/virtual_controller.h"
#include "hid/chid.h"
#include "image/firmware_header.h"
#include "image/sample_image.h"
#include "protocol/command_frame.h"
#include "protocol/run_state.h"
#include "protocol/update_engine.h"
#include "tests/support/pace_comparison.h"
#include "tests/support/update_invariants.h"
#include "tests/support/update_rig.h"

namespace halvex {
namespace {

using K = VirtualFault::Kind;
using testing::DeadlineClock;

constexpr uint32_t kStart = 0x2000;   // the virtual controller's default update start
constexpr uint32_t kArea = 0x4A00;    // blocks 0 to 4: 2 to 4 compared before the head, 0 and 1
                                      // after it; five erase units of 0x1000
constexpr uint32_t kLastChunk = 412;  // ceil(0x4A00 / 46)
constexpr uint32_t kLastUnit = 4;
constexpr uint32_t kReadTimeoutMs = 200;
constexpr uint8_t kOldFirmware = 0x5A;  // what the flash held before: unerased units show it

struct Case {
  std::string name;
  std::vector<VirtualFault> faults;
  UpdateExit exit = UpdateExit::kCompleted;
  uint32_t block = 0;  // of a verification exit
  // The last log line begins with this (a whole line when it ends in CR LF).
  std::u16string lastLine = u"写入成功\r\n";
  bool eraseFailed = false;
  VirtualControllerSettings settings = {};
  SampleImageSpec image = StandardImage();
  size_t fileBytes = ~size_t{0};  // the image file cut to this many bytes
  // An answer comes after its own exchange has given up on it. In fast pace the frames after
  // that exchange leave sooner, so the answer lands in another read than in paced pace and
  // the logs differ (docs/performance.md); every other row leaves the same log in both.
  bool fastDiffers = false;
  // ... and in fast pace the update then completes.
  bool fastCompletes = false;

  static SampleImageSpec StandardImage() {
    SampleImageSpec spec;
    spec.fileContent = kStart + kArea;
    return spec;
  }
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Where each phase of the standard update can be hit: the command and which of its requests.
struct Phase {
  uint16_t command;
  uint32_t occurrence;
};
constexpr Phase kFlashInfo{CMD_FLASH_INFO, 1};
constexpr Phase EraseUnit(uint32_t unit) {
  return {CMD_ERASE, unit + 1};
}
constexpr Phase Chunk(uint32_t chunk) {
  return {CMD_WRITE_DATA, chunk};
}
constexpr Phase BlockCrc(uint32_t block) {
  // Blocks 2 to 4 are asked for first, then 0 and 1.
  return {CMD_BLOCK_CRC, block >= 2 ? block - 1 : block + 4};
}
constexpr Phase kSaveHead{CMD_SAVE_HEAD, 1};
constexpr Phase kEndUpdate{CMD_END_UPDATE, 1};

std::vector<VirtualFault> At(Phase phase, K kind, uint32_t value = 0) {
  return {{kind, phase.command, phase.occurrence, 1, value}};
}

// Chunk 100 draws a stale erase answer at once and its acknowledgement `lateMs` later.
std::vector<VirtualFault> StaleThenLateAck(uint32_t lateMs) {
  return {{K::kStaleFirst, CMD_WRITE_DATA, 100, 1, CMD_ERASE},
          {K::kLate, CMD_WRITE_DATA, 100, 1, lateMs}};
}

// How long past the time-out an answer comes so that it misses its own exchange: beyond the
// one read of a plain exchange, the 50 reads of an erase, the 20 reads of a chunk's frame.
constexpr uint32_t kLateForRead = 300;
constexpr uint32_t kLateForErase = 50 * kReadTimeoutMs + 100;
constexpr uint32_t kLateForChunk = 20 * (5 + kReadTimeoutMs) + 100;

const std::u16string kNoFlashInfoLine = u"fileContent:6a00---ret:0\r\n";
const std::u16string kWriteFailure = u"写入失败\r\n";
const std::u16string kTransferEnd = u"readbuffer:";  // a verification exit writes nothing more
// The last log lines of images that the launch refuses, so that no update runs.
const std::u16string kLaunchRefused = u"文件不匹配";
const std::u16string kTruncationRefused = u"image truncated:";

Case Ends(std::string name, std::vector<VirtualFault> faults, UpdateExit exit, uint32_t block,
          std::u16string lastLine, bool eraseFailed = false) {
  Case c;
  c.name = std::move(name);
  c.faults = std::move(faults);
  c.exit = exit;
  c.block = block;
  c.lastLine = std::move(lastLine);
  c.eraseFailed = eraseFailed;
  return c;
}

Case Completes(std::string name, std::vector<VirtualFault> faults, bool eraseFailed = false) {
  return Ends(std::move(name), std::move(faults), UpdateExit::kCompleted, 0, u"写入成功\r\n",
              eraseFailed);
}

Case WithLayout(Case c, uint32_t updateStart, uint32_t eraseUnitSize) {
  c.settings.updateStart = updateStart;
  c.settings.eraseUnitSize = eraseUnitSize;
  return c;
}

Case WithImage(Case c, uint32_t fileContent, uint32_t pid = gamepad_type,
               uint32_t bodyBytes = ~0u) {
  c.image.fileContent = fileContent;
  c.image.pid = pid;
  c.image.bodyBytes = bodyBytes;
  return c;
}

Case WithFlashSize(Case c, uint32_t flashSize) {
  c.settings.flashSize = flashSize;
  return c;
}

Case WithEraseTime(Case c, uint32_t eraseTimeMs) {
  c.settings.eraseTimeMs = eraseTimeMs;
  return c;
}

Case CutTo(Case c, size_t fileBytes) {
  c.fileBytes = fileBytes;
  return c;
}

Case FastDiffers(Case c, bool fastCompletes = false) {
  c.fastDiffers = true;
  c.fastCompletes = fastCompletes;
  return c;
}

// The row as it ends in fast pace.
Case InPace(const Case& c, ReadPace pace) {
  if (pace == ReadPace::kPaced || !c.fastCompletes) return c;
  Case fast = c;
  fast.exit = UpdateExit::kCompleted;
  fast.block = 0;
  fast.lastLine = u"写入成功\r\n";
  return fast;
}

constexpr auto kNoInfo = UpdateExit::kNoFlashInfo;
constexpr auto kWriteFailed = UpdateExit::kWriteFailed;
constexpr auto kNoAnswer = UpdateExit::kVerifyNoAnswer;
constexpr auto kMismatch = UpdateExit::kVerifyMismatch;

// The value that makes a fault of this kind hit a phase of this command: a late answer misses
// its own exchange, and an answer to another command names one that was not asked; every
// other kind takes the value given.
uint32_t ValueFor(K kind, uint16_t command, uint32_t value) {
  if (kind == K::kWrongCommand) return command == CMD_WRITE_DATA ? CMD_ERASE : CMD_WRITE_DATA;
  if (kind != K::kLate) return value;
  if (command == CMD_ERASE) return kLateForErase;
  if (command == CMD_WRITE_DATA) return kLateForChunk;
  return kLateForRead;
}

// One kind of misbehaviour at every phase. A controller that says nothing, says it too late,
// answers another command or garbles its lead bytes loses the same exchange; they differ on
// the wire and in the log, and in where a late answer lands.
std::vector<Case> AtEveryPhase(const std::string& kind, K fault, uint32_t value = 0) {
  const auto at = [&](Phase phase) {
    return At(phase, fault, ValueFor(fault, phase.command, value));
  };
  std::vector<Case> cases = {
      Ends(kind + "AtFlashInfo", at(kFlashInfo), kNoInfo, 0, kNoFlashInfoLine),
      Ends(kind + "AtBlock2Crc", at(BlockCrc(2)), kNoAnswer, 2, kTransferEnd),
      Ends(kind + "AtLastBlockCrc", at(BlockCrc(4)), kNoAnswer, 4, kTransferEnd),
      Ends(kind + "AtBlock0Crc", at(BlockCrc(0)), kNoAnswer, 0, kTransferEnd),
      Ends(kind + "AtBlock1Crc", at(BlockCrc(1)), kNoAnswer, 1, kTransferEnd),
      // The controller's answer to the end of the update never mattered.
      Completes(kind + "AtEndOfUpdate", at(kEndUpdate)),
  };
  const auto add = [&](Case c) { cases.push_back(std::move(c)); };
  if (fault == K::kUnplug) {
    // Gone for good: the erase phase stops at the lost unit and the first chunk cannot be sent.
    for (uint32_t unit : {0u, 2u, kLastUnit}) {
      add(Ends(kind + "AtEraseUnit" + std::to_string(unit), at(EraseUnit(unit)), kWriteFailed, 0,
               kWriteFailure, true));
    }
    for (uint32_t chunk : {1u, 200u, kLastChunk}) {
      add(Ends(kind + "AtChunk" + std::to_string(chunk), at(Chunk(chunk)), kWriteFailed, 0,
               kWriteFailure));
    }
    // A save-head that never left the host cannot have been carried out.
    add(Ends(kind + "AtSaveHead", at(kSaveHead), kNoAnswer, 0, kTransferEnd));
    return cases;
  }
  // The lost erase answer ends the erase phase; the units after it keep the old firmware,
  // which the first compared block in them shows. The last unit was erased all the same.
  // A late erase answer comes during the transfer, when the two paces have reached different
  // chunks.
  const bool late = fault == K::kLate;
  const auto lateDiffers = [late](Case c) { return late ? FastDiffers(std::move(c)) : c; };
  add(lateDiffers(Ends(kind + "AtEraseUnit0", at(EraseUnit(0)), kMismatch, 2, kTransferEnd, true)));
  add(lateDiffers(Ends(kind + "AtEraseUnit2", at(EraseUnit(2)), kMismatch, 3, kTransferEnd, true)));
  add(lateDiffers(Completes(kind + "AtEraseUnit4", at(EraseUnit(kLastUnit)), true)));
  if (late) {
    // A late acknowledgement is taken for a later chunk's, and so on down the transfer: one is
    // still waiting when block 2 is asked for, and that read answers nothing. The update fails
    // although the flash is right; it is never called a success. Behind the last chunk the
    // checks run before the late one comes. In fast pace, against a controller that answers
    // at once, the rest of the transfer and the checks are over before the late one comes,
    // and the update completes; only the closing read, whose answer never mattered, takes it.
    add(FastDiffers(Ends(kind + "AtChunk1", at(Chunk(1)), kNoAnswer, 2, kTransferEnd), true));
    add(FastDiffers(Ends(kind + "AtChunk200", at(Chunk(200)), kNoAnswer, 2, kTransferEnd), true));
    add(Completes(kind + "AtChunk" + std::to_string(kLastChunk), at(Chunk(kLastChunk))));
  } else {
    // The chunk's frame is sent again and that one is answered.
    for (uint32_t chunk : {1u, 200u, kLastChunk}) {
      add(Completes(kind + "AtChunk" + std::to_string(chunk), at(Chunk(chunk))));
    }
  }
  // An unanswered save-head skips blocks 0 and 1 and still completes.
  add(Completes(kind + "AtSaveHead", at(kSaveHead)));
  return cases;
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const auto& group : {
           AtEveryPhase("Unplugged", K::kUnplug),
           AtEveryPhase("Silent", K::kSilent),
           AtEveryPhase("Late", K::kLate),
           AtEveryPhase("AnswersAnotherCommand", K::kWrongCommand),
           AtEveryPhase("WrongLead", K::kWrongLead, 0x06),
       }) {
    cases.insert(cases.end(), group.begin(), group.end());
  }
  const std::vector<Case> more = {
      Ends("CrcMismatchInBlock0", At(BlockCrc(0), K::kCorruptBlock, 0), kMismatch, 0, kTransferEnd),
      Ends("CrcMismatchInBlock1", At(BlockCrc(1), K::kCorruptBlock, 1), kMismatch, 1, kTransferEnd),
      Ends("CrcMismatchInBlock2", At(BlockCrc(2), K::kCorruptBlock, 2), kMismatch, 2, kTransferEnd),
      Ends("CrcMismatchInLastBlock", At(BlockCrc(4), K::kCorruptBlock, 4), kMismatch, 4,
           kTransferEnd),

      // Acknowledgements lost in a row from chunk 100 on: four are made up for by the fifth
      // frame, five use up every attempt.
      Completes("Loses1Ack", {{K::kSilent, CMD_WRITE_DATA, 100, 1, 0}}),
      Completes("Loses4Acks", {{K::kSilent, CMD_WRITE_DATA, 100, 4, 0}}),
      Ends("Loses5Acks", {{K::kSilent, CMD_WRITE_DATA, 100, 5, 0}}, kWriteFailed, 0, kWriteFailure),
      Ends("Loses20Acks", {{K::kSilent, CMD_WRITE_DATA, 100, 20, 0}}, kWriteFailed, 0,
           kWriteFailure),
      // Answers to another command, at once, for frames in a row from chunk 100 on: the frames
      // after the first have one read each, which returns early, and then are sent again.
      Completes("AnotherCommandAnswersFourFrames",
                {{K::kWrongCommand, CMD_WRITE_DATA, 100, 4, CMD_ERASE}}),
      Ends("AnotherCommandAnswersFiveFrames",
           {{K::kWrongCommand, CMD_WRITE_DATA, 100, 5, CMD_ERASE}}, kWriteFailed, 0, kWriteFailure),

      // A stale answer at once, then the acknowledgement near the end of the second read's
      // window (which ends 210 ms after the frame), at its end, and just past it. In fast
      // pace the first read returns 5 ms sooner; the second must still wait to 210 ms.
      Completes("StaleAnswerThenAckAt208ms", StaleThenLateAck(208)),
      Completes("StaleAnswerThenAckAt210ms", StaleThenLateAck(210)),
      Completes("StaleAnswerThenAckAt211ms", StaleThenLateAck(211)),

      // Erases that take 1, 50 and 51 reads of 200 ms, and one that is never answered.
      WithEraseTime(Completes("EraseNeeds1Read", {}), 100),
      WithEraseTime(Completes("EraseNeeds50Reads", {}), 49 * kReadTimeoutMs + 100),
      FastDiffers(WithEraseTime(Ends("EraseNeeds51Reads", {}, kMismatch, 2, kTransferEnd, true),
                                50 * kReadTimeoutMs + 100)),
      Ends("EraseNeverAnswered", {{K::kSilent, CMD_ERASE, 1, 0, 0}}, kMismatch, 2, kTransferEnd,
           true),

      // Images. One byte short of a head: the launch refuses it and no update runs, so there is
      // no exit to compare.
      CutTo(Ends("Image27Bytes", {}, kNoInfo, 0, kLaunchRefused), 27),
      // A head and nothing else, or a body cut short: refused before anything is erased.
      CutTo(Ends("Image28Bytes", {}, kNoInfo, 0, kTruncationRefused), 28),
      WithImage(Ends("ForeignProduct", {}, UpdateExit::kTypeMismatch, 0,
                     u"升级固件不匹配:gamepad_type:201e---pid:201f\r\n"),
                kStart + kArea, 0x201F),
      WithImage(Ends("ProductWithHighBitsSet", {}, UpdateExit::kTypeMismatch, 0,
                     u"升级固件不匹配:gamepad_type:201e---pid:1201e\r\n"),
                kStart + kArea, 0x1201E),
      WithImage(Ends("FileContent0", {}, kNoInfo, 0, u"fileContent:0---ret:1\r\n"), 0),
      WithImage(Ends("BodyShorterThanFileContent", {}, kNoInfo, 0, kTruncationRefused),
                kStart + kArea, gamepad_type, kStart + 100),
      WithImage(Ends("FileContentBelowUpdateStart", {}, UpdateExit::kInvalidLayout, 0,
                     u"invalid update area:fileContent:1fff---updateStart:2000---"
                     u"eraseUnitSize:1000\r\n"),
                kStart - 1),
      WithLayout(Ends("EraseUnitSize0", {}, UpdateExit::kInvalidLayout, 0,
                      u"invalid update area:fileContent:6a00---updateStart:2000---"
                      u"eraseUnitSize:0\r\n"),
                 kStart, 0),
      // An image larger than the controller's flash: the erase of the first unit beyond the
      // flash draws no answer, and the chunks that would go there draw none either.
      WithFlashSize(Ends("ImageLargerThanTheFlash", {}, kWriteFailed, 0, kWriteFailure, true),
                    0x3000),
      WithLayout(Completes("EraseUnitSize0x800", {}), kStart, 0x800),
      WithLayout(Completes("EraseUnitSize0x10000", {}), kStart, 0x10000),
      // One unit spans the whole area, so the erase count alone would compare blocks 0 and 1
      // only; block 3 must be compared all the same.
      WithLayout(Ends("EraseUnitSize0x10000CrcMismatchInBlock3",
                      At(BlockCrc(3), K::kCorruptBlock, 3), kMismatch, 3, kTransferEnd),
                 kStart, 0x10000),
  };
  cases.insert(cases.end(), more.begin(), more.end());
  return cases;
}

// The whole update as the dialog runs it: the probe has opened the channel and enabled the
// button, the user picks the file, the launch opens it and begins the log, the worker runs.
struct MatrixRig : testing::UpdateRig {
  MatrixRig(const Case& c, ReadPace pace) : UpdateRig(c.settings, pace) {
    image = MakeSampleImage(c.image);
    image.resize(std::min(image.size(), c.fileBytes));
    std::ofstream(imagePath, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    for (const VirtualFault& fault : c.faults) controller->AddFault(fault);
    // The earlier firmware, over the blocks the new one will use.
    auto& flash = controller->MutableFlash();
    std::fill_n(flash.begin(), std::min<size_t>(flash.size(), (kArea + 0xFFF) & ~0xFFFu),
                kOldFirmware);
    clock.SetDeadline(testing::WorstCaseUpdateMs(c.settings.updateStart, c.settings.eraseUnitSize,
                                                 c.image.fileContent));
  }

  void Run() {
    ASSERT_TRUE(hid.CheckDevice());
    ASSERT_TRUE(hid.OpenDevice());
    view.EnableUpdateButton(true);  // as the probe left it
    view.buttonCalls.clear();
    launch = PrepareUpdate(state, imagePath, {logPath}, engine.m_header).result;
    if (launch != LaunchResult::kReady) return;
    try {
      outcome = engine.RunUpdate();
    } catch (const DeadlineClock::Overrun&) {
      FAIL() << "still running at " << clock.NowMs() << " ms of virtual time";
    }
  }

  LaunchResult launch = LaunchResult::kReady;
  std::optional<UpdateOutcome> outcome;  // none when the launch refused the image
};

bool StartsWith(const std::u16string& text, const std::u16string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

class FaultMatrixTest : public ::testing::TestWithParam<std::tuple<Case, ReadPace>> {};

TEST_P(FaultMatrixTest, EndsAsTheStateTableSaysAndNeverCallsAFailureASuccess) {
  const auto& [row, pace] = GetParam();
  const Case c = InPace(row, pace);
  MatrixRig rig(c, pace);
  rig.Run();
  ASSERT_FALSE(HasFatalFailure());
  const LaunchResult launch = rig.launch;
  const std::optional<UpdateOutcome>& outcome = rig.outcome;

  rig.state.g_fileLog.Close();  // opened unshared
  const std::vector<std::u16string> lines = testing::ReadLogLines(rig.logPath);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(StartsWith(lines.back(), c.lastLine))
      << "last log line: " << std::string(lines.back().begin(), lines.back().end());

  if (!outcome) {
    // Refused at the launch: the worker never started and nothing reached the controller.
    ASSERT_TRUE(c.lastLine == kLaunchRefused || c.lastLine == kTruncationRefused)
        << "the launch refused an image it should take";
    EXPECT_EQ(launch, c.lastLine == kLaunchRefused ? LaunchResult::kImageShorterThanHead
                                                   : LaunchResult::kImageTruncated);
    EXPECT_TRUE(rig.controller->Received().empty());
    EXPECT_EQ(rig.state.g_bUpdating, 0);
    EXPECT_TRUE(rig.view.buttonEnabled);
    return;
  }
  EXPECT_EQ(outcome->exit, c.exit) << "exit " << static_cast<int>(outcome->exit);
  if (c.exit == kNoAnswer || c.exit == kMismatch) {
    EXPECT_EQ(outcome->block, c.block);
  }
  EXPECT_EQ(outcome->eraseFailed, c.eraseFailed);

  // The exits of the state table.
  const bool completed = outcome->exit == UpdateExit::kCompleted;
  const bool refusedBeforeErase =
      outcome->exit == UpdateExit::kTypeMismatch || outcome->exit == UpdateExit::kInvalidLayout;
  const bool headBlockDiffers = outcome->exit == kMismatch && outcome->block < 2;
  EXPECT_EQ(rig.state.g_bUpdating, completed || refusedBeforeErase ? 0 : 1);
  EXPECT_EQ(rig.view.buttonEnabled, refusedBeforeErase);
  EXPECT_EQ(rig.state.g_fileImage.IsOpen(), !completed && !headBlockDiffers);
  const bool transferStarted = !refusedBeforeErase && outcome->exit != UpdateExit::kNoFlashInfo;
  EXPECT_EQ(rig.view.progress.empty(), !transferStarted);
  if (completed) {
    EXPECT_EQ(rig.view.progress.back(), 0u);
  }
  if (outcome->exit == kNoAnswer || outcome->exit == kMismatch) {
    EXPECT_NE(rig.view.progress.back(), 0u) << "stands where the transfer left it";
  }
  if (!transferStarted) {
    EXPECT_EQ(rig.controller->CountReceived(CMD_ERASE), 0u);
  }

  // Success is told in the message box and the label, and only for a completed update whose
  // every block was compared.
  const bool success = completed && outcome->headBlocksVerified;
  EXPECT_EQ(rig.view.messages.size(), success ? 1u : 0u);
  EXPECT_EQ(rig.view.successLabelShown, success);
  if (!completed) return;

  EXPECT_EQ(testing::FalseSuccess(*rig.controller, rig.image, c.settings.updateStart,
                                  c.image.fileContent, outcome->headBlocksVerified),
            "");
}

INSTANTIATE_TEST_SUITE_P(Matrix, FaultMatrixTest,
                         ::testing::Combine(::testing::ValuesIn(AllCases()),
                                            ::testing::Values(ReadPace::kPaced, ReadPace::kFast)),
                         [](const auto& info) {
                           return std::get<0>(info.param).name + "_" +
                                  ReadPaceName(std::get<1>(info.param));
                         });

class FaultMatrixPaceTest : public ::testing::TestWithParam<std::tuple<Case, uint32_t>> {};

// The same row in both paces, against a controller that answers at once and one that answers
// a millisecond after each request, as one polled every millisecond does.
TEST_P(FaultMatrixPaceTest, FastPaceLeavesThePacedLogAndEnding) {
  auto [c, latency] = GetParam();
  c.settings.answerLatencyMs = latency;
  const std::string difference = testing::PaceDifference([&c](ReadPace pace) {
    MatrixRig rig(c, pace);
    rig.Run();
    return testing::TraceOf(rig, rig.outcome);
  });
  ASSERT_FALSE(HasFatalFailure());
  if (c.fastDiffers) {
    EXPECT_NE(difference, "") << "said to differ between the paces, but does not";
  } else {
    EXPECT_EQ(difference, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Matrix, FaultMatrixPaceTest,
                         ::testing::Combine(::testing::ValuesIn(AllCases()),
                                            ::testing::Values(0u, 1u)),
                         [](const auto& info) {
                           return std::get<0>(info.param).name + "_latency" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace halvex
