#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/update_launch.h"
#include "cli/controller_type.h"
#include "cli/failure.h"
#include "cli/progress_view.h"
#include "protocol/update_engine.h"

namespace halvex {

// Why the launch refused to start the update; null when it is ready.
std::optional<Failure> LaunchFailure(const LaunchOutcome& launch, const std::string& imagePath,
                                     const std::vector<std::string>& logPaths,
                                     const kv_firmware_header& header);

// Why the probe refused the controller; null for a supported one.
std::optional<Failure> ProbeFailure(const ProbeResult& probe);

// What an update that ran means for the program: null only when every block was compared and
// matched. Tells the view first of a log cut short and of an erase that went unanswered.
std::optional<Failure> UpdateResult(const UpdateOutcome& outcome, const kv_firmware_header& header,
                                    RunState& state, CHid& hid, ProgressView& view);

}  // namespace halvex
