#pragma once

#include "cli/interrupt_pipe.h"
#include "cli/progress_view.h"
#include "protocol/update_engine.h"

namespace halvex {

// Runs the update on a worker thread, as the dialog does, while this thread answers Ctrl-C.
// Before the first erase one Ctrl-C stops the update; from the erase on, the first one only
// warns that stopping leaves the controller without complete firmware, and a second one
// stops it after the exchange under way, so that the log is complete.
UpdateOutcome RunUpdateOnWorker(CUpdateEngine& engine, ProgressView& view,
                                InterruptPipe& interrupts);

}  // namespace halvex
