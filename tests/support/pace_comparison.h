#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "protocol/update_engine.h"
#include "tests/support/update_rig.h"

namespace halvex::testing {

// What an update leaves behind that a person or the controller can tell apart: the outcome,
// the log, the frames in the order the controller received them, the pauses it sees before a
// frame sent again and before the end of the update, and its flash.
struct UpdateTrace {
  std::optional<UpdateOutcome> outcome;  // none when the launch refused the image
  std::vector<uint8_t> log;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<uint64_t> pausesMs;  // since the frame before, for each of those frames
  std::vector<uint8_t> flash;
};

// Closes the rig's log (it is opened unshared) and collects what the update left.
UpdateTrace TraceOf(UpdateRig& rig, const std::optional<UpdateOutcome>& outcome);

// Empty when both updates left the same; otherwise the first thing that differs, in words.
std::string TraceDifference(const UpdateTrace& paced, const UpdateTrace& fast);

// Runs the same update in paced and in fast pace and tells how the two differ, as above.
std::string PaceDifference(const std::function<UpdateTrace(ReadPace)>& runInPace);

}  // namespace halvex::testing
