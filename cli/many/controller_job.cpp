/*
 * Runs one controller's update on a worker thread that the constructor starts. Run probes the
 * controller, launches the session and runs it; the outcome lands in m_result and then in the
 * view. The thread writes m_result without a lock, so it may be read only once the thread has
 * ended.
 */
#include "cli/many/controller_job.h"

#include "app/update_result.h"
#include "cli/update/update_result.h"

namespace halvex {

ControllerJob::ControllerJob(HidTransport& transport, const std::string& devicePath,
                             std::function<std::string(bool probePassed)> logPath,
                             const JobSettings& settings,
                             std::shared_ptr<const std::vector<uint8_t>> image, Clock& clock,
                             std::unique_ptr<ProgressView> view)
    : m_imageBytes(std::move(image)),
      m_hid(transport),
      m_settings(settings),
      m_logPath(std::move(logPath)),
      m_view(std::move(view)),
      m_engine(m_hid, m_state, clock, *m_view) {
  m_hid.m_DevicePath = devicePath;
  m_result.device = devicePath;
  m_engine.SetReadPace(settings.pace);
  // Started last, since the worker relies on the device path and pace set above.
  StartUpdateWorker(m_thread, [this] {
    m_result.failure = Run();
    if (m_result.failure) {
      m_view->ReportFailure(*m_result.failure);
    } else {
      m_view->ReportSuccess();
    }
  });
}

std::optional<Failure> ControllerJob::Run() {
  const ProbeResult probe = m_session.Probe();
  std::optional<Failure> refused = ProbeFailure(probe);
  // Asked for before the refusal returns, so that the callback hears of refused controllers too.
  m_result.log = m_logPath(!refused);
  if (refused) return refused;
  m_image.Use(m_imageBytes, m_settings.imagePath);
  if (std::optional<Failure> failure = m_session.Launch({m_result.log}, LogPathAdvice())) {
    // A launch can fail before or after the log exists; the path is dropped only when there is no
    // file to point to.
    if (!m_session.LogCreated()) m_result.log.clear();
    return failure;
  }
  m_view->Announce({m_settings.imagePath, m_engine.m_header.fileContent, m_hid.m_DevicePath,
                    probe.lastAnswer.value_or(0), m_state.g_strLogPath, m_settings.pace});
  const UpdateOutcome outcome = m_session.Run();
  return UpdateResult(outcome, m_session, *m_view);
}

}  // namespace halvex
