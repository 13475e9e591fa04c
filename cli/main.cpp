/*
 * Entry point of the command line: parses the arguments and hands them to the function of the
 * chosen command, whose return value becomes the exit code. Version and help are answered here.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "app/version_text.h"
#include "cli/arguments/arguments.h"
#include "cli/arguments/help_text.h"
#include "cli/commands/commands.h"
#include "cli/console/terminal.h"
#include "cli/views/failure.h"
#include "platform/command_line.h"

int main(int argc, char** argv) {
  using namespace halvex;
  // Comes before any output, the argument error included.
  PrepareStandardStreams();
  const std::vector<std::string> words = CommandLineArguments(argc, argv);
  std::string error;
  const std::optional<Arguments> arguments = ParseArguments(words, error);
  if (!arguments) {
    const Failure failure = BadArguments(error);
    // Goes to stderr, so that a script reading stdout does not take it for a command's output.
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
    case Command::kStation:
      return RunStationCommand(*arguments);
    case Command::kSampleImage:
      return RunSampleImageCommand(*arguments);
    case Command::kExplain:
      return RunExplainCommand(*arguments);
    case Command::kVersion:
      std::printf("%s\n", VersionText("halvex-flash").c_str());
      return ToInt(ExitCode::kSuccess);
    // The one case that leaves the switch; the help is printed below it.
    case Command::kHelp:
      break;
  }
  // `helpFor` narrows the help to one command.
  const std::string help = arguments->helpFor ? CommandHelpText(*arguments->helpFor) : HelpText();
  std::fputs(help.c_str(), stdout);
  return ToInt(ExitCode::kSuccess);
}
