/*
 * Turns the results of a run into one exit code and a closing summary, written as text lines or as
 * a single JSON event. Codes are compared by their place in kSeverity, not by their numeric value.
 * PrintSummary prints the code it is given and does not work it out, so the caller needs it
 * beforehand, from RunExitCode or, as in ReportRunFailure, from a failure.
 */
#include "cli/many/run_summary.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "cli/views/failure.h"
#include "cli/views/json_object.h"

namespace halvex {

namespace {

// From the best to the worst.
constexpr ExitCode kSeverity[] = {
    ExitCode::kSuccess, ExitCode::kHeadUnverified,   ExitCode::kNoController, ExitCode::kBadInput,
    ExitCode::kStopped, ExitCode::kControllerFailed, ExitCode::kVerifyFailed,
};

size_t Rank(ExitCode code) {
  // The rank is the index in the table: kSuccess is 0 and kStopped is 4. A code missing from the
  // table gets the table's length, 7, and so counts as worse than every listed one.
  return static_cast<size_t>(std::distance(
      std::begin(kSeverity), std::find(std::begin(kSeverity), std::end(kSeverity), code)));
}

ExitCode CodeOf(const JobResult& result) {
  return result.failure ? result.failure->code : ExitCode::kSuccess;
}

std::string Outcome(const JobResult& result) {
  if (!result.failure) return "updated and verified";
  return result.failure->name + " (exit code " + std::to_string(ToInt(result.failure->code)) + ")";
}

}  // namespace

bool WorseThan(ExitCode a, ExitCode b) {
  return Rank(a) > Rank(b);
}

ExitCode RunExitCode(const std::vector<JobResult>& results) {
  // A run without results updated nothing and must not pass for a success.
  if (results.empty()) return ExitCode::kNoController;
  ExitCode worst = ExitCode::kSuccess;
  for (const JobResult& result : results) {
    // Results of kNoController, kStopped and kSuccess have ranks 2, 4 and 0, so the run ends with
    // kStopped whatever their order.
    if (WorseThan(CodeOf(result), worst)) worst = CodeOf(result);
  }
  return worst;
}

void PrintSummary(Console& console, bool json, const std::vector<JobResult>& results,
                  ExitCode code) {
  const size_t updated = static_cast<size_t>(
      std::count_if(results.begin(), results.end(), [](const JobResult& r) { return !r.failure; }));
  if (json) {
    std::vector<JsonObject> controllers;
    for (const JobResult& result : results) {
      JsonObject entry = JsonObject().String("device", result.device);
      // Null tells a reader that no log was begun, which an empty string could hide.
      if (result.log.empty()) {
        entry.Null("log");
      } else {
        entry.String("log", result.log);
      }
      // A success gets by hand the exitCode and outcome that FailureJson adds for a failure, so
      // both members are in every entry.
      controllers.push_back(result.failure
                                ? FailureJson(*result.failure, entry)
                                : entry.Number("exitCode", 0).String("outcome", "completed"));
    }
    console.Out(JsonObject()
                    .String("event", "summary")
                    .Number("exitCode", ToInt(code))
                    .Number("updated", static_cast<int64_t>(updated))
                    .Number("failed", static_cast<int64_t>(results.size() - updated))
                    .Objects("controllers", controllers)
                    .Text());
    return;
  }
  console.KeepStatus();
  console.Out("Summary: " + std::to_string(updated) + " of " + std::to_string(results.size()) +
              (results.size() == 1 ? " controller" : " controllers") +
              " updated and verified; exit code " + std::to_string(ToInt(code)));
  for (const JobResult& result : results) {
    console.Out("  " + result.device + ": " + Outcome(result) +
                (result.log.empty() ? "" : ", log " + result.log));
  }
}

// For a failure of the run as a whole, not of one controller. In JSON the summary that follows has
// an empty list and both counts 0, while its exitCode is that of the failure.
void ReportRunFailure(Console& console, bool json, const Failure& failure) {
  const std::unique_ptr<ProgressView> view =
      json ? MakeJsonProgressView(console) : MakeTextProgressView(console, false);
  view->ReportFailure(failure);
  // A program reading the events finds the end of every run in its summary.
  if (json) PrintSummary(console, true, {}, failure.code);
}

}  // namespace halvex
