/*
 * Hands work from other threads to the dialog's thread through a locked queue: senders sleep on a
 * shared condition until their entry is done or the run ends. Work runs and the wake callback is
 * called with the lock released, so either may use the queue again.
 */
#include "window/dialog_call_queue.h"

#include <utility>

namespace halvex {

struct DialogCallQueue::Entry {
  enum class State { kQueued, kRunning, kDone, kDropped };
  std::function<void()> run;
  State state = State::kQueued;
};

bool DialogCallQueue::Send(const std::function<void()>& call) {
  auto entry = std::make_shared<Entry>();
  // The call lives on the sender's stack: it runs only while the sender waits for it.
  entry->run = [&call] { call(); };
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_ended) return false;
    m_queue.push_back(entry);
  }
  m_wake();
  std::unique_lock<std::mutex> lock(m_mutex);
  // An entry already running is waited for even after the end, since it refers to the sender's
  // call; a queued one is given up.
  m_changed.wait(lock, [&] {
    return entry->state == Entry::State::kDone ||
           (entry->state == Entry::State::kQueued && m_ended);
  });
  if (entry->state == Entry::State::kDone) return true;
  entry->state = Entry::State::kDropped;
  return false;
}

void DialogCallQueue::Post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_ended) return;
    m_queue.push_back(std::make_shared<Entry>(Entry{std::move(task)}));
  }
  m_wake();
}

void DialogCallQueue::RunQueued() {
  for (;;) {
    std::shared_ptr<Entry> next;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_ended || m_queue.empty()) return;
      next = std::move(m_queue.front());
      m_queue.pop_front();
      if (next->state != Entry::State::kQueued) continue;
      next->state = Entry::State::kRunning;
    }
    next->run();
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      next->state = Entry::State::kDone;
    }
    m_changed.notify_all();
  }
}

void DialogCallQueue::BeginRun() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_ended = false;
}

void DialogCallQueue::EndRun() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ended = true;
    // Waiting senders still hold their entries through shared pointers, so they can read the state
    // after this.
    m_queue.clear();
  }
  m_changed.notify_all();
}

}  // namespace halvex
