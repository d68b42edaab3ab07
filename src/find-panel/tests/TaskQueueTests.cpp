// The LIFO queue's worker: newest job first, closing while idle, during a
// job and from inside one, jobs after closing, and jobs that throw.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Gate.h"
#include "task/TaskQueue.h"

namespace {

using Queue = task::TaskQueueT<task::LifoQueue>;
constexpr auto kWait = std::chrono::seconds(20);

// A gate a job waits at until the test opens it.
using Gate = orlo_test::Gate;

// Records the jobs' order under a lock.
struct Log {
  std::mutex mutex;
  std::vector<std::string> entries;
  void Add(std::string s) {
    std::lock_guard lock(mutex);
    entries.push_back(std::move(s));
  }
  std::vector<std::string> Get() {
    std::lock_guard lock(mutex);
    return entries;
  }
};

TEST(TaskQueueThreads, JobsAddedWhileBusyRunNewestFirstOnTheNamedWorker) {
  Queue queue("FIND-PANEL-THREAD");
  Gate gate;
  std::promise<void> started, done;
  Log log;
  std::string name;
  queue.AddTask([&] {
    char buffer[32] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    name = buffer;
    started.set_value();
    gate.Wait();
  });
  ASSERT_EQ(started.get_future().wait_for(kWait), std::future_status::ready);
  // The marker goes first, so it runs last.
  queue.AddTask([&] { done.set_value(); });
  for (const char* job : {"A", "B", "C"}) queue.AddTask([&log, job] { log.Add(job); });
  gate.Open();
  ASSERT_EQ(done.get_future().wait_for(kWait), std::future_status::ready);
  queue.Close();
  EXPECT_EQ(log.Get(), (std::vector<std::string>{"C", "B", "A"}));
  EXPECT_EQ(name, "FIND-PANEL-THRE");
}

TEST(TaskQueueThreads, CloseWhileAJobRunsWaitsForItAndDropsThePending) {
  auto queue = std::make_unique<Queue>("queue-test");
  Gate gate;
  std::promise<void> started;
  std::atomic<bool> finished{false};
  std::atomic<int> pendingRan{0};
  auto dropped = std::make_shared<int>(0);
  queue->AddTask([&] {
    started.set_value();
    gate.Wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    finished = true;
  });
  ASSERT_EQ(started.get_future().wait_for(kWait), std::future_status::ready);
  for (int i = 0; i < 3; ++i) queue->AddTask([&pendingRan, dropped] { ++pendingRan; });
  EXPECT_EQ(dropped.use_count(), 4);
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    gate.Open();
  });
  queue->Close();
  EXPECT_TRUE(finished);
  EXPECT_EQ(pendingRan, 0);
  // The pending jobs were destroyed, captures and all.
  EXPECT_EQ(dropped.use_count(), 1);
  opener.join();
  // A job after closing never runs; a second close and the destructor do
  // nothing more.
  queue->AddTask([&pendingRan] { ++pendingRan; });
  queue->Close();
  queue.reset();
  EXPECT_EQ(pendingRan, 0);
}

TEST(TaskQueueThreads, CloseOnAnIdleQueueReturns) {
  Queue queue("idle");
  const auto before = std::chrono::steady_clock::now();
  queue.Close();
  EXPECT_LT(std::chrono::steady_clock::now() - before, kWait);
}

TEST(TaskQueueThreads, AThrowingJobIsFollowedByTheNext) {
  Queue queue("throws");
  Gate gate;
  std::promise<void> started, done;
  queue.AddTask([&] {
    started.set_value();
    gate.Wait();
  });
  ASSERT_EQ(started.get_future().wait_for(kWait), std::future_status::ready);
  queue.AddTask([&] { done.set_value(); });
  queue.AddTask([] { throw std::runtime_error("job failed"); });
  queue.AddTask([] { throw 7; });
  gate.Open();
  EXPECT_EQ(done.get_future().wait_for(kWait), std::future_status::ready);
}

TEST(TaskQueueThreads, CloseFromInsideAJobReturnsAtOnceAndTheWorkerEndsAfterIt) {
  Queue queue("inner-close");
  std::promise<void> closed;
  std::atomic<bool> laterRan{false};
  queue.AddTask([&] {
    queue.AddTask([&] { laterRan = true; });
    queue.Close();
    closed.set_value();
  });
  ASSERT_EQ(closed.get_future().wait_for(kWait), std::future_status::ready);
  // The job added from inside was dropped by the close.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(laterRan);
  queue.Close();
}

TEST(TaskQueueThreads, AJobMayAddToItsOwnQueue) {
  Queue queue("re-add");
  std::promise<void> done;
  queue.AddTask([&] { queue.AddTask([&] { done.set_value(); }); });
  EXPECT_EQ(done.get_future().wait_for(kWait), std::future_status::ready);
}

// A closed queue has no worker: what is added stays unrun until a later
// close or the destructor drops it; closing twice changes nothing else.
TEST(TaskQueueThreads, AJobAddedAfterCloseNeverRunsAndClosingTwiceIsHarmless) {
  std::atomic<bool> ran{false};
  auto capture = std::make_shared<int>(0);
  std::weak_ptr<int> kept = capture;
  {
    Queue queue("after-close");
    queue.Close();
    queue.AddTask([&ran, capture] { ran = true; });
    capture.reset();
    EXPECT_FALSE(kept.expired()) << "held by the closed queue";
    queue.Close();
    queue.Close();
  }
  EXPECT_TRUE(kept.expired()) << "dropped without running";
  EXPECT_FALSE(ran);
}

}  // namespace
