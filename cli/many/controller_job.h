#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/update_session.h"
#include "cli/console/interrupts.h"
#include "cli/update/update_worker.h"
#include "cli/views/failure.h"
#include "cli/views/progress_view.h"
#include "hid/chid.h"
#include "platform/clock.h"
#include "protocol/run_state.h"
#include "protocol/update_engine.h"

namespace halvex {

// How one controller of several fared.
struct JobResult {
  std::string device;
  std::string log;                 // empty when the update never began its log
  std::optional<Failure> failure;  // null: updated, and every block compared and matched
};

// What every update of a run shares.
struct JobSettings {
  std::string imagePath;  // as the user named it
  ReadPace pace = ReadPace::kFast;
};

// One controller's whole update, from its type probe to its result, on a thread of its own
// with a channel, state, engine and log of its own: the core stays one-controller code, and
// controllers on their own ports are updated side by side. The controller at `devicePath` was
// found by the caller's search on `transport`; the image is written from `image`, the bytes
// that every update of the run shares, through a file object of the job's own. Its log is
// named by `logPath`, called once on the job's thread when the type probe has ended, with
// whether the controller passed it: one turned away takes no log name.
class ControllerJob {
 public:
  ControllerJob(HidTransport& transport, const std::string& devicePath,
                std::function<std::string(bool probePassed)> logPath, const JobSettings& settings,
                std::shared_ptr<const std::vector<uint8_t>> image, Clock& clock,
                std::unique_ptr<ProgressView> view);
  ControllerJob(const ControllerJob&) = delete;
  ControllerJob& operator=(const ControllerJob&) = delete;

  bool Finished() const { return !m_thread.IsRunning(); }
  void OnInterrupts(const Interrupts::Taken& taken) { m_answer.OnInterrupts(taken); }
  // Once Finished().
  const JobResult& Result() const { return m_result; }

 private:
  std::optional<Failure> Run();

  std::shared_ptr<const std::vector<uint8_t>> m_imageBytes;
  CHid m_hid;
  RunState m_state;
  UpdateImage m_image{m_state};
  const JobSettings m_settings;
  const std::function<std::string(bool probePassed)> m_logPath;
  std::unique_ptr<ProgressView> m_view;
  CUpdateEngine m_engine;
  UpdateSession m_session{m_hid, m_state, m_engine, m_image};
  JobResult m_result;
  InterruptAnswer m_answer{m_engine, *m_view};
  CUpdateThread m_thread;  // last: it runs on everything above
};

}  // namespace halvex
