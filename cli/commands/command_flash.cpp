#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/log_location.h"
#include "app/update_recording.h"
#include "app/update_result.h"
#include "app/update_session.h"
#include "app/version_text.h"
#include "cli/commands/commands.h"
#include "cli/console/interrupts.h"
#include "cli/console/terminal.h"
#include "cli/devices/controller_search.h"
#include "cli/devices/device_bus.h"
#include "cli/replay/replay_failures.h"
#include "cli/update/update_result.h"
#include "cli/update/update_worker.h"
#include "cli/views/progress_view.h"
#include "image/sha256.h"
#include "platform/clock.h"

namespace halvex {

namespace {

std::unique_ptr<ProgressView> MakeView(const Arguments& arguments, Console& console) {
  if (arguments.json) return MakeJsonProgressView(console);
  return MakeTextProgressView(console, StdoutIsTerminal());
}

// Finds the controller and asks its type as the dialog does before its button is enabled.
std::optional<Failure> ConnectController(const Arguments& arguments, DeviceBus& bus, CHid& hid,
                                         UpdateSession& session, Interrupts& interrupts,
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
      return BadDevice(arguments.device.text, *fault);
    case SearchResult::kNotFound: {
      const std::vector<std::string> denied = bus.DeniedInterfaces();
      if (!denied.empty()) return ControllerNotOpenable(denied, bus.AccessFix());
      return NoController(arguments.waitSeconds);
    }
    case SearchResult::kFound:
      break;
  }
  probe = session.Probe();
  if (interrupts.Take().Any()) return StoppedBeforeStart();
  return ProbeFailure(probe);
}

}  // namespace

int RunFlashCommand(const Arguments& arguments) {
  if (arguments.all || arguments.devices.size() > 1) return RunFlashManyCommand(arguments);
  Console console(!arguments.json && StdoutIsTerminal());
  const std::unique_ptr<ProgressView> view = MakeView(arguments, console);
  std::unique_ptr<DeviceBus> bus;
  UpdateRecording recording;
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

  // The image is opened once, unshared, for the whole run: what is judged here, and hashed
  // for a recording, is what the controller receives. An image that cannot serve is told at
  // once, not after waiting for a controller, and by the same judgement that `info` shows: a
  // body shorter than announced would run out after the controller had been erased.
  RunState state;
  UpdateImage image(state);
  image.Open(arguments.path);
  if (const std::optional<Failure> refusal = image.Problem()) return fail(*refusal);

  bus = OpenDeviceBus(arguments.device);
  if (!arguments.recordPath.empty() &&
      !recording.Start(arguments.recordPath, VersionText("halvex-flash"), arguments.pace,
                       FileSha256Hex(state.g_fileImage), bus->Transport(), SystemClock())) {
    return fail(
        RecordingNotCreated(arguments.recordPath, recording.Error(), recording.SystemErrorCode()));
  }
  CHid hid(arguments.recordPath.empty() ? bus->Transport() : recording.Transport());
  CUpdateEngine engine(hid, state, SystemClock(), *view);
  engine.SetReadPace(arguments.pace);
  UpdateSession session(hid, state, engine, image);
  ProbeResult probe;
  if (const std::optional<Failure> failure =
          ConnectController(arguments, *bus, hid, session, interrupts, *view, probe)) {
    return fail(*failure);
  }

  const std::vector<std::string> logPaths =
      arguments.logPath.empty() ? LogPathCandidates() : std::vector<std::string>{arguments.logPath};
  if (const std::optional<Failure> failure = session.Launch(logPaths, LogPathAdvice())) {
    return fail(*failure);
  }

  view->Announce({arguments.path, engine.m_header.fileContent, hid.m_DevicePath,
                  probe.lastAnswer.value_or(0), state.g_strLogPath, arguments.pace});
  const UpdateOutcome outcome = RunUpdateOnWorker(session, *view, interrupts);
  if (const std::optional<Failure> failure = UpdateResult(outcome, session, *view)) {
    return fail(*failure);
  }
  if (const std::optional<Failure> strayed = ReplayFailure(bus.get())) return fail(*strayed);
  finishRecording();
  view->ReportSuccess();
  return ToInt(ExitCode::kSuccess);
}

}  // namespace halvex
