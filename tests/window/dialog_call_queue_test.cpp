#include "window/dialog_call_queue.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace halvex {
namespace {

// The test plays the dialog's thread; a wake only counts, so that the test knows when
// something from another thread has arrived.
class DialogCallQueueTest : public ::testing::Test {
 protected:
  void WaitForWakes(int count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_wakes >= count; });
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_wakes = 0;
  DialogCallQueue queue{[this] {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_wakes;
    }
    m_changed.notify_all();
  }};
};

TEST_F(DialogCallQueueTest, SentCallRunsOnTheServingThreadAndTheSenderWaitsForIt) {
  queue.BeginRun();
  std::thread::id ranOn;
  auto sender = std::async(std::launch::async,
                           [&] { return queue.Send([&] { ranOn = std::this_thread::get_id(); }); });
  WaitForWakes(1);
  queue.RunQueued();
  EXPECT_TRUE(sender.get());
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(DialogCallQueueTest, CallsAndTasksRunInTheOrderTheyCame) {
  std::vector<std::string> ran;
  // Queued before the run begins, as a program posts before its dialog is up.
  queue.Post([&] { ran.push_back("task 1"); });
  auto sender =
      std::async(std::launch::async, [&] { return queue.Send([&] { ran.push_back("call"); }); });
  WaitForWakes(2);
  queue.Post([&] { ran.push_back("task 2"); });
  queue.BeginRun();
  queue.RunQueued();
  EXPECT_TRUE(sender.get());
  EXPECT_EQ(ran, (std::vector<std::string>{"task 1", "call", "task 2"}));
}

TEST_F(DialogCallQueueTest, EndOfTheRunReleasesAWaitingSenderWithoutRunningItsCall) {
  queue.BeginRun();
  bool ran = false;
  auto sender = std::async(std::launch::async, [&] { return queue.Send([&] { ran = true; }); });
  WaitForWakes(1);
  queue.EndRun();  // the dialog closed; its owner now joins the worker
  EXPECT_FALSE(sender.get());
  queue.BeginRun();
  queue.RunQueued();
  EXPECT_FALSE(ran) << "a call dropped at the end of one run ran in the next";
}

TEST_F(DialogCallQueueTest, AfterTheRunNothingWaitsOrQueuesUntilTheNextRun) {
  queue.BeginRun();
  queue.EndRun();
  bool ran = false;
  // On this thread: a Send that waited would never return.
  EXPECT_FALSE(queue.Send([&] { ran = true; }));
  queue.Post([&] { ran = true; });
  queue.BeginRun();
  queue.RunQueued();
  EXPECT_FALSE(ran);

  queue.Post([&] { ran = true; });
  queue.RunQueued();
  EXPECT_TRUE(ran);
}

TEST_F(DialogCallQueueTest, ACallThatEndsTheRunStopsWhatCameAfterIt) {
  queue.BeginRun();
  bool taskRan = false;
  queue.Post([&] { queue.EndRun(); });
  queue.Post([&] { taskRan = true; });
  queue.RunQueued();
  EXPECT_FALSE(taskRan);
}

}  // namespace
}  // namespace halvex
