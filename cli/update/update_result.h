#pragma once

#include <optional>

#include "app/update_session.h"
#include "cli/views/failure.h"
#include "cli/views/progress_view.h"
#include "protocol/update_engine.h"

namespace halvex {

// What an update that ran means for the program: null only when every block was compared and
// matched. Tells the view first of a log cut short and of an erase that went unanswered.
std::optional<Failure> UpdateResult(const UpdateOutcome& outcome, UpdateSession& session,
                                    ProgressView& view);

}  // namespace halvex
