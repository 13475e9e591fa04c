/*
 * Carries out `flash` for one controller and returns the exit code; a call for several is handed
 * to RunFlashManyCommand. The image is judged first, then the device and the recording are opened,
 * the controller is found and asked its type, and the log is prepared before the update runs on a
 * worker. Failures on this path end in one lambda, which closes the recording, gives a replay's
 * divergence precedence and reports to the view.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controller_type.h"
#include "app/image_facts.h"
#include "app/log_location.h"
#include "app/update_launch.h"
#include "app/update_recording.h"
#include "app/version_text.h"
#include "cli/commands.h"
#include "cli/controller_search.h"
#include "cli/device_bus.h"
#include "cli/interrupts.h"
#include "cli/progress_view.h"
#include "cli/replay_failures.h"
#include "cli/terminal.h"
#include "cli/update_result.h"
#include "cli/update_worker.h"
#include "platform/clock.h"

namespace halvex {

namespace {

// With --json the kind of output does not matter; the text view is told whether stdout is a
// terminal.
std::unique_ptr<ProgressView> MakeView(const Arguments& arguments, Console& console) {
  if (arguments.json) return MakeJsonProgressView(console);
  return MakeTextProgressView(console, StdoutIsTerminal());
}

// Finds the controller and asks its type as the dialog does before its button is enabled.
std::optional<Failure> ConnectController(const Arguments& arguments, DeviceBus& bus, CHid& hid,
                                         RunState& state, Interrupts& interrupts,
                                         ProgressView& view, ProbeResult& probe) {
  const auto announceWait = [&] {
    view.Notice("waiting", {},
                "Waiting up to " + std::to_string(arguments.waitSeconds) +
                    " s for a controller in update mode (hold LB + RB while plugging it in).");
  };
  std::optional<DeviceFault> fault;
  switch (SearchController(hid, bus, arguments.waitSeconds, interrupts, announceWait, fault)) {
    case SearchResult::kInterrupted:
      return StoppedBeforeStart();
    case SearchResult::kBadDevice:
      // `fault` is read for this result alone and relies on the search having filled it.
      return BadDevice(arguments.device.text, *fault);
    case SearchResult::kNotFound: {
      // An interface that is present but closed to this user is told together with its fix, since
      // "no controller" would mislead.
      const std::vector<std::string> denied = bus.DeniedInterfaces();
      if (!denied.empty()) return ControllerNotOpenable(denied, bus.AccessFix());
      return NoController(arguments.waitSeconds);
    }
    case SearchResult::kFound:
      break;
  }
  probe = ProbeController(hid, state);
  // Tested before the probe is judged, so a Ctrl-C during the probe is told as a stop and not as a
  // controller fault.
  if (interrupts.Take().Any()) return StoppedBeforeStart();
  return ProbeFailure(probe);
}

}  // namespace

int RunFlashCommand(const Arguments& arguments) {
  if (arguments.all || arguments.devices.size() > 1) return RunFlashManyCommand(arguments);
  Console console(!arguments.json && StdoutIsTerminal());
  const std::unique_ptr<ProgressView> view = MakeView(arguments, console);
  // Stays null until the image has been accepted. `fail` captures it by reference, so it passes
  // null to ReplayFailure for an early refusal and the open bus later on.
  std::unique_ptr<DeviceBus> bus;
  UpdateRecording recording;
  // Also called when nothing is being recorded; the notice depends on Finish returning false.
  const auto finishRecording = [&] {
    if (!recording.Finish())
      view->Notice("recording-incomplete", {}, RecordingIncompleteSentence(arguments.recordPath));
  };
  const auto fail = [&](const Failure& failure) {
    finishRecording();
    // A replay that strayed from its recording says where, whatever the update made of it.
    const Failure told = ReplayFailure(bus.get()).value_or(failure);
    view->ReportFailure(told);
    return ToInt(told.code);
  };
  Interrupts interrupts;

  // An image that cannot serve is told at once, not after waiting for a controller, and by
  // the same judgement that `info` shows: a body shorter than announced would run out after
  // the controller had been erased.
  ImageFacts facts;
  if (!ReadImageFacts(arguments.path, facts))
    return fail(ImageNotOpened(arguments.path, facts.openError, facts.openSystemErrorCode));
  if (const std::optional<Failure> refusal = ImageProblem(facts)) return fail(*refusal);

  bus = OpenDeviceBus(arguments.device);
  // The path is tested first, so Start is not called without --record. It needs the open bus,
  // whose transport it is given.
  if (!arguments.recordPath.empty() &&
      !recording.Start(arguments.recordPath, VersionText("halvex-flash"), arguments.pace,
                       arguments.path, bus->Transport(), SystemClock())) {
    return fail(
        RecordingNotCreated(arguments.recordPath, recording.Error(), recording.SystemErrorCode()));
  }
  RunState state;
  // With --record all traffic must pass through the recording's transport; using the bus directly
  // would leave the file without the exchanges. The search and the probe use this object too, so
  // they go the same way.
  CHid hid(arguments.recordPath.empty() ? bus->Transport() : recording.Transport());
  ProbeResult probe;
  if (const std::optional<Failure> failure =
          ConnectController(arguments, *bus, hid, state, interrupts, *view, probe)) {
    return fail(*failure);
  }

  CUpdateEngine engine(hid, state, SystemClock(), *view);
  engine.SetReadPace(arguments.pace);
  // A path given with --log is the sole candidate, so no other place is tried in its stead.
  const std::vector<std::string> logPaths =
      arguments.logPath.empty() ? LogPathCandidates() : std::vector<std::string>{arguments.logPath};
  const LaunchOutcome launch = PrepareUpdate(state, arguments.path, logPaths, engine.m_header);
  if (const std::optional<Failure> failure =
          LaunchFailure(launch, arguments.path, engine.m_header, LogPathAdvice())) {
    return fail(*failure);
  }

  // Comes after PrepareUpdate has succeeded, because the header and the log path are shown here. A
  // probe without an answer is shown as type 0.
  view->Announce({arguments.path, engine.m_header.fileContent, hid.m_DevicePath,
                  probe.lastAnswer.value_or(0), state.g_strLogPath, arguments.pace});
  const UpdateOutcome outcome = RunUpdateOnWorker(engine, *view, interrupts);
  if (const std::optional<Failure> failure =
          UpdateResult(outcome, engine.m_header, state, hid, *view)) {
    return fail(*failure);
  }
  // Even an update that ended well counts as failed if the replay left its recording. `fail`
  // finishes the recording itself, so each path does that once.
  if (const std::optional<Failure> strayed = ReplayFailure(bus.get())) return fail(*strayed);
  finishRecording();
  view->ReportSuccess();
  return ToInt(ExitCode::kSuccess);
}

}  // namespace halvex
