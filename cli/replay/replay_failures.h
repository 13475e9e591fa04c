#pragma once

#include <optional>
#include <string>

#include "app/failure.h"
#include "cli/devices/device_bus.h"
#include "controller/replay_transport.h"

namespace halvex {

// --record names a file that cannot be created.
Failure RecordingNotCreated(const std::string& path, FileError error, int systemErrorCode);
// The sentence for a recording that could not be written whole (the disk was full).
std::string RecordingIncompleteSentence(const std::string& path);
Failure ReplayDiverged(const ReplayDivergence& divergence);

// When --device replay: is used and the update strayed from the recording, the failure that
// tells where, in place of the ending the strayed update would be told.
// Null bus: none opened yet.
std::optional<Failure> ReplayFailure(DeviceBus* bus);

}  // namespace halvex
