/*
 * Reads an update log and prints an explanation of it, as JSON or as text. A log that cannot be
 * read ends the command with that failure's own exit code.
 */
#include <cstdio>

#include "cli/commands/commands.h"
#include "cli/explain/log_explanation.h"
#include "cli/views/failure.h"
#include "platform/utf.h"

namespace halvex {

int RunExplainCommand(const Arguments& arguments) {
  UpdateLogSummary summary;
  if (const std::optional<Failure> failure = ReadUpdateLog(arguments.path, summary)) {
    if (arguments.json) {
      // The JSON failure goes to stdout, where a script reads the result; the text one goes to
      // stderr.
      std::printf("%s\n", FailureJson(*failure).Text().c_str());
    } else {
      std::fprintf(stderr, "%s\n", FailureTextUtf8(*failure).c_str());
    }
    return ToInt(failure->code);
  }
  if (arguments.json) {
    std::printf("%s\n", ExplanationJson(arguments.path, summary).Text().c_str());
  } else {
    std::fputs(ToUtf8(ExplanationText(arguments.path, summary)).c_str(), stdout);
  }
  return ToInt(ExitCode::kSuccess);
}

}  // namespace halvex
