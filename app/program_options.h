#pragma once

#include <string>
#include <utility>
#include <vector>

#include "protocol/read_schedule.h"

namespace halvex {

// The desktop program's own options, the same on every system.
struct ProgramOptions {
  bool help = false;
  bool version = false;
  bool virtualController = false;  // the built-in virtual controller instead of the hardware
  bool startUnplugged = false;     // the virtual controller starts off the bus
  std::string scenario = "normal";
  ReadPace pace = ReadPace::kPaced;  // --fast: each read returns as soon as the answer is there
  std::string recordPath;            // --record=FILE: a recording of every report; empty for none
};

// Reads the arguments after the program's name (the window toolkit has taken its own
// already). False, with `error` set, for an unknown option or scenario.
bool ParseProgramOptions(const std::vector<std::string>& arguments, ProgramOptions& options,
                         std::string& error);

// What only one system's program offers: how a person pulls the virtual controller's cable
// there, and the environment variables that only it reads (name=VALUE, then what it does).
struct SystemUsage {
  std::string cableControls;
  std::vector<std::pair<std::string, std::string>> environment;
};

// --help: the options, the virtual controller's controls, the environment and the scenarios.
std::string ProgramUsage(const SystemUsage& system);

}  // namespace halvex
