/*
 * Turns the command line into a ProgramOptions and builds the --help text. Parsing goes through
 * the arguments once, storing each option as it is met, and checks the scenario at the end, so the
 * order of options does not matter. The help text joins a fixed part with what the calling system
 * supplies and with lists laid out in two columns.
 */
#include "app/program_options.h"

#include <algorithm>
#include <string_view>

#include "controller/virtual_scenarios.h"

namespace halvex {

namespace {

// "  name" padded to `column`, then the text: one line of a two-column list.
std::string ListLine(const std::string& name, const std::string& text, size_t column) {
  // The inner min keeps the unsigned subtraction from wrapping, and the outer max keeps one space
  // after a long name. With column 34, a name of 21 characters gets 34 - 23 = 11 spaces; one of 40
  // gets 34 - 34 = 0, raised to 1.
  const size_t padding = std::max<size_t>(1, column - std::min(column, name.size() + 2));
  return "  " + name + std::string(padding, ' ') + text + "\n";
}

}  // namespace

// On failure, `options` keeps what was stored before the bad argument, so a caller should use it
// only after true.
bool ParseProgramOptions(const std::vector<std::string>& arguments, ProgramOptions& options,
                         std::string& error) {
  // The prefixes include the equals sign, so "--virtualx" matches nothing. For "--virtual=normal"
  // the ten characters of the prefix are cut off and "normal" remains.
  constexpr std::string_view kVirtualWith = "--virtual=";
  constexpr std::string_view kRecordTo = "--record=";
  for (const std::string& argument : arguments) {
    if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "--virtual") {
      // Leaves the scenario alone: the default stands, or the name that an earlier
      // --virtual=SCENARIO gave.
      options.virtualController = true;
    } else if (argument.starts_with(kVirtualWith)) {
      options.virtualController = true;
      options.scenario = argument.substr(kVirtualWith.size());
    } else if (argument == "--virtual-unplugged") {
      options.virtualController = true;
      options.startUnplugged = true;
    } else if (argument == "--fast") {
      options.pace = ReadPace::kFast;
    } else if (argument.starts_with(kRecordTo) && argument.size() > kRecordTo.size()) {
      options.recordPath = argument.substr(kRecordTo.size());
    } else {
      // Also reached by "--record=" without a file name and by any argument that is not an option.
      // The first such argument ends the parsing.
      error = "unknown option " + argument;
      return false;
    }
  }
  // Checked even for the default name. Code that runs the virtual controller relies on this and
  // dereferences the lookup without a test.
  if (options.virtualController && FindVirtualScenario(options.scenario) == nullptr) {
    error = "unknown scenario \"" + options.scenario + "\"";
    return false;
  }
  return true;
}

std::string ProgramUsage(const SystemUsage& system) {
  std::string usage =
      "Usage: halvex-update [--fast] [--virtual[=SCENARIO]] [--virtual-unplugged]\n"
      "                     [--record=FILE]\n"
      "Writes a new firmware image into the game controller. Put the controller in update\n"
      "mode first: while it is off, hold LB + RB and plug in the USB cable.\n"
      "\n"
      "  --fast                read each answer of the controller as soon as it arrives\n"
      "                        instead of after a fixed pause: the same update and log in a\n"
      "                        fraction of the time\n"
      "  --virtual[=SCENARIO]  use the built-in virtual controller instead of the hardware;\n"
      "                        SCENARIO says how it behaves (default: normal)\n"
      "  --virtual-unplugged   the same, with the virtual controller unplugged at start\n"
      "  --record=FILE         write every report sent to and read from the controller, with\n"
      "                        its time, to FILE, for halvex-flash --device replay:FILE\n"
      "  --version             the program's version\n"
      "  --help                this text\n"
      "\n" +
      system.cableControls +
      "\n"
      "Environment:\n";
  constexpr size_t kVariableColumn = 34;
  // A copy, because `system` is const. The system's own variables come first, then the two added
  // below.
  std::vector<std::pair<std::string, std::string>> environment = system.environment;
  environment.emplace_back("HALVEX_VIRTUAL_FLASH_DUMP=FILE",
                           "at exit, write the virtual controller's flash to FILE");
  environment.emplace_back("HALVEX_UI_LANGUAGE=ID",
                           "texts for language ID (2052 Chinese, 1033 English)");
  for (const auto& [variable, meaning] : environment) {
    usage += ListLine(variable, meaning, kVariableColumn);
  }
  usage += "\nScenarios:\n";
  constexpr size_t kNameColumn = 22;
  // Listed from the scenario table itself, so an added scenario appears in the help without a
  // change here.
  for (const VirtualScenario& scenario : VirtualScenarios()) {
    usage += ListLine(scenario.name, scenario.description, kNameColumn);
  }
  return usage;
}

}  // namespace halvex
