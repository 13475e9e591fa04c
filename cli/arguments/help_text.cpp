/*
 * Builds the text of --help, for the whole program or for one command, from the same tables.
 * HelpText joins the usage and summary of every listed command, CommandHelpText picks those of
 * one, and both pass them to Details, which adds the options and the shared sections in a fixed
 * order. Which options a command shows is asked of the parser through OptionBelongsTo, so no
 * second list of owners has to be kept here.
 */
#include "cli/arguments/help_text.h"

#include <functional>
#include <string_view>

#include "app/image_check.h"
#include "cli/arguments/arguments.h"
#include "controller/virtual_scenarios.h"

namespace halvex {

namespace {

// Counted from the start of the line, so the indent of two spaces is part of it.
constexpr size_t kDescriptionColumn = 22;

// Both texts must end with a line break, since they are joined without a separator.
struct CommandHelp {
  Command command;
  const char* usage;    // its lines of "Usage:"
  const char* summary;  // its entry under "Commands:"
};

// The order here is the order on the screen. Line breaks and indentation inside the raw strings
// are printed as they stand, which is why a closing delimiter sits at the very start of its line.
// kHelp and kVersion have no entry, and CommandHelpText relies on that to fall back to the whole
// text.
const std::vector<CommandHelp>& CommandHelps() {
  static const std::vector<CommandHelp> commands = {
      {Command::kList, "  halvex-flash list [--device SPEC...] [--json]\n",
       R"(  list          The controllers in update mode that are present: device path,
                vendor:product, device type and whether it is supported; and interfaces
                of the controller that this user may not open, with the fix. With
                --device, each device named, in order.
)"},
      {Command::kInfo, "  halvex-flash info IMAGE [--json]\n",
       R"(  info IMAGE    The image head (version, beta, fileContent, pid), the file size, and
                what in the image would stop an update before it starts.
)"},
      {Command::kFlash,
       R"(  halvex-flash flash IMAGE [--device SPEC] [--wait[=SECONDS]] [--log PATH]
                     [--fast | --paced] [--record FILE] [--json]
  halvex-flash flash IMAGE (--all [--wait[=SECONDS]] | --device SPEC --device SPEC...)
                     [--log-dir DIR] [--fast | --paced] [--json]
)",
       R"(  flash IMAGE   One whole update: erase, write, verify, close. Writes the update log.
                With --all, or --device given more than once, every controller at
                once, each with its own log; exit code 0 only when all succeeded.
)"},
      {Command::kStation,
       R"(  halvex-flash station IMAGE [--device SPEC...] [--count N] [--log-dir DIR]
                     [--fast | --paced] [--json]
)",
       R"(  station IMAGE Prints the image, then updates each controller as it is plugged in,
                once per plug, side by side, until Ctrl-C or --count updates.
)"},
      {Command::kSampleImage, "  halvex-flash sample-image OUT.dat [--size BYTES] [--pid PID]\n",
       R"(  sample-image OUT.dat
                Writes a sample image with a valid head and a pseudo-random body.
)"},
      {Command::kExplain, "  halvex-flash explain LOG [--json]\n",
       R"(  explain LOG   Tells what an update log (1.txt) shows: the image, the steps reached,
                the chunks sent, resent and never acknowledged, the last exchange, the
                ending with the advice the program gave, and what the log cannot tell.
)"},
  };
  return commands;
}

// The text is a std::string, not a plain pointer as in CommandHelp, because some entries are put
// together with numbers at run time.
struct OptionHelp {
  std::string_view name;
  std::string text;  // its entry under "Options:"
};

// A name must be spelled exactly as in the parser's table: with another spelling the entry would
// still show in the full help but vanish from every command's own. Defaults and limits that exist
// as constants are inserted by cutting the raw string around them, so --wait shows 60 and --size
// shows 65536, and both follow the constants when these change.
const std::vector<OptionHelp>& OptionHelps() {
  static const std::vector<OptionHelp> options = {
      {"--device",
       R"(  --device SPEC     Which controller (list, flash, station; each takes it more than
                    once). Without it, the first controller found, as the desktop
                    program finds it (list, station: every one). SPEC is one of:
                      PATH              a device path that `list` shows (/dev/hidrawN)
                      virtual           the built-in virtual controller
                      virtual:SCENARIO  the virtual controller misbehaving as named below
                      socket:PATH       a controller played by another program over a
                                        Unix-domain SOCK_SEQPACKET socket at PATH
                                        (Linux only)
                      replay:FILE       a controller that answers as a recording made
                                        with --record says, at the recorded delays;
                                        the first report that differs from the
                                        recording ends the update with exit code 1
                    A SPEC that names no device (nothing at the path, no HID
                    interface, no program listening) is refused with exit code 1;
                    with --wait, one that may still appear is waited for.
)"},
      {"--all", "  --all             flash: every controller in update mode that is connected.\n"},
      {"--log-dir",
       R"(  --log-dir DIR     flash with several controllers, station: the folder of their logs,
                    one per controller named after its USB port (else its device
                    path); default the current folder. Logs already there are kept:
                    flash gives a name taken the next free -2, -3, ...; station
                    numbers on after the highest number there.
)"},
      {"--count", "  --count N         station: end after N updates (updated or failed).\n"},
      {"--wait",
       R"(  --wait[=SECONDS]  flash: wait for the controller to appear (with --all, for the
                    first one; then every one present is updated); --wait 30 works too
                    (default )" +
           std::to_string(kDefaultWaitSeconds) + " s).\n"},
      {"--log", R"(  --log PATH        flash: write the update log here instead of 1.txt beside the
                    program (or in the user's state folder when that is not writable).
)"},
      {"--record",
       R"(  --record FILE     flash: record every report written and read, with its time, to
                    FILE (one JSON object a line), to replay with --device replay:FILE.
                    One controller only.
)"},
      {"--fast",
       R"(  --fast            flash, station, the default: read each answer of the controller
                    as soon as it arrives. The same update and log as with --paced,
                    in a fraction of the time.
)"},
      {"--paced",
       R"(  --paced           flash, station: wait a fixed pause before reading each answer,
                    as the desktop program does unless it is started with --fast.
                    Not together with --fast.
)"},
      {"--json",
       R"(  --json            One JSON object per line: the result (list, info, explain), or one
                    per event of the update (flash, station).
)"},
      {"--size", R"(  --size BYTES      sample-image: body length (fileContent), decimal or 0x hex;
                    default )" +
                     std::to_string(kDefaultSampleBodyBytes) +
                     R"(. The update area is the body from the
                    controller's update start on (0x2000 on the virtual controller).
                    From 1 to )" +
                     std::to_string(kMaxImageBody) +
                     R"( bytes, the lengths that flash takes.
)"},
      {"--pid",
       R"(  --pid PID         sample-image: the head's product type (default 0x201e, the one
                    accepted; another value makes an image for another product).
)"},
  };
  return options;
}

// This and the sections below begin with a line break, which gives the empty line between them;
// Details can therefore leave a section out without disturbing the spacing.
constexpr const char* kIntro = R"(
Writes firmware images into the game controller in its update mode (hold LB + RB while
plugging in the USB cable; the power light blinks).
)";

// Printed for flash and station, and in the full help.
constexpr const char* kCtrlC = R"(
Ctrl-C during the erase, the transfer or the verification warns, once, that stopping leaves
the controller without complete firmware; a second Ctrl-C stops after the exchange under way.
SIGTERM and SIGHUP (on Windows: closing the console) count as that second Ctrl-C.
)";

// Printed wherever --device is among the listed options, so `info --help` does not carry it.
constexpr const char* kSocketFormat = R"(
Socket format (socket:PATH): halvex-flash connects to PATH; every message towards the
controller is one 65-byte output report (report id 0, then the 64 frame bytes); every
message back is one input report, either the 64 data bytes or 65 bytes with the report
id first. Hanging up unplugs the controller.
)";

// Ends every help text. The numbers are written out by hand, so a change to the ExitCode values
// that the commands return has to be repeated here.
constexpr const char* kExitCodes = R"(
Exit codes:
  0  success
  1  bad arguments, image or device: unknown option, image not readable or shorter
     than its 28-byte head, body shorter than its head announces, image for another
     product, image that does not fit the controller's flash layout, log not
     creatable, --device naming no device, recording not creatable, a replay that
     differs from its recording, a log that explain cannot read
  2  no controller: none found, none appeared within --wait, or it cannot be opened
  3  the controller refused or stopped answering: unsupported or no device type, no
     flash layout, a chunk not acknowledged, a block check unanswered, unplugged
  4  verification failed: a flash block differs from the image
  5  stopped with Ctrl-C, SIGTERM or SIGHUP (on Windows: the console closed)
  6  written, not fully verified: the controller did not answer the request to save
     the image head, so blocks 0 and 1 were not compared (0 always means every block
     was compared and matched)
)";

// Reads the same list that ParseDeviceSpec names in its error, so a new scenario shows up in both
// without a change here.
std::string Scenarios() {
  std::string text = "\nVirtual scenarios (--device virtual:SCENARIO):\n";
  for (const VirtualScenario& scenario : VirtualScenarios()) {
    // The indent is added before measuring. For a scenario named "normal" this makes 8 characters,
    // so 14 spaces follow and the description starts at column 22. A name that reaches or passes
    // the column gets two spaces instead; without that case the unsigned subtraction would wrap
    // round to a huge count.
    const std::string name = "  " + scenario.name;
    text +=
        name +
        std::string(name.size() < kDescriptionColumn ? kDescriptionColumn - name.size() : 2, ' ') +
        scenario.description + "\n";
  }
  return text;
}

// What every command's text holds after its usage and commands: the options that `wanted`
// picks, and the sections that those options and commands need.
std::string Details(const std::string& usage, const std::string& summaries, bool updates,
                    const std::function<bool(std::string_view option)>& wanted) {
  // `usage` being a std::string makes the whole chain join strings, although the constants in it
  // are plain character pointers.
  std::string text = "Usage:\n" + usage + kIntro + "\nCommands:\n" + summaries + "\nOptions:\n";
  // Found out while the options are listed rather than passed in, so the socket and scenario
  // sections cannot appear without the option they explain.
  bool devices = false;
  for (const OptionHelp& option : OptionHelps()) {
    // The filter sees the bare option name, and skipped entries do not count towards `devices`.
    if (!wanted(option.name)) continue;
    text += option.text;
    devices = devices || option.name == "--device";
  }
  // `updates` comes from the caller because no single option tells whether a command updates a
  // controller.
  if (updates) text += kCtrlC;
  if (devices) text += kSocketFormat + Scenarios();
  return text + kExitCodes;
}

}  // namespace

// Every option is accepted here, so the text has all the sections: Ctrl-C, socket format,
// scenarios and exit codes.
std::string HelpText() {
  std::string usage;
  std::string summaries;
  for (const CommandHelp& command : CommandHelps()) {
    usage += command.usage;
    summaries += command.summary;
  }
  // These forms belong to no single command, so they have no row in the table and are added after
  // its last usage line.
  usage += "  halvex-flash COMMAND --help\n  halvex-flash --help\n  halvex-flash --version\n";
  return Details(usage, summaries, true, [](std::string_view) { return true; });
}

// For kInfo, for example, the result has one usage line, the summary, --json as the sole option,
// and the exit codes.
std::string CommandHelpText(Command command) {
  for (const CommandHelp& help : CommandHelps()) {
    if (help.command != command) continue;
    const bool updates = command == Command::kFlash || command == Command::kStation;
    // The lambda copies `command` and is called only while Details runs.
    return Details(help.usage, help.summary, updates,
                   [command](std::string_view option) { return OptionBelongsTo(option, command); });
  }
  // Reached for a command without an entry, such as kHelp or kVersion.
  return HelpText();
}

}  // namespace halvex
