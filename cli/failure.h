#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/exit_code.h"
#include "cli/json_object.h"
#include "protocol/update_engine.h"

namespace halvex {

// What the user is told when a command fails: a title in the user's language where the
// program has a text for it, then one English sentence of what happened and what to do.
struct Failure {
  ExitCode code = ExitCode::kBadInput;
  std::string name;  // stable identifier for scripts (--json)
  std::u16string title;
  std::string sentence;
};

// The title and the sentence, one per line, in UTF-8.
std::string FailureText(const Failure& failure);
// `object` with exitCode, outcome (the name), title and message added.
JsonObject FailureJson(const Failure& failure, JsonObject object = {});

Failure BadArguments(const std::string& problem);
Failure ImageNotOpened(const std::string& path);
Failure LogNotCreated(const std::vector<std::string>& paths);
Failure ImageShorterThanHead();
Failure ImageBodyTruncated(uint64_t bodyBytes, uint32_t fileContent);
Failure ImageBodyEmpty();
Failure ImageForOtherProduct(uint32_t pid);

Failure NoController(uint32_t waitedSeconds);
Failure ControllerNotOpenable(const std::vector<std::string>& deniedPaths);
Failure ControllerSilent();
Failure ControllerTypeUnsupported(uint16_t type);
Failure StoppedBeforeStart();

// How far an update got, for the sentences of its failure exits.
struct UpdateProgress {
  bool eraseStarted = false;
  uint32_t bytesWritten = 0;
  uint32_t total = 0;
};

// For every exit but kCompleted.
Failure UpdateFailure(const UpdateOutcome& outcome, const kv_firmware_header& header,
                      const UpdateProgress& progress);

// The stable identifier of an update exit, as --json names it.
std::string OutcomeName(UpdateExit exit);

}  // namespace halvex
