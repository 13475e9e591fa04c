#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace halvex {

// Calls and tasks from any thread on their way to the dialog's thread, for a window layer
// whose toolkit cannot itself drop what is still on its way once the dialog has gone.
//
// A call waits until the dialog's thread has run it, as a window message sent to the dialog
// does; a task does not wait. Once the modal run has ended, waiting calls return at once
// without having run, and tasks are dropped: a worker that the dialog's owner joins after
// the run can never wait on the thread that is joining it. Before the first run everything
// queues up, to be served when the run begins.
class DialogCallQueue {
 public:
  // `wake` asks the dialog's thread to call RunQueued soon; it is called on any thread.
  explicit DialogCallQueue(std::function<void()> wake) : m_wake(std::move(wake)) {}
  ~DialogCallQueue() { EndRun(); }
  DialogCallQueue(const DialogCallQueue&) = delete;
  DialogCallQueue& operator=(const DialogCallQueue&) = delete;

  // From a thread other than the dialog's. False when the run ended before the call was
  // served; a call that had begun is waited for.
  bool Send(const std::function<void()>& call);
  void Post(std::function<void()> task);

  // On the dialog's thread: runs what is queued, in order, until the queue is empty or a
  // call has ended the run.
  void RunQueued();
  void BeginRun();
  void EndRun();

 private:
  struct Entry;

  std::function<void()> m_wake;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_ended = false;
  std::deque<std::shared_ptr<Entry>> m_queue;
};

}  // namespace halvex
