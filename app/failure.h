#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/exit_code.h"
#include "app/update_launch.h"
#include "image/firmware_header.h"
#include "platform/file.h"
#include "protocol/update_engine.h"

namespace halvex {

// What the user is told when an attempt fails, the same in the dialog and on the command
// line: a title that is one of the program's own texts where it has one, then a sentence in
// the user's language of what happened and the one thing to do next.
struct Failure {
  ExitCode code = ExitCode::kBadInput;
  std::string name;  // stable identifier for scripts (--json)
  std::u16string title;
  std::u16string sentence;
};

// What a controller that stopped answering needs: "unplug the controller, hold LB + RB ...".
std::u16string Replug();

// The title and the sentence, one per line.
std::u16string FailureText(const Failure& failure);

// Why the system refused a file, in the user's language ("it does not exist").
std::u16string FileErrorReason(FileError error, int systemErrorCode);

Failure ImageNotOpened(const std::string& path, FileError error, int systemErrorCode);
// Every place tried with its own reason; `advice` ends the sentence: what the front lets the
// user do about it.
Failure LogNotCreated(const std::vector<LogAttempt>& attempts, const std::u16string& advice);
Failure ImageShorterThanHead();
Failure ImageBodyTruncated(uint64_t bodyBytes, uint32_t fileContent);
Failure ImageBodyEmpty();
// A head that names another product, or a body far beyond any update area.
Failure ImageNotFirmware(const kv_firmware_header& header);
// The controller left while the file chooser was open: nothing was started, no log begun.
Failure ControllerLeftWhileChoosing();
// A controller came or went while the chooser was open, and the one present now is still
// being asked its type: nothing was started.
Failure ControllerChangedWhileChoosing();

// For every exit but kCompleted. `controllerPresent` tells an unplugged controller from one
// that stopped answering.
Failure UpdateFailure(const UpdateOutcome& outcome, const kv_firmware_header& header,
                      bool controllerPresent);

// The type probe of a found controller: no answer at all, or an unsupported type.
Failure ControllerSilent();
Failure ControllerTypeUnsupported(uint16_t type);
// The whole image was written and every block from 2 on matched, but the controller never
// answered the save-head request, so blocks 0 and 1 went unchecked: not a success, for a
// script that must be able to trust exit 0 nor for a person at the window.
Failure HeadUnverified();

// "The log of this attempt is at PATH.", for notices of updates that began.
std::u16string LogLocationSentence(const std::string& logPath);

// The stable identifier of an update exit, as --json names it.
std::string OutcomeName(UpdateExit exit);

}  // namespace halvex
