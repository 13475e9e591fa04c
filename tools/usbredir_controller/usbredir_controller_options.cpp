/*
 * Splits the command line between two parsers. The loop keeps the two socket options and collects
 * the remaining words, in their order, for ParseUhidControllerOptions, whose result is stored
 * beside the sockets. Either stage can fail, leaving a message in error and returning no options.
 * The check that a socket was given comes last because it depends on the parsed help flag.
 */
#include "tools/usbredir_controller/usbredir_controller_options.h"

namespace halvex {

std::optional<UsbredirControllerOptions> ParseUsbredirControllerOptions(
    const std::vector<std::string>& words, uint16_t defaultVendorId, std::string& error) {
  UsbredirControllerOptions options;
  // The controller's own options are the uhid controller's; the sockets are this program's.
  std::vector<std::string> controllerWords;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word != "--socket" && word != "--control") {
      controllerWords.push_back(word);
      continue;
    }
    // The value is the next word, whatever it looks like: "--socket --control x" makes "--control"
    // the socket path and passes x on to the controller's parser. A repeated option overwrites its
    // earlier value.
    if (i + 1 == words.size()) {
      error = word + " needs a value";
      return std::nullopt;
    }
    (word == "--socket" ? options.socket : options.control) = words[++i];
  }
  const std::optional<UhidControllerOptions> controller =
      ParseUhidControllerOptions(controllerWords, defaultVendorId, error);
  if (!controller) return std::nullopt;
  options.controller = *controller;
  // A request for help is accepted without a socket. An empty --socket value counts as none.
  if (options.socket.empty() && !options.controller.help) {
    error = "--socket is needed";
    return std::nullopt;
  }
  return options;
}

// The adjacent literals form one string, to which ScenarioUsage() appends the scenario part.
std::string UsbredirControllerUsage() {
  return "usage: halvex-usbredir-controller --socket PATH [--control PATH] [--scenario NAME]\n"
         "                                  [--vid VID] [--flash-out FILE]\n"
         "\n"
         "Plays the controller in update mode as a full-speed USB HID device to QEMU's\n"
         "usb-redir device (-chardev socket,path=PATH -device usb-redir), with the model and\n"
         "scenarios of halvex-flash --device virtual:NAME, until SIGTERM or SIGINT.\n"
         "  --socket PATH     listen there for QEMU, which must start after this program\n"
         "  --control PATH    start unplugged and listen there for the lines \"plug SCENARIO\"\n"
         "                    and \"unplug\", each acknowledged with \"plugged\" or "
         "\"unplugged\";\n"
         "                    the flash goes to the --flash-out file after every unplug\n"
         "  --scenario NAME   how the controller behaves (default normal)\n"
         "  --vid VID         its USB vendor id (default: the build's); the product is 0x3208\n"
         "  --flash-out FILE  write its flash, the update area from address 0, to FILE when it\n"
         "                    is unplugged\n"
         "Without --control the controller is plugged in when QEMU connects and the program\n"
         "ends when the scenario unplugs it.\n" +
         ScenarioUsage();
}

}  // namespace halvex
