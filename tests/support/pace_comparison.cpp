/*
 * Checks that an update read in fast pace leaves the same traces as one read in paced pace.
 * PaceDifference runs the caller's update once in each pace, the caller collects each result with
 * TraceOf, and TraceDifference reports the first mismatch in words. The outcome is compared first,
 * then the log, the frames, the pauses and the flash, so the message names the most readable
 * symptom.
 */
#include "tests/support/pace_comparison.h"

#include <algorithm>

#include "platform/utf.h"
#include "protocol/command_frame.h"

namespace halvex::testing {

namespace {

std::string Describe(const std::optional<UpdateOutcome>& outcome) {
  if (!outcome) return "refused at the launch";
  return "exit " + std::to_string(static_cast<int>(outcome->exit)) + " block " +
         std::to_string(outcome->block) + " eraseFailed " + std::to_string(outcome->eraseFailed) +
         " at " + std::to_string(outcome->eraseFailedOffset) + " headBlocksVerified " +
         std::to_string(outcome->headBlocksVerified);
}

// Expects logs already known to differ. The four-iterator mismatch stops at the end of the shorter
// log, so a log that merely lacks its last lines is reported with "(end)" on its side.
std::string LogDifference(const std::vector<uint8_t>& paced, const std::vector<uint8_t>& fast) {
  const std::vector<std::u16string> pacedLines = SplitLines(DecodeLog(paced));
  const std::vector<std::u16string> fastLines = SplitLines(DecodeLog(fast));
  const auto [first, other] =
      std::mismatch(pacedLines.begin(), pacedLines.end(), fastLines.begin(), fastLines.end());
  const size_t line = static_cast<size_t>(first - pacedLines.begin());
  return "the logs differ (" + std::to_string(paced.size()) + " and " +
         std::to_string(fast.size()) + " bytes) from line " + std::to_string(line + 1) +
         ": paced \"" + (first != pacedLines.end() ? ToUtf8(*first) : "(end)") + "\", fast \"" +
         (other != fastLines.end() ? ToUtf8(*other) : "(end)") + "\"";
}

}  // namespace

UpdateTrace TraceOf(UpdateRig& rig, const std::optional<UpdateOutcome>& outcome) {
  rig.state.g_fileLog.Close();
  UpdateTrace trace;
  trace.outcome = outcome;
  trace.log = ReadFileBytes(rig.logPath);
  const std::vector<RecordedReport>& wire = rig.Wire();
  for (size_t i = 0; i < wire.size(); ++i) {
    trace.frames.push_back(wire[i].bytes);
    // The first frame has no predecessor to measure a pause from.
    if (i == 0) continue;
    const bool sentAgain = wire[i].bytes == wire[i - 1].bytes;
    // Bytes 2 and 3 of a report hold the command. Other pauses are left out, so the two paces may
    // differ in them without failing the comparison.
    if (sentAgain || LoadLe16(&wire[i].bytes[2]) == CMD_END_UPDATE) {
      trace.pausesMs.push_back(wire[i].timeMs - wire[i - 1].timeMs);
    }
  }
  trace.flash = rig.controller->Flash();
  return trace;
}

std::string TraceDifference(const UpdateTrace& paced, const UpdateTrace& fast) {
  if (paced.outcome != fast.outcome) {
    return "the outcomes differ: paced " + Describe(paced.outcome) + ", fast " +
           Describe(fast.outcome);
  }
  if (paced.log != fast.log) return LogDifference(paced.log, fast.log);
  if (paced.frames != fast.frames) {
    const auto first = std::mismatch(paced.frames.begin(), paced.frames.end(), fast.frames.begin(),
                                     fast.frames.end())
                           .first;
    return "the controller received other frames from frame " +
           std::to_string(first - paced.frames.begin() + 1) + " on (" +
           std::to_string(paced.frames.size()) + " and " + std::to_string(fast.frames.size()) +
           " frames)";
  }
  // The frames are equal by now, so both lists hold pauses for the same frames and can be compared
  // entry by entry.
  if (paced.pausesMs != fast.pausesMs) {
    return "the controller saw other pauses before frames sent again or the end of the update";
  }
  if (paced.flash != fast.flash) return "the flash differs";
  return {};
}

std::string PaceDifference(const std::function<UpdateTrace(ReadPace)>& runInPace) {
  const UpdateTrace paced = runInPace(ReadPace::kPaced);
  return TraceDifference(paced, runInPace(ReadPace::kFast));
}

}  // namespace halvex::testing
