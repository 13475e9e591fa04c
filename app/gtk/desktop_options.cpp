/*
 * Turns the command line into DesktopOptions and writes the help text. Both use the table of
 * virtual scenarios: parsing refuses a name that the table lacks, and the help lists its entries,
 * so a scenario added there needs no change here.
 */
#include "app/gtk/desktop_options.h"

#include <algorithm>
#include <string_view>

#include "hid/virtual_scenarios.h"

namespace halvex {

bool ParseDesktopOptions(int argc, char** argv, DesktopOptions& options, std::string& error) {
  constexpr std::string_view kVirtualWith = "--virtual=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      // Parsing goes on after --help, so an unknown option behind it is still an error.
      options.help = true;
    } else if (argument == "--virtual") {
      options.virtualController = true;
    } else if (argument.starts_with(kVirtualWith)) {
      options.virtualController = true;
      options.scenario = argument.substr(kVirtualWith.size());
    } else if (argument == "--virtual-unplugged") {
      options.virtualController = true;
      options.startUnplugged = true;
    } else {
      error = "unknown option " + std::string(argument);
      return false;
    }
  }
  // Checked once after the loop, so only the last scenario given counts. An empty name from
  // "--virtual=" goes through the same lookup.
  if (options.virtualController && FindVirtualScenario(options.scenario) == nullptr) {
    error = "unknown scenario \"" + options.scenario + "\"";
    return false;
  }
  return true;
}

std::string DesktopUsage() {
  std::string usage =
      "Usage: halvex-update [--virtual[=SCENARIO]] [--virtual-unplugged]\n"
      "Writes a new firmware image into the game controller. Put the controller in update\n"
      "mode first: while it is off, hold LB + RB and plug in the USB cable.\n"
      "\n"
      "  --virtual[=SCENARIO]  use the built-in virtual controller instead of the hardware;\n"
      "                        SCENARIO says how it behaves (default: normal)\n"
      "  --virtual-unplugged   the same, with the virtual controller unplugged at start\n"
      "  --help                this text\n"
      "\n"
      "With the virtual controller, Ctrl+U in the window or SIGUSR1 (kill -USR1 PID)\n"
      "unplugs it, or plugs it back in.\n"
      "\n"
      "Environment:\n"
      "  HALVEX_DUMP_STATE=FILE          on SIGUSR2, write the window's state to FILE\n"
      "  HALVEX_VIRTUAL_FLASH_DUMP=FILE  at exit, write the virtual controller's flash to FILE\n"
      "  HALVEX_DEBUG=1                  diagnostic lines on standard error\n"
      "\n"
      "Scenarios:\n";
  constexpr size_t kNameColumn = 20;
  for (const VirtualScenario& scenario : VirtualScenarios()) {
    // The inner min keeps the unsigned subtraction from wrapping. "normal", 6 letters long, gets
    // 20 - 6 = 14 blanks; a name of 25 gets 20 - 20 = 0, which max raises to 1 so that name and
    // description stay apart.
    const size_t padding =
        std::max<size_t>(1, kNameColumn - std::min(kNameColumn, scenario.name.size()));
    usage += "  " + scenario.name + std::string(padding, ' ') + scenario.description + "\n";
  }
  return usage;
}

}  // namespace halvex
