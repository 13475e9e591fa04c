/*
 * Runs one worker at a time behind an atomic running flag.
 */
#include "app/update_thread.h"

#include <utility>

namespace halvex {

void CUpdateThread::Start(std::function<void()> body, const Starter& start) {
  Join();
  // Set before the thread exists; set afterwards, it could overwrite a quick worker's false.
  m_running.store(true);
  std::function<void()> work = [this, body = std::move(body)] {
    body();
    m_running.store(false);
  };
  m_thread = start ? start(std::move(work)) : std::thread(std::move(work));
}

void CUpdateThread::Join() {
  if (m_thread.joinable()) m_thread.join();
}

}  // namespace halvex
