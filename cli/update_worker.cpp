#include "cli/update_worker.h"

#include <atomic>
#include <string>
#include <thread>

#include "app/texts.h"
#include "platform/timer_resolution.h"

namespace halvex {

namespace {

// How often the waiting thread looks whether the worker has finished.
constexpr uint32_t kFinishPollMs = 100;
// Text 2 asks whether to stop the firmware update that is running.
constexpr int kStopWhileUpdatingText = 2;

class InterruptAnswer {
 public:
  InterruptAnswer(CUpdateEngine& engine, ProgressView& view) : m_engine(engine), m_view(view) {}

  // A Ctrl-C, or with endRequested the system asking the program to end.
  void OnInterrupt(bool endRequested) {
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

 private:
  CUpdateEngine& m_engine;
  ProgressView& m_view;
  bool m_warned = false;
  bool m_stopping = false;
};

}  // namespace

UpdateOutcome RunUpdateOnWorker(CUpdateEngine& engine, ProgressView& view, Interrupts& interrupts) {
  UpdateOutcome outcome;
  std::atomic<bool> finished{false};
  std::thread worker = Interrupts::StartThread([&] {
    const ScopedTimerResolution fineSleeps;
    outcome = engine.RunUpdate();
    finished.store(true);
  });
  InterruptAnswer answer(engine, view);
  while (!finished.load()) {
    interrupts.Wait(kFinishPollMs);
    const Interrupts::Taken taken = interrupts.Take();
    // Each press on its own: two at once are the warning and the stop.
    for (int press = 0; press < taken.presses; ++press) answer.OnInterrupt(false);
    if (taken.endRequested) answer.OnInterrupt(true);
  }
  worker.join();
  return outcome;
}

}  // namespace halvex
