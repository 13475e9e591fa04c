#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/failure.h"
#include "cli/devices/device_bus.h"
#include "cli/views/json_object.h"

namespace halvex {

// `failure` as told by a command that updates nothing (list, info): no update failed, so an
// update-failure title is left out; a title about the file itself stays.
Failure Untitled(Failure failure);

// The title and the sentence, one per line, in UTF-8.
std::string FailureTextUtf8(const Failure& failure);
// `object` with exitCode, outcome (the name), title and message added.
JsonObject FailureJson(const Failure& failure, JsonObject object = {});

// What the command line adds to the advice when the log cannot be created.
std::u16string LogPathAdvice();

// Failures that only the command line meets: its arguments, and the search for a controller
// that the dialog leaves to its button.
Failure BadArguments(const std::string& problem);
Failure NoController(uint32_t waitedSeconds);
Failure ControllerNotOpenable(const std::vector<std::string>& deniedPaths, const std::string& fix);
// --device names something that cannot be the controller; `device` as the user wrote it.
Failure BadDevice(const std::string& device, const DeviceFault& fault);
Failure StoppedBeforeStart();

// The sentence for an update log that lost `lostWrites` texts (the disk was full).
std::string LogIncompleteSentence(uint32_t lostWrites, const std::string& logPath);

}  // namespace halvex
