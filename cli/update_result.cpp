/*
 * Turns the outcome of an update into a failure or none, after telling the view what that result
 * would not show.
 */
#include "cli/update_result.h"

namespace halvex {

std::optional<Failure> UpdateResult(const UpdateOutcome& outcome, const kv_firmware_header& header,
                                    RunState& state, CHid& hid, ProgressView& view) {
  if (const uint32_t lost = state.g_fileLog.FailedWrites(); lost > 0) {
    view.ReportLogIncomplete(lost, state.g_strLogPath);
  }
  // Only a completed update bears out the notice's claim that the checked blocks match.
  if (outcome.exit == UpdateExit::kCompleted && outcome.eraseFailed) {
    view.Notice("erase-unanswered", {},
                "An erase request went unanswered, yet every block checked matches the image.");
  }
  return FinishedUpdateFailure(outcome, header, [&] { return hid.CheckDevice(); });
}

}  // namespace halvex
