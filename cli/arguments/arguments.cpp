/*
 * Turns the words after the program name into an Arguments value, or into one error sentence.
 * ParseArguments first looks for --help and --version among all the words, then takes the first
 * word as the command and walks the rest, looking each option up in a table before Apply stores
 * its value. Rules that span several options are checked once every word has been read, and replay
 * recordings last of all, because they are held against the image path. The helpers share one
 * error string: the one that refuses fills it, and parsing ends there.
 */
#include "cli/arguments/arguments.h"

#include <charconv>
#include <string_view>

#include "hid/report_recording.h"
#include "image/sha256.h"

namespace halvex {

namespace {

// Decides how an option's value is found: kNone refuses any "=", kRequired takes the text after
// "=" or else the next word whatever it looks like, kOptional takes the next word only if it is a
// number.
enum class Value { kNone, kRequired, kOptional };

// The name keeps its leading dashes, because it is compared with the typed word up to its "=".
struct OptionSpec {
  std::string_view name;
  Value value;
  std::vector<Command> commands;
};

// Built on the first call and not changed afterwards, so the pointers that FindOption returns stay
// valid. A new option needs a row here, a branch in Apply and an entry in the help texts; Apply
// accepts a name it has no branch for without storing anything.
const std::vector<OptionSpec>& Options() {
  static const std::vector<OptionSpec> options = {
      {"--json",
       Value::kNone,
       {Command::kList, Command::kInfo, Command::kFlash, Command::kStation, Command::kExplain}},
      {"--device", Value::kRequired, {Command::kList, Command::kFlash, Command::kStation}},
      {"--wait", Value::kOptional, {Command::kFlash}},
      {"--log", Value::kRequired, {Command::kFlash}},
      {"--record", Value::kRequired, {Command::kFlash}},
      {"--fast", Value::kNone, {Command::kFlash, Command::kStation}},
      {"--paced", Value::kNone, {Command::kFlash, Command::kStation}},
      {"--all", Value::kNone, {Command::kFlash}},
      {"--log-dir", Value::kRequired, {Command::kFlash, Command::kStation}},
      {"--count", Value::kRequired, {Command::kStation}},
      {"--size", Value::kRequired, {Command::kSampleImage}},
      {"--pid", Value::kRequired, {Command::kSampleImage}},
  };
  return options;
}

struct CommandName {
  std::string_view name;
  Command command;
  // True demands exactly one word that is not an option, false demands none.
  bool takesPath;
};

// kVersion has no row because it is reached through --version; a plain `version` is an unknown
// command.
constexpr CommandName kCommands[] = {
    {"list", Command::kList, false},      {"info", Command::kInfo, true},
    {"flash", Command::kFlash, true},     {"sample-image", Command::kSampleImage, true},
    {"station", Command::kStation, true}, {"help", Command::kHelp, false},
    {"explain", Command::kExplain, true},
};

// The match is exact and case-sensitive. Options cannot come before the command: `--json list`
// fails here with '--json' as the unknown command.
const CommandName* FindCommand(std::string_view name) {
  for (const CommandName& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// Null covers both an unknown option and one of another command, so `list --wait` and `list
// --bogus` get the same error.
const OptionSpec* FindOption(std::string_view name, Command command) {
  for (const OptionSpec& option : Options()) {
    if (option.name != name) continue;
    for (const Command allowed : option.commands) {
      if (allowed == command) return &option;
    }
  }
  return nullptr;
}

// A --wait longer than a day is surely a typing error.
constexpr uint32_t kMaxWaitSeconds = 24 * 3600;

// Leaves `target` untouched on failure. Too large a number is refused by ParseNumber, too small a
// one here: for --count 0 the parsed 0 is below the minimum of 1.
bool ApplyNumber(std::string_view name, const std::string& value, uint32_t min, uint32_t max,
                 uint32_t& target, std::string& error) {
  const std::optional<uint32_t> number = ParseNumber(value, max);
  if (!number || *number < min) {
    error = std::string(name) + " takes a number from " + std::to_string(min) + " to " +
            std::to_string(max) + ", not '" + value + "'";
    return false;
  }
  target = *number;
  return true;
}

// Expects a name that FindOption has accepted for the command. For options without a value,
// `value` is empty and ignored.
bool Apply(std::string_view name, const std::string& value, Arguments& arguments,
           std::string& error) {
  if (name == "--json") {
    arguments.json = true;
  } else if (name == "--device") {
    const std::optional<DeviceSpec> device = ParseDeviceSpec(value, error);
    if (!device) return false;
    arguments.device = *device;
    // The list keeps duplicates, so the same device given twice counts as several controllers,
    // while `device` holds the last one given.
    arguments.devices.push_back(*device);
  } else if (name == "--log") {
    arguments.logPath = value;
  } else if (name == "--record") {
    arguments.recordPath = value;
  } else if (name == "--all") {
    arguments.all = true;
  } else if (name == "--log-dir") {
    arguments.logDir = value;
  } else if (name == "--count") {
    return ApplyNumber(name, value, 1, UINT32_MAX, arguments.count, error);
  } else if (name == "--fast") {
    arguments.pace = ReadPace::kFast;
  } else if (name == "--paced") {
    arguments.pace = ReadPace::kPaced;
  } else if (name == "--wait") {
    // A bare --wait and "--wait=" both arrive here empty and mean 60 seconds. --wait=0 is refused
    // below, since 0 in waitSeconds stands for looking once.
    if (value.empty()) {
      arguments.waitSeconds = kDefaultWaitSeconds;
      return true;
    }
    return ApplyNumber(name, value, 1, kMaxWaitSeconds, arguments.waitSeconds, error);
  } else if (name == "--size") {
    return ApplyNumber(name, value, 0, UINT32_MAX, arguments.bodyBytes, error);
  } else if (name == "--pid") {
    return ApplyNumber(name, value, 0, UINT32_MAX, arguments.pid, error);
  }
  return true;
}

// Options that each belong to the command but not together.
bool CheckCombinations(const Arguments& arguments, std::string& error) {
  // --log-dir also belongs to station, where it is allowed with a single controller, so these
  // rules must not reach that command.
  if (arguments.command != Command::kFlash) return true;
  // Must stay the same test as the one at the top of RunFlashCommand, which hands several
  // controllers to another function.
  const bool many = arguments.all || arguments.devices.size() > 1;
  // The chain tells the first conflict it meets. This one comes first because --all with a
  // --device would also satisfy `many` in the branches below.
  if (arguments.all && !arguments.devices.empty()) {
    error = "--all takes every controller connected; leave out --device, or name each one";
  } else if (many && !arguments.logPath.empty()) {
    error = "--log names one file; several controllers write one log each into --log-dir";
  } else if (many && !arguments.recordPath.empty()) {
    error =
        "--record records the update of one controller; name one --device, or leave out "
        "--record";
  } else if (many && !arguments.all && arguments.waitSeconds > 0) {
    error =
        "--wait waits for one controller, or with --all for the first; `station` waits for "
        "several";
  } else if (!many && !arguments.logDir.empty()) {
    error = "--log-dir is for several controllers (--all, or --device given more than once)";
  } else {
    return true;
  }
  return false;
}

// Shortened digests name an image well enough for a person comparing two of them.
constexpr size_t kShownDigits = 16;

// A replay answers as the update of one image; another image would diverge from it after the
// controller had been erased and partly written, so it is refused before anything is sent.
// An image that cannot be read is left for the command to tell; a recording without the
// image's digest (the desktop program's) cannot be held to one.
bool CheckReplayImage(const Arguments& arguments, std::string& error) {
  // Hashed at most once successfully, and not before a recording with a digest turns up, so
  // ordinary runs do not read the image here.
  std::string image;
  for (const DeviceSpec& device : arguments.devices) {
    if (device.kind != DeviceSpec::Kind::kReplay) continue;
    // The whole file was checked when --device was read; its header is all that is needed.
    RecordingReader recording;
    if (!recording.Open(device.value, error) || recording.Header().imageSha256.empty()) {
      // Open may have left its reason in `error`; this device is let through, so the text must not
      // remain beside a successful parse.
      error.clear();
      continue;
    }
    const RecordingHeader& header = recording.Header();
    if (image.empty()) image = FileSha256Hex(arguments.path);
    if (image.empty() || image == header.imageSha256) continue;
    // The whole digests were compared above; just the message is cut to 16 digits each.
    error = "--device " + device.text + " was recorded with image SHA " +
            header.imageSha256.substr(0, kShownDigits) + "…, this image is " +
            image.substr(0, kShownDigits) + "…: replay it with the image that was recorded";
    return false;
  }
  return true;
}

}  // namespace

// Lets the help texts pick a command's options from the same table that the parser uses.
bool OptionBelongsTo(std::string_view option, Command command) {
  return FindOption(option, command) != nullptr;
}

// The prefix is removed by hand because std::from_chars does not accept "0x" even in base 16. A
// leading zero does not mean octal: "010" is ten.
std::optional<uint32_t> ParseNumber(const std::string& text, uint32_t max) {
  std::string_view digits(text);
  int base = 10;
  if (digits.starts_with("0x") || digits.starts_with("0X")) {
    digits.remove_prefix(2);
    base = 16;
  }
  uint32_t number = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), number, base);
  // from_chars stops at the first character that does not fit, so the end must be compared too:
  // "10k" parses as 10 but stops at the k. "0x" leaves no digits, and "4294967296" overflows 32
  // bits and comes back as an error.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
      number > max) {
    return std::nullopt;
  }
  return number;
}

std::optional<Arguments> ParseArguments(const std::vector<std::string>& words, std::string& error) {
  Arguments arguments;
  for (const std::string& word : words) {
    // Searched before anything is validated, so `flash --bogus --help` shows help instead of an
    // error. Of --help and --version, the earlier word wins.
    if (word == "--help" || word == "-h") {
      const CommandName* command = words.empty() ? nullptr : FindCommand(words[0]);
      // `command` keeps its default kHelp and helpFor carries the topic: `flash --help` sets
      // kFlash, while a lone `--help` or `help --help` leaves it empty.
      if (command != nullptr && command->command != Command::kHelp)
        arguments.helpFor = command->command;
      return arguments;
    }
    if (word == "--version") {
      arguments.command = Command::kVersion;
      return arguments;
    }
  }
  if (words.empty()) {
    error = "Name a command: list, info, flash, station, sample-image or explain";
    return std::nullopt;
  }
  const CommandName* command = FindCommand(words[0]);
  if (command == nullptr) {
    error = "Unknown command '" + words[0] + "'";
    return std::nullopt;
  }
  arguments.command = command->command;

  std::vector<std::string> positional;
  std::string pace;  // --fast or --paced, whichever was given
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A word with a single dash, such as "-x", counts as a file name.
    if (!word.starts_with("--")) {
      positional.push_back(word);
      continue;
    }
    // Splits at the first "=", so --log=a=b gives the value "a=b". Without one, npos makes substr
    // return the whole word.
    const size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const OptionSpec* option = FindOption(name, arguments.command);
    if (option == nullptr) {
      error = "The option " + name + " does not belong to '" + words[0] + "'";
      return std::nullopt;
    }
    std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
    if (option->value == Value::kNone && equals != std::string::npos) {
      error = name + " takes no value";
      return std::nullopt;
    }
    // "--wait 5" as well as "--wait=5": a number right after the option is its value.
    if (option->value == Value::kOptional && equals == std::string::npos && i + 1 < words.size() &&
        ParseNumber(words[i + 1], UINT32_MAX)) {
      // The bound of the test is UINT32_MAX, not a day, so that `--wait 90000` is taken as the
      // value and refused for its range instead of being counted as a file name. In `--wait
      // image.dat` the word stays a file name.
      value = words[++i];
    }
    if (option->value == Value::kRequired && equals == std::string::npos) {
      if (i + 1 == words.size()) {
        error = name + " needs a value";
        return std::nullopt;
      }
      value = words[++i];
    }
    // The word itself is remembered because `pace` defaults to kFast and cannot show whether
    // --fast was given. Repeating the same option is allowed.
    if (name == "--fast" || name == "--paced") {
      if (!pace.empty() && pace != name) {
        error = "--fast and --paced are two paces; give one of them";
        return std::nullopt;
      }
      pace = name;
    }
    if (!Apply(name, value, arguments, error)) return std::nullopt;
  }

  const size_t wanted = command->takesPath ? 1 : 0;
  if (positional.size() != wanted) {
    error = std::string("'") + words[0] + "' takes " +
            (wanted == 1 ? "one file name" : "no file name") + ", not " +
            std::to_string(positional.size());
    return std::nullopt;
  }
  if (wanted == 1) arguments.path = positional[0];
  // The path must be set before this, and the combinations go first because they need no file to
  // be read.
  if (!CheckCombinations(arguments, error) || !CheckReplayImage(arguments, error))
    return std::nullopt;
  return arguments;
}

}  // namespace halvex
