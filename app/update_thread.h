#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace halvex {

// The update worker (and, in the dialog, the probe's). The thread that started it must be able
// to ask whether the worker it started last still runs without waiting for it, so the thread
// carries a flag that it clears as its very last act.
class CUpdateThread {
 public:
  // How a front makes its threads: the command line keeps interrupts away from its workers.
  using Starter = std::function<std::thread(std::function<void()>)>;

  CUpdateThread() = default;
  ~CUpdateThread() { Join(); }
  CUpdateThread(const CUpdateThread&) = delete;
  CUpdateThread& operator=(const CUpdateThread&) = delete;

  // Starts `body` on a new thread, made by `start` when given. The previous worker must have
  // ended; it is joined here.
  void Start(std::function<void()> body, const Starter& start = {});
  // Exists and has not ended.
  bool IsRunning() const { return m_running.load(); }
  // Waits for the worker, if there is one, to end.
  void Join();

 private:
  std::thread m_thread;
  std::atomic<bool> m_running{false};
};

}  // namespace halvex
