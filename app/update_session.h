#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/failure.h"
#include "app/update_launch.h"
#include "hid/chid.h"
#include "image/firmware_header.h"
#include "protocol/device_probe.h"
#include "protocol/run_state.h"
#include "protocol/update_engine.h"
#include "protocol/update_view.h"

namespace halvex {

// The image of one update, opened once for the whole update and judged by one rule before any
// controller is asked: the file at a path, read-only and unshared, or bytes that the front
// holds already, with no file in between. It needs no controller, so a front may take it
// before it has a channel.
class UpdateImage {
 public:
  explicit UpdateImage(RunState& state) : m_state(state) {}
  UpdateImage(const UpdateImage&) = delete;
  UpdateImage& operator=(const UpdateImage&) = delete;

  // Into state.g_fileImage, closing what an earlier choice left open.
  void Open(const std::string& path);
  // `name` is what the user is told the image is.
  void Use(std::shared_ptr<const std::vector<uint8_t>> bytes, const std::string& name);
  // What stops an update of the opened image before any controller is asked: one that did not
  // open, a special file, or a refusal of the image rule (app/image_check.h).
  std::optional<Failure> Problem();
  const std::string& Name() const { return m_name; }

 private:
  RunState& m_state;
  std::string m_name;
};

// One update of one controller, step by step, as every front takes it: the gate (the type
// probe of the controller found last), the log's place and the launch of the image taken by
// `image`, the engine's run, and what the end means for the user. A front keeps
// its threads and its rendering and calls these steps in this order, one at a time; each step
// leaves its result in the run state that the dialog, the probe and the engine share.
class UpdateSession {
 public:
  UpdateSession(CHid& hid, RunState& state, CUpdateEngine& engine, UpdateImage& image);
  UpdateSession(const UpdateSession&) = delete;
  UpdateSession& operator=(const UpdateSession&) = delete;

  // The gate: opens the channel and asks the controller its type, as often as the dialog asks;
  // nothing while an update runs. ProbeFailure tells what a refusal means.
  ProbeResult Probe();
  // The gate in two halves, for a front that opens the channel on its own thread (where the
  // presence checks set the path) and waits for the answers on another.
  bool OpenChannel();
  ProbeResult AskType();

  // Begins the log at the first of `logPaths` that takes it and reads the head, refusing what
  // cannot be written whole; `advice` ends the sentence about a log that cannot be created.
  std::optional<Failure> Launch(const std::vector<std::string>& logPaths,
                                const std::u16string& advice);
  // The last Launch's refusal, worded again in the language set now.
  std::optional<Failure> LaunchRefusal(const std::u16string& advice) const;
  // Whether the last Launch created the log (state.g_strLogPath tells where).
  bool LogCreated() const { return m_launch.result != LaunchResult::kLogNotCreated; }

  // The update itself, on the caller's thread.
  UpdateOutcome Run();
  // Closes the log and the image once the attempt is over (the update has returned, or the
  // launch refused the image), so that other programs may open, replace or delete them.
  void ReleaseFiles();
  // What an update that ran means for the user: null only when every block was compared and
  // matched. Looks for the controller after an exit of the engine, to tell an unplugged
  // controller from one that stopped answering.
  std::optional<Failure> EndFailure(const UpdateOutcome& outcome);

  CUpdateEngine& Engine() { return m_engine; }
  RunState& State() { return m_state; }

 private:
  CHid& m_hid;
  RunState& m_state;
  CUpdateEngine& m_engine;
  UpdateImage& m_image;
  // The probe's answers decide; the fronts enable their buttons with them.
  NoWindowView m_noWindow;
  LaunchOutcome m_launch;
};

}  // namespace halvex
