/*
 * Turns a finished update into the program's result, passing side notices to the view before the
 * session names the failure, if any.
 */
#include "cli/update/update_result.h"

namespace halvex {

std::optional<Failure> UpdateResult(const UpdateOutcome& outcome, UpdateSession& session,
                                    ProgressView& view) {
  const RunState& state = session.State();
  if (const uint32_t lost = state.g_fileLog.FailedWrites(); lost > 0) {
    view.ReportLogIncomplete(lost, state.g_strLogPath);
  }
  // Other exits skip this notice, since its text claims matching blocks.
  if (outcome.exit == UpdateExit::kCompleted && outcome.eraseFailed) {
    view.Notice("erase-unanswered", {},
                "An erase request went unanswered, yet every block checked matches the image.");
  }
  return session.EndFailure(outcome);
}

}  // namespace halvex
