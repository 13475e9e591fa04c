#pragma once

#include <string>
#include <vector>

#include "app/exit_code.h"
#include "cli/console/console.h"
#include "cli/many/controller_job.h"
#include "cli/views/failure.h"

namespace halvex {

// The exit code of a run of several updates: 0 only when every controller was updated and
// fully verified, else the code of the worst outcome among them (see WorseThan), and "no
// controller" when there was none at all.
ExitCode RunExitCode(const std::vector<JobResult>& results);

// Whether outcome `a` asks more of the user than `b`. From the worst: a flash that differs
// from the image, a controller that stopped answering, an update stopped on request (all
// three may leave a controller without working firmware), bad input, no controller, and a
// written but not fully verified flash.
bool WorseThan(ExitCode a, ExitCode b);

// The end of a run of several updates: each controller's outcome and log, and the exit code,
// as lines for a person or as one JSON object (`"event": "summary"`).
void PrintSummary(Console& console, bool json, const std::vector<JobResult>& results,
                  ExitCode code);

// A failure of the whole run, before any controller is taken (the image, no controller), as
// `flash` tells it for one controller; in JSON, followed by the summary of no controller.
void ReportRunFailure(Console& console, bool json, const Failure& failure);

}  // namespace halvex
