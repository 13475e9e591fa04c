#include "cli/update/update_worker.h"

#include <string>

#include "app/texts.h"
#include "platform/timer_resolution.h"

namespace halvex {

namespace {

// Text 2 asks whether to stop the firmware update that is running.
constexpr int kStopWhileUpdatingText = 2;

}  // namespace

void InterruptAnswer::OnInterrupt(bool endRequested) {
  if (m_stopping) return;
  if (m_view.CurrentPhase() == UpdatePhase::Kind::kClosing) {
    m_view.Notice("closing", {}, "The update is closing and ends in a moment.");
    return;
  }
  const bool eraseStarted = m_view.Reached(UpdatePhase::Kind::kErase);
  if (eraseStarted && !m_warned && !endRequested) {
    m_warned = true;
    m_view.Notice("stop-warning", LoadText(kStopWhileUpdatingText),
                  "Stopping now leaves the controller without complete firmware: press Ctrl-C "
                  "again to stop anyway, after the current exchange.");
    return;
  }
  m_stopping = true;
  m_engine.RequestStop();
  m_view.Notice("stopping", {},
                std::string(endRequested ? "Asked to end. " : "") +
                    (eraseStarted ? "Stopping after the current exchange."
                                  : "Stopping before anything is erased."));
}

void InterruptAnswer::OnInterrupts(const Interrupts::Taken& taken) {
  for (int press = 0; press < taken.presses; ++press) OnInterrupt(false);
  if (taken.endRequested) OnInterrupt(true);
}

void StartUpdateWorker(CUpdateThread& worker, std::function<void()> work) {
  worker.Start(
      [work = std::move(work)] {
        const ScopedTimerResolution fineSleeps;
        work();
      },
      Interrupts::StartThread);
}

UpdateOutcome RunUpdateOnWorker(UpdateSession& session, ProgressView& view,
                                Interrupts& interrupts) {
  UpdateOutcome outcome;
  InterruptAnswer answer(session.Engine(), view);
  CUpdateThread worker;
  StartUpdateWorker(worker, [&] { outcome = session.Run(); });
  while (worker.IsRunning()) {
    interrupts.Wait(kFinishPollMs);
    answer.OnInterrupts(interrupts.Take());
  }
  worker.Join();
  return outcome;
}

}  // namespace halvex
