#pragma once

#include "cli/interrupts.h"
#include "cli/progress_view.h"
#include "protocol/update_engine.h"

namespace halvex {

// Runs the update on a worker thread, as the dialog does, while this thread answers
// interrupts. Before the first erase one Ctrl-C stops the update; from the erase on, the
// first one only warns that stopping leaves the controller without complete firmware, and a
// second one stops it after the exchange under way, so that the log is complete. A request to
// end the program (SIGTERM, SIGHUP, the console closed) counts as that second Ctrl-C.
UpdateOutcome RunUpdateOnWorker(CUpdateEngine& engine, ProgressView& view, Interrupts& interrupts);

}  // namespace halvex
