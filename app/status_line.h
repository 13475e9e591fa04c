#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/update_engine.h"
#include "protocol/update_view.h"

namespace halvex {

// The dialog's status line, in the user's language: what the window waits for or what the
// update is doing, and where the user must act, the one thing to do. Kept short: each of its
// two lines has room for about sixty letters.

// The controller's state, found by the presence check and the type probe.
std::u16string NoControllerStatus();
std::u16string SilentControllerStatus();
std::u16string UnsupportedTypeStatus(uint16_t type);
// Listed, but this user may not open it; `fix` is the front's few words about the cure.
std::u16string NotOpenableStatus(const std::u16string& fix);
std::u16string ReadyStatus();
// Found, and being asked its type.
std::u16string ProbingStatus();
// In place of the two above when `count` controllers, more than one, are plugged in: the
// window updates the first it found, and the user cannot tell which one that is.
std::u16string ManyControllersStatus(size_t count);

// Where a running update stands. Verification checks blocks 2 and up first and blocks 0 and
// 1 last; the line counts the checks in the order they come.
std::u16string PhaseStatus(const UpdatePhase& phase);

// After an update's end. `buttonEnabled`: the user may choose a file again at once;
// otherwise the button waits for the controller to be re-plugged.
std::u16string CompletedStatus(bool everyBlockCompared);
std::u16string FailedStatus(const UpdateOutcome& outcome, bool controllerPresent,
                            bool buttonEnabled);

// The controller left while the file chooser was open: nothing was started.
std::u16string UnpluggedWhileChoosingStatus();

}  // namespace halvex
