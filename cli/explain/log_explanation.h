#pragma once

#include <optional>
#include <string>

#include "app/failure.h"
#include "cli/views/json_object.h"
#include "protocol/update_log_reader.h"

namespace halvex {

// Reads the update log at `path` in pieces. A failure (exit code 1) for a file that cannot be
// read or is no update log: empty, not UTF-16, cut short, another program's, enormous.
std::optional<Failure> ReadUpdateLog(const std::string& path, UpdateLogSummary& summary);

// How the update of a log ended, as far as the log tells.
struct LogEnding {
  std::string name;            // stable, for --json: "completed", "write-failed", ...
  std::u16string description;  // what the log shows, in the user's language
  // The failure table's sentence and advice, when the log tells which failure it was.
  std::optional<Failure> failure;
};
LogEnding EndingOf(const UpdateLogSummary& summary);

// What happened, in the user's language, a paragraph a line, ending with what the log
// cannot tell.
std::u16string ExplanationText(const std::string& path, const UpdateLogSummary& summary);
JsonObject ExplanationJson(const std::string& path, const UpdateLogSummary& summary);

}  // namespace halvex
