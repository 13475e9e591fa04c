/*
 * Runs an update on a worker thread while the calling thread collects interrupts and answers them
 * with a notice, a warning or a stop request. The stop is a request to the engine, so the loop
 * keeps waiting until the worker has ended.
 */
#include "cli/update/update_worker.h"

#include <string>

#include "platform/timer_resolution.h"

namespace halvex {

void InterruptAnswer::OnInterrupt(bool endRequested) {
  if (m_stopping) return;
  if (m_view.CurrentPhase() == UpdatePhase::Kind::kClosing) {
    m_view.Notice("closing", {}, "The update is closing and ends in a moment.");
    return;
  }
  const bool eraseStarted = m_view.Reached(UpdatePhase::Kind::kErase);
  // Before the erase this is skipped, so the first press stops at once and m_warned stays false.
  if (eraseStarted && !m_warned && !endRequested) {
    m_warned = true;
    // The dialog asks whether to stop; here the answer is a second Ctrl-C, so this says so.
    m_view.Notice("stop-warning", {},
                  "Stopping now leaves the controller without complete firmware. Press Ctrl-C "
                  "again to stop after the exchange under way.");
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
  // Comes after the presses: one press and an end request taken together during the erase give the
  // warning, then the stop.
  if (taken.endRequested) OnInterrupt(true);
}

void StartUpdateWorker(CUpdateThread& worker, std::function<void()> work) {
  worker.Start(
      [work = std::move(work)] {
        // Lives as long as the work does, on the worker's own thread.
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
  // The worker writes `outcome` by reference, so it may be read only after the join.
  worker.Join();
  return outcome;
}

}  // namespace halvex
