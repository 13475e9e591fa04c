#include <string>
#include <vector>

#include "app/image_facts.h"
#include "app/text_format.h"
#include "cli/commands/commands.h"
#include "cli/console/interrupts.h"
#include "cli/console/terminal.h"
#include "cli/image/image_snapshot.h"
#include "cli/many/controller_buses.h"
#include "cli/many/log_names.h"
#include "cli/many/run_summary.h"
#include "cli/many/station.h"
#include "cli/views/json_object.h"
#include "image/sha256.h"
#include "platform/hex_text.h"

namespace halvex {

namespace {

// Between device-change events, look again this often: some buses tell nobody of arrivals.
constexpr uint64_t kRescanIntervalMs = 500;

// What every controller plugged in is about to receive, before the first one is.
void PrintImage(Console& console, bool json, const std::string& path, const ImageFacts& facts,
                const std::string& sha256) {
  if (json) {
    console.Out(JsonObject()
                    .String("event", "image")
                    .String("image", path)
                    .Number("fileSize", static_cast<int64_t>(facts.fileSize))
                    .Number("fileContent", facts.header.fileContent)
                    .Number("pid", facts.header.pid)
                    .String("sha256", sha256)
                    .Text());
    return;
  }
  console.Out("Image: " + path);
  console.Out("  size: " + std::to_string(facts.fileSize) + " bytes (" +
              std::to_string(facts.header.fileContent) + " body bytes)");
  console.Out("  product type: " + HexId(facts.header.pid));
  console.Out("  SHA-256: " + sha256);
}

// What the station waits for while no update runs: a controller that stays plugged after its
// update is not taken again, so the next one is found only once it is unplugged.
std::string IdleLine(uint32_t count, const Station& station) {
  const Station::Count& counted = station.Counted();
  const uint32_t left = count - counted.updated - counted.failed;
  return "Waiting for the next controller in update mode (hold LB + RB while plugging it in); "
         "unplug an updated controller before plugging in the next. " +
         (count > 0 ? "Ends after " + std::to_string(left) +
                          (left == 1 ? " more update" : " more updates")
                    : std::string("Ctrl-C ends")) +
         ".";
}

}  // namespace

int RunStationCommand(const Arguments& arguments) {
  const bool live = !arguments.json && StdoutIsTerminal();
  Console console(live);
  Interrupts interrupts;
  const auto fail = [&](const Failure& failure) {
    ReportRunFailure(console, arguments.json, failure);
    return ToInt(failure.code);
  };

  // Whatever is plugged in gets this image: one that the controllers' type probe would turn
  // away, or that could not be written whole, is refused before any controller is touched.
  ImageFacts facts;
  ImageSnapshot image;
  if (!image.Take(arguments.path, facts)) {
    return fail(ImageNotOpened(arguments.path, facts.openError, facts.openSystemErrorCode));
  }
  if (const std::optional<Failure> problem = ImageProblem(facts)) return fail(*problem);
  Sha256 sha256;
  sha256.Add(image.Bytes()->data(), image.Bytes()->size());
  const std::array<uint8_t, 32> digest = sha256.Finish();
  PrintImage(console, arguments.json, arguments.path, facts,
             HexBytes(digest.data(), digest.size()));

  ControllerBuses buses(arguments.devices);
  Station::Settings settings;
  settings.job = {arguments.path, arguments.pace};
  settings.logFolder = arguments.logDir;
  settings.count = arguments.count;
  settings.json = arguments.json;
  settings.live = live;
  Station station(buses, image, settings, SystemClock(), console);
  if (!arguments.json) {
    console.Out("Logs in " + LogFolderName(arguments.logDir) + ", numbered from " +
                std::to_string(station.FirstLogNumber()) + "; the logs already there are kept.");
  }
  const auto tellIdle = [&] {
    if (!arguments.json && !station.Done()) console.Err(IdleLine(arguments.count, station));
  };
  tellIdle();

  uint64_t nextScanMs = 0;
  while (!station.Done()) {
    if (SystemClock().NowMs() >= nextScanMs) {
      station.Scan();
      nextScanMs = SystemClock().NowMs() + kRescanIntervalMs;
    }
    if (interrupts.Wait(kFinishPollMs, buses.ChangeFd()) == Interrupts::Wake::kDeviceChange) {
      buses.ServiceChanges();
      nextScanMs = 0;
    }
    const Interrupts::Taken taken = interrupts.Take();
    if (taken.Any()) {
      if (station.Busy()) {
        console.Err("No new controller is taken; the updates under way go on.");
      }
      station.Close();
      station.OnInterrupts(taken);
    }
    const bool wasBusy = station.Busy();
    station.Reap();
    if (wasBusy && !station.Busy()) tellIdle();
  }

  std::vector<JobResult> updates;
  for (const JobResult& result : station.Ended()) {
    if (!IsRefusal(result)) updates.push_back(result);
  }
  const ExitCode code = RunExitCode(updates);
  PrintSummary(console, arguments.json, station.Ended(), code);
  return ToInt(code);
}

}  // namespace halvex
