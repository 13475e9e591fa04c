/*
 * Updates several controllers in one run. The image is read once and judged, the controllers are
 * found, each one that was not refused gets its own job, log and view, and the main thread then
 * polls until the last job has finished, passing interrupts on. The jobs share the console and the
 * image bytes. Results are kept by the controller's index, refused ones included, so that the exit
 * code and the summary cover them all.
 */
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/image_facts.h"
#include "cli/commands/commands.h"
#include "cli/console/interrupts.h"
#include "cli/console/terminal.h"
#include "cli/devices/controller_search.h"
#include "cli/image/image_snapshot.h"
#include "cli/many/controller_buses.h"
#include "cli/many/controller_job.h"
#include "cli/many/log_names.h"
#include "cli/many/run_summary.h"

namespace halvex {

int RunFlashManyCommand(const Arguments& arguments) {
  const bool live = !arguments.json && StdoutIsTerminal();
  Console console(live);
  Interrupts interrupts;
  const auto viewFor = [&](size_t row, const std::string& device) {
    return arguments.json ? MakeJsonProgressView(console, device)
                          : MakeRowProgressView(console, live, row, device);
  };
  const auto fail = [&](const Failure& failure) {
    ReportRunFailure(console, arguments.json, failure);
    return ToInt(failure.code);
  };

  ImageFacts facts;
  ImageSnapshot image;
  if (!image.Take(arguments.path, facts))
    return fail(ImageNotOpened(arguments.path, facts.openError, facts.openSystemErrorCode));
  if (const std::optional<Failure> refusal = ImageProblem(facts)) return fail(*refusal);

  // The buses come after the image checks, so an unusable image ends the run without waiting for a
  // controller.
  ControllerBuses buses(arguments.devices);
  std::vector<FoundController> found = buses.Find();
  if (found.empty() && arguments.waitSeconds > 0) {
    // The first controller to appear starts the run; those present by then are updated with it.
    if (!arguments.json) {
      console.Err("Waiting up to " + std::to_string(arguments.waitSeconds) +
                  " s for the first controller in update mode (hold LB + RB while plugging it "
                  "in).");
    }
    const SearchResult waited = WaitForController(
        [&] {
          // The search fills the outer `found`, so the run goes on with exactly the controllers
          // that ended the wait.
          found = buses.Find();
          return !found.empty();
        },
        arguments.waitSeconds, interrupts, buses.ChangeFd(), [&] { buses.ServiceChanges(); });
    // Only an interruption is told apart here; a wait that ran out leaves `found` empty and is
    // caught by the next check, as is a run with no wait at all.
    if (waited == SearchResult::kInterrupted) return fail(StoppedBeforeStart());
  }
  if (found.empty()) return fail(NoController(arguments.waitSeconds));

  const JobSettings settings{arguments.path, arguments.pace};
  MakeLogFolder(arguments.logDir);
  if (!arguments.json) {
    console.Out("Logs in " + LogFolderName(arguments.logDir) +
                ", one per controller; a log already there is kept, and this run's takes the "
                "next free name (NAME-2.txt, NAME-3.txt, ...).");
  }
  // Both vectors have one slot per controller found. A refused controller has its result set at
  // once and its job left null, which is why the later loops test the pointer first.
  std::vector<JobResult> results(found.size());
  std::vector<std::unique_ptr<ControllerJob>> jobs(found.size());
  std::set<std::string> logNames;
  for (size_t i = 0; i < found.size(); ++i) {
    std::unique_ptr<ProgressView> view = viewFor(i, found[i].device);
    if (found[i].refusal) {
      view->ReportFailure(*found[i].refusal);
      results[i] = {found[i].device, {}, found[i].refusal};
      continue;
    }
    const std::string log =
        FreeLogPath(LogPathFor(arguments.logDir, {}, found[i].device), logNames);
    // `log` ends with this pass of the loop, so the callback carries its own copy of the path.
    jobs[i] = std::make_unique<ControllerJob>(
        *found[i].transport, found[i].device, [log](bool) { return log; }, settings, image.Bytes(),
        SystemClock(), std::move(view));
  }

  const auto running = [&] {
    return std::any_of(jobs.begin(), jobs.end(),
                       [](const auto& job) { return job && !job->Finished(); });
  };
  while (running()) {
    interrupts.Wait(kFinishPollMs);
    // Interrupts are taken once per round and the same value is given to each unfinished job, so
    // that no job depends on its place in the loop to hear of them.
    const Interrupts::Taken taken = interrupts.Take();
    for (const auto& job : jobs) {
      if (job && !job->Finished()) job->OnInterrupts(taken);
    }
  }
  for (size_t i = 0; i < jobs.size(); ++i) {
    if (jobs[i]) results[i] = jobs[i]->Result();
  }
  // The results are out by now. The jobs, and the views moved into them, end before the summary is
  // printed.
  jobs.clear();
  const ExitCode code = RunExitCode(results);
  PrintSummary(console, arguments.json, results, code);
  return ToInt(code);
}

}  // namespace halvex
