/*
 * Turns a controller program's command-line words into options and builds its help text. The words
 * are read once from left to right, and the first one that cannot be used ends the parse with a
 * message and no options. The help text ends with a list made from the scenario table at run time.
 */
#include "tools/uhid_controller/uhid_controller_options.h"

#include "cli/arguments/arguments.h"
#include "controller/virtual_scenarios.h"

namespace halvex {

std::optional<UhidControllerOptions> ParseUhidControllerOptions(
    const std::vector<std::string>& words, uint16_t defaultVendorId, std::string& error) {
  UhidControllerOptions options;
  options.vendorId = defaultVendorId;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--help" || word == "-h") {
      // Does not end the parse, so a bad word after --help is still an error.
      options.help = true;
      continue;
    }
    // Checked before the value is looked for, so an unknown last word is reported as unknown, not
    // as lacking a value.
    if (word != "--scenario" && word != "--vid" && word != "--flash-out") {
      error = "unknown argument " + word;
      return std::nullopt;
    }
    if (i + 1 == words.size()) {
      error = word + " needs a value";
      return std::nullopt;
    }
    // Steps over the value, whatever it looks like: "--flash-out --help" names a file "--help". A
    // repeated option keeps its last value.
    const std::string& value = words[++i];
    if (word == "--scenario") {
      if (FindVirtualScenario(value) == nullptr) {
        error = "no scenario named " + value;
        return std::nullopt;
      }
      options.scenario = value;
    } else if (word == "--vid") {
      // The limit of 0xFFFF makes the cast to uint16_t below lossless.
      const std::optional<uint32_t> vid = ParseNumber(value, 0xFFFF);
      if (!vid) {
        error = "--vid takes a 16-bit number, not " + value;
        return std::nullopt;
      }
      options.vendorId = static_cast<uint16_t>(*vid);
    } else {
      options.flashOut = value;
    }
  }
  return options;
}

std::string UhidControllerUsage() {
  const std::string usage =
      "usage: halvex-uhid-controller [--scenario NAME] [--vid VID] [--flash-out FILE]\n"
      "\n"
      "Plays the controller in update mode as a kernel HID device through /dev/uhid (root\n"
      "only), with the model and scenarios of halvex-flash --device virtual:NAME, until\n"
      "SIGTERM or SIGINT, or until the scenario unplugs it.\n"
      "  --scenario NAME   how the controller behaves (default normal)\n"
      "  --vid VID         its USB vendor id (default: the build's); the product is 0x3208\n"
      "  --flash-out FILE  write its flash, the update area from address 0, to FILE at exit\n";
  return usage + ScenarioUsage();
}

std::string ScenarioUsage() {
  std::string usage = "\nScenarios:\n";
  for (const VirtualScenario& scenario : VirtualScenarios()) {
    usage += "  " + scenario.name + ": " + scenario.description + "\n";
  }
  return usage;
}

}  // namespace halvex
