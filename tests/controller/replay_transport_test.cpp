/*
 * Checks that an update recorded from a virtual controller can be replayed from its file alone,
 * and that a departure from the recording is reported. Record runs Flash over a RecordingTransport
 * wrapped round the virtual bus; Replay runs the same Flash over a ReplayTransport that has only
 * the file. Both share recordingPath, so Record must come first, and several tests edit the file's
 * lines in between. The two attempts are then compared, or the divergence is checked for its kind
 * and place.
 */
#include "controller/replay_transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app/failure.h"
#include "app/update_launch.h"
#include "controller/virtual_scenarios.h"
#include "hid/recording_transport.h"
#include "tests/support/update_rig.h"

namespace halvex {
namespace {

using testing::RecordingView;
using testing::TempDir;

// What an attempt left behind that a person or a script sees.
struct Attempt {
  std::vector<uint8_t> log;
  bool probeEnabledButton = false;
  UpdateOutcome outcome;
  bool presentAfter = false;
};

// An attempt as the command line makes it: find the controller, ask its type, launch, update,
// and look for the controller again to word the ending.
Attempt Flash(HidTransport& transport, Clock& clock, ReadPace pace, const std::string& imagePath,
              const std::string& logPath) {
  Attempt attempt;
  RunState state;
  CHid hid(transport);
  RecordingView view;
  // Without a controller the attempt comes back with its defaults: an empty log and no probe
  // result.
  if (!hid.CheckDevice()) return attempt;
  CDeviceProbe(hid, state, view).ProbeDeviceType();
  attempt.probeEnabledButton = view.buttonEnabled;
  CUpdateEngine engine(hid, state, clock, view);
  engine.SetReadPace(pace);
  EXPECT_EQ(PrepareUpdate(state, imagePath, {logPath}, engine.m_header).result,
            LaunchResult::kReady);
  attempt.outcome = engine.RunUpdate();
  // The log is closed before it is read back below, so that nothing is still held in a buffer.
  state.g_fileLog.Close();
  // This second look goes through the transport as well, so it belongs to the recorded traffic and
  // the replay has to answer it.
  attempt.presentAfter = hid.CheckDevice();
  attempt.log = testing::ReadFileBytes(logPath);
  return attempt;
}

// The exit code and words that the command line would end the attempt with.
std::string Ending(const Attempt& attempt, const kv_firmware_header& header) {
  // A completed update has no failure to word. Otherwise the wording also depends on whether the
  // controller was still there afterwards.
  if (attempt.outcome.exit == UpdateExit::kCompleted) return "completed";
  const Failure failure = UpdateFailure(attempt.outcome, header, attempt.presentAfter);
  return std::to_string(ToInt(failure.code)) + " " + failure.name;
}

class ReplayTest : public ::testing::Test {
 protected:
  // Records an update with the scenario's virtual controller in virtual time.
  Attempt Record(const VirtualScenario& scenario, ReadPace pace) {
    VirtualClock clock;
    VirtualHidTransport bus(clock);
    bus.Plug(MakeVirtualController(scenario));
    RecordingWriter writer;
    EXPECT_TRUE(writer.Create(recordingPath, {"halvex-tests", ReadPaceName(pace), "00"}));
    // The recorder stands between Flash and the bus and shares their clock, so recorded times are
    // virtual times.
    RecordingTransport recorder(bus, clock, writer);
    Attempt attempt = Flash(recorder, clock, pace, imagePath, dir.Path("recorded.txt"));
    EXPECT_TRUE(writer.Finish());
    return attempt;
  }

  // Plays the file to a new attempt with no virtual controller behind it. The divergence is asked
  // for only after the whole attempt, when a recording that still has exchanges left can be
  // noticed too.
  Attempt Replay(ReadPace pace, std::optional<ReplayDivergence>& divergence) {
    VirtualClock clock;
    ReplayTransport replay(clock);
    EXPECT_TRUE(replay.Load(recordingPath));
    Attempt attempt = Flash(replay, clock, pace, imagePath, dir.Path("replayed.txt"));
    divergence = replay.Divergence();
    return attempt;
  }

  std::vector<std::string> RecordingLines() const {
    std::ifstream in(recordingPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  void WriteRecording(const std::vector<std::string>& lines) const {
    std::ofstream out(recordingPath, std::ios::trunc);
    for (const std::string& line : lines) out << line << '\n';
  }

  // The members below are initialised in this order: the image path needs the directory and the
  // image, and the header needs the image.
  TempDir dir;
  // 268 chunks: past the chunks where the scenarios lose acknowledgements or the cable.
  const std::vector<uint8_t> image = MakeSampleImage({.fileContent = 0x5000});
  const kv_firmware_header header = [this] {
    uint8_t head[kv_firmware_header::kSize];
    std::copy_n(image.begin(), kv_firmware_header::kSize, head);
    return kv_firmware_header::Parse(head);
  }();
  const std::string imagePath = [this] {
    const std::string path = dir.Path("image.dat");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<long>(image.size()));
    return path;
  }();
  const std::string recordingPath = dir.Path("update.jsonl");
};

TEST_F(ReplayTest, EveryScenarioReplaysToTheSameLogAndEndingInEitherPace) {
  for (const VirtualScenario& scenario : VirtualScenarios()) {
    for (const ReadPace pace : {ReadPace::kFast, ReadPace::kPaced}) {
      SCOPED_TRACE(scenario.name + " " + ReadPaceName(pace));
      const Attempt recorded = Record(scenario, pace);
      std::optional<ReplayDivergence> divergence;
      const Attempt replayed = Replay(pace, divergence);
      // The message is evaluated only when the check fails, so the empty optional is not
      // dereferenced on success.
      EXPECT_FALSE(divergence.has_value()) << "diverged at exchange " << divergence->exchange;
      EXPECT_EQ(replayed.log, recorded.log);
      EXPECT_EQ(replayed.probeEnabledButton, recorded.probeEnabledButton);
      EXPECT_EQ(replayed.outcome, recorded.outcome);
      EXPECT_EQ(Ending(replayed, header), Ending(recorded, header));
    }
  }
}

// The recorded device paths named the owner's machine; here each interface is a replay of
// the file, and opens by that name.
TEST_F(ReplayTest, ListsItsInterfacesAsReplaysOfTheFile) {
  Record(*FindVirtualScenario("normal"), ReadPace::kFast);
  std::vector<std::string> lines = RecordingLines();
  const std::string listing =
      R"({"t":0,"op":"list","interfaces":[{"path":"/dev/hidraw3","vendorId":4617,)"
      R"("productId":12808},{"path":"/dev/hidraw7","vendorId":4617,"productId":12808}]})";
  // The interface listing is the second line; this makes sure of it before the line is replaced.
  ASSERT_NE(lines[1].find(R"("op":"list")"), std::string::npos) << lines[1];
  lines[1] = listing;
  WriteRecording(lines);
  VirtualClock clock;
  ReplayTransport replay(clock);
  ASSERT_TRUE(replay.Load(recordingPath));
  std::vector<HidInterfaceInfo> interfaces;
  ASSERT_TRUE(replay.Enumerate(interfaces));
  ASSERT_EQ(interfaces.size(), 2u);
  EXPECT_EQ(interfaces[0].path, "replay of " + recordingPath);
  EXPECT_EQ(interfaces[1].path, "replay of " + recordingPath + " (2)");
  // The second interface is opened, to show that the name with "(2)" leads to a device as well.
  const HidHandle handle = replay.Open(interfaces[1].path, HidAccess::kReadWrite);
  ASSERT_NE(handle, kInvalidHidHandle);
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  EXPECT_TRUE(replay.GetAttributes(handle, vendorId, productId));
  EXPECT_EQ(productId, 12808);
  // The path in the recording is not a name the replay opens.
  EXPECT_EQ(replay.Open("/dev/hidraw3", HidAccess::kReadWrite), kInvalidHidHandle);
}

// The n-th report written, as its line in the recording holds it.
size_t WriteLine(const std::vector<std::string>& lines, uint64_t n) {
  for (size_t i = 0; i < lines.size(); ++i) {
    // n counts from 1 and falls only on write lines, since && stops earlier on the others. With
    // too few writes the result is lines.size(), which the caller's at() turns into an exception.
    if (lines[i].find(R"("op":"write")") != std::string::npos && --n == 0) return i;
  }
  return lines.size();
}

TEST_F(ReplayTest, AReportEditedByOneByteDivergesAtItsExchange) {
  Record(*FindVirtualScenario("normal"), ReadPace::kFast);
  std::vector<std::string> lines = RecordingLines();
  // The probe's exchange, an erase and a chunk of the transfer.
  for (const uint64_t exchange : {1u, 3u, 120u}) {
    SCOPED_TRACE("exchange " + std::to_string(exchange));
    // Each round edits a new copy, so only one byte differs from the true recording.
    std::vector<std::string> edited = lines;
    std::string& line = edited.at(WriteLine(edited, exchange));
    // The report's byte 20: a payload byte of a chunk, a zero of the other frames.
    const size_t digit = line.find(R"("report":")") + 10 + 2 * 20;
    // This changes the byte's high digit whatever it was: 00 becomes 70, and 7f becomes 8f.
    line[digit] = line[digit] == '7' ? '8' : '7';
    WriteRecording(edited);

    std::optional<ReplayDivergence> divergence;
    const Attempt replayed = Replay(ReadPace::kFast, divergence);
    ASSERT_TRUE(divergence.has_value());
    EXPECT_EQ(divergence->kind, ReplayDivergence::Kind::kOtherReport);
    EXPECT_EQ(divergence->exchange, exchange);
    // Equal lengths are required first, as the loop uses one index for both.
    ASSERT_EQ(divergence->sent.size(), divergence->recorded.size());
    std::vector<size_t> differing;
    for (size_t i = 0; i < divergence->sent.size(); ++i) {
      if (divergence->sent[i] != divergence->recorded[i]) differing.push_back(i);
    }
    EXPECT_EQ(differing, std::vector<size_t>{20});
    // A replay that has diverged must not let the update pass as completed.
    EXPECT_NE(replayed.outcome.exit, UpdateExit::kCompleted);
  }
}

TEST_F(ReplayTest, AProgramThatStraysFromTheRecordingIsToldHow) {
  Record(*FindVirtualScenario("normal"), ReadPace::kFast);
  const std::vector<std::string> lines = RecordingLines();
  // The index of the last report the program wrote, its closing request. The cases below cut or
  // damage the recording relative to it.
  const size_t lastWrite = [&] {
    size_t last = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].find(R"("op":"write")") != std::string::npos) last = i;
    }
    return last;
  }();
  const struct {
    std::string name;
    std::vector<std::string> lines;
    ReplayDivergence::Kind kind;
  } cases[] = {
      {"cut before the closing request",
       {lines.begin(), lines.begin() + static_cast<long>(lastWrite)},
       ReplayDivergence::Kind::kRecordingEnded},
      {"a read more at the end",
       [&] {
         // The extra read goes in before the last line, which stays last. The program never makes
         // this read, so the recording has an exchange left when the program is done.
         std::vector<std::string> more = lines;
         more.insert(more.end() - 1,
                     R"({"t":1,"op":"read","result":258,"timeout":200,"waited":200})");
         return more;
       }(),
       ReplayDivergence::Kind::kProgramEnded},
      {"a line damaged",
       [&] {
         // The line four before the last write is replaced by one that is still well-formed JSON,
         // but whose report contains an x and so is not plain hex digits.
         std::vector<std::string> damaged = lines;
         damaged[lastWrite - 4] = R"({"t":1,"op":"write","written":true,"report":"0x05"})";
         return damaged;
       }(),
       ReplayDivergence::Kind::kRecordingDamaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteRecording(c.lines);
    std::optional<ReplayDivergence> divergence;
    // The attempt itself is of no interest here, only how the replay describes the departure.
    Replay(ReadPace::kFast, divergence);
    ASSERT_TRUE(divergence.has_value());
    EXPECT_EQ(divergence->kind, c.kind);
  }
}

}  // namespace
}  // namespace halvex
