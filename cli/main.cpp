#include <cstdio>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/failure.h"
#include "cli/help_text.h"

int main(int argc, char** argv) {
  using namespace halvex;
  const std::vector<std::string> words(argv + 1, argv + argc);
  std::string error;
  const std::optional<Arguments> arguments = ParseArguments(words, error);
  if (!arguments) {
    const Failure failure = BadArguments(error);
    std::fprintf(stderr, "%s\n", FailureTextUtf8(failure).c_str());
    return ToInt(failure.code);
  }
  switch (arguments->command) {
    case Command::kList:
      return RunListCommand(*arguments);
    case Command::kInfo:
      return RunInfoCommand(*arguments);
    case Command::kFlash:
      return RunFlashCommand(*arguments);
    case Command::kSampleImage:
      return RunSampleImageCommand(*arguments);
    case Command::kHelp:
      break;
  }
  std::fputs(HelpText().c_str(), stdout);
  return ToInt(ExitCode::kSuccess);
}
