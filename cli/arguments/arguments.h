#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments/device_spec.h"
#include "image/firmware_header.h"
#include "protocol/read_schedule.h"

namespace halvex {

enum class Command { kHelp, kVersion, kList, kInfo, kFlash, kSampleImage, kStation, kExplain };

// How long a bare --wait waits for a controller.
inline constexpr uint32_t kDefaultWaitSeconds = 60;
// Body length of a sample image when --size is not given.
inline constexpr uint32_t kDefaultSampleBodyBytes = 0x10000;

struct Arguments {
  Command command = Command::kHelp;
  std::optional<Command> helpFor;  // help: the command named before --help
  std::string path;   // info, flash, station: the image; sample-image: the file to write;
                      // explain: the update log
  DeviceSpec device;  // list, flash: the last --device
  std::vector<DeviceSpec> devices;  // flash, station: every --device, in order
  bool all = false;                 // flash: every controller connected
  std::string logDir;               // flash with several controllers, station: empty for "."
  uint32_t count = 0;               // station: 0 runs until Ctrl-C
  uint32_t waitSeconds = 0;         // flash: 0 looks once
  std::string logPath;              // flash: empty for the usual places
  std::string recordPath;           // flash: empty records nothing
  ReadPace pace = ReadPace::kFast;  // flash: --paced for the desktop program's pace
  bool json = false;                // list, info, flash, explain
  uint32_t bodyBytes = kDefaultSampleBodyBytes;  // sample-image
  uint32_t pid = gamepad_type;                   // sample-image
};

// The words after the program name. Null, with `error` set, when they are not understood.
std::optional<Arguments> ParseArguments(const std::vector<std::string>& words, std::string& error);

// Whether `option` (such as "--json") is one of `command`'s.
bool OptionBelongsTo(std::string_view option, Command command);

// A decimal or 0x-hexadecimal number up to `max`.
std::optional<uint32_t> ParseNumber(const std::string& text, uint32_t max);

}  // namespace halvex
