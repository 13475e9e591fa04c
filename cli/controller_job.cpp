/*
 * Runs one controller's update on a thread of its own and leaves the outcome in m_result. The
 * constructor fills in all that the thread uses and creates it last. Run() then probes the
 * controller, prepares the image and log, announces the update and lets the engine write. The
 * first step that fails ends the run with its failure, which goes to m_result and the view.
 */
#include "cli/controller_job.h"

#include "app/controller_type.h"
#include "app/update_launch.h"
#include "cli/update_result.h"

namespace halvex {

ControllerJob::ControllerJob(HidTransport& transport, const std::string& devicePath,
                             std::string logPath, const JobSettings& settings,
                             TemporaryFile imageCopy, Clock& clock,
                             std::unique_ptr<ProgressView> view)
    : m_imageCopy(std::move(imageCopy)),
      m_hid(transport),
      m_settings(settings),
      m_view(std::move(view)),
      m_engine(m_hid, m_state, clock, *m_view) {
  m_hid.m_DevicePath = devicePath;
  m_result.device = devicePath;
  m_result.log = std::move(logPath);
  m_engine.SetReadPace(settings.pace);
  // The lambda works on m_result, the engine and the view from another thread, so the paths and
  // the pace have to be set before this point.
  m_thread = std::make_unique<UpdateThread>(m_engine, *m_view, [this] {
    m_result.failure = Run();
    if (m_result.failure) {
      m_view->ReportFailure(*m_result.failure);
    } else {
      m_view->ReportSuccess();
    }
  });
}

std::optional<Failure> ControllerJob::Run() {
  const ProbeResult probe = ProbeController(m_hid, m_state);
  if (std::optional<Failure> refused = ProbeFailure(probe)) {
    m_result.log.clear();
    return refused;
  }
  const std::vector<std::string> logPaths = {m_result.log};
  const LaunchOutcome launch =
      PrepareUpdate(m_state, m_imageCopy.Path(), logPaths, m_engine.m_header);
  if (std::optional<Failure> failure = LaunchFailure(launch, m_settings.imagePath, m_engine.m_header, LogPathAdvice())) {
    // Of the launch failures only this one clears the path; after the others the result still
    // names the log.
    if (launch.result == LaunchResult::kLogNotCreated) m_result.log.clear();
    return failure;
  }
  m_view->Announce({m_settings.imagePath, m_engine.m_header.fileContent, m_hid.m_DevicePath,
                    probe.lastAnswer.value_or(0), m_state.g_strLogPath, m_settings.pace});
  const UpdateOutcome outcome = m_engine.RunUpdate();
  return UpdateResult(outcome, m_engine.m_header, m_state, m_hid, *m_view);
}

}  // namespace halvex
