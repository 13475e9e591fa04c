#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/image_facts.h"
#include "cli/commands/commands.h"
#include "cli/console/interrupts.h"
#include "cli/console/terminal.h"
#include "cli/image/image_snapshot.h"
#include "cli/many/controller_buses.h"
#include "cli/many/controller_job.h"
#include "cli/many/run_summary.h"

namespace halvex {

namespace {

// Two controllers whose identities come out as the same file name still get a log each.
std::string UniqueLogPath(const std::string& folder, const std::string& device,
                          std::set<std::string>& taken) {
  const std::string path = LogPathFor(folder, {}, device);
  std::string unique = path;
  for (int n = 2; !taken.insert(unique).second; ++n) {
    unique = path.substr(0, path.size() - 4) + "-" + std::to_string(n) + ".txt";
  }
  return unique;
}

}  // namespace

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

  ControllerBuses buses(arguments.devices);
  const std::vector<FoundController> found = buses.Find();
  if (found.empty()) return fail(NoController(0));

  const JobSettings settings{arguments.path, arguments.pace};
  MakeLogFolder(arguments.logDir);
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
    jobs[i] =
        std::make_unique<ControllerJob>(*found[i].transport, found[i].device,
                                        UniqueLogPath(arguments.logDir, found[i].device, logNames),
                                        settings, image.Bytes(), SystemClock(), std::move(view));
  }

  const auto running = [&] {
    return std::any_of(jobs.begin(), jobs.end(),
                       [](const auto& job) { return job && !job->Finished(); });
  };
  while (running()) {
    interrupts.Wait(kFinishPollMs);
    const Interrupts::Taken taken = interrupts.Take();
    for (const auto& job : jobs) {
      if (job && !job->Finished()) job->OnInterrupts(taken);
    }
  }
  for (size_t i = 0; i < jobs.size(); ++i) {
    if (jobs[i]) results[i] = jobs[i]->Result();
  }
  jobs.clear();
  const ExitCode code = RunExitCode(results);
  PrintSummary(console, arguments.json, results, code);
  return ToInt(code);
}

}  // namespace halvex
