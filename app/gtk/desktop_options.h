#pragma once

#include <string>

namespace halvex {

struct DesktopOptions {
  bool help = false;
  bool virtualController = false;  // the built-in virtual controller instead of the hardware
  bool startUnplugged = false;     // the virtual controller starts off the bus
  std::string scenario = "normal";
};

// Reads the program's own options (GTK has taken its own already). False, with `error` set,
// for an unknown option or scenario.
bool ParseDesktopOptions(int argc, char** argv, DesktopOptions& options, std::string& error);

// --help: the options, the virtual controller's controls, the environment and the scenarios.
std::string DesktopUsage();

}  // namespace halvex
