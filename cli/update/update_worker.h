#pragma once

#include <functional>

#include "app/update_session.h"
#include "app/update_thread.h"
#include "cli/console/interrupts.h"
#include "cli/views/progress_view.h"
#include "protocol/update_engine.h"

namespace halvex {

// What Ctrl-C means to one update. Before the first erase one Ctrl-C stops it; from the erase
// on, the first one only warns that stopping leaves the controller without complete firmware,
// and a second one stops it after the exchange under way, so that the log is complete. A
// request to end the program (SIGTERM, SIGHUP, the console closed) counts as that second
// Ctrl-C. Called on the thread that takes the interrupts.
class InterruptAnswer {
 public:
  InterruptAnswer(CUpdateEngine& engine, ProgressView& view) : m_engine(engine), m_view(view) {}

  // A Ctrl-C, or with endRequested the system asking the program to end.
  void OnInterrupt(bool endRequested);
  // Each press on its own: two at once are the warning and the stop.
  void OnInterrupts(const Interrupts::Taken& taken);

 private:
  CUpdateEngine& m_engine;
  ProgressView& m_view;
  bool m_warned = false;
  bool m_stopping = false;
};

// Starts `work` (an update, and what comes before and after it) on `worker`, on a thread that
// interrupts never reach, with fine sleeps; the thread that started it answers the interrupts.
void StartUpdateWorker(CUpdateThread& worker, std::function<void()> work);

// How often the thread that answers interrupts looks whether the workers have finished.
inline constexpr uint32_t kFinishPollMs = 100;

// Runs the update on a worker thread, as the dialog does, while this thread answers
// interrupts as InterruptAnswer tells.
UpdateOutcome RunUpdateOnWorker(UpdateSession& session, ProgressView& view, Interrupts& interrupts);

}  // namespace halvex
