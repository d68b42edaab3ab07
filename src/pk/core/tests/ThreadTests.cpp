// Work handed between threads on the steady clock. Nothing here waits for
// time: workers and the main thread meet through the queue and latches.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "pk/Foundation.h"
#include "pk/NotificationCenter.h"
#include "pk/RunLoop.h"
#include "pk/Value.h"

namespace {

using namespace pk;

// Checks how work crosses threads: closures and selectors handed to the main thread, jobs and
// selectors sent away from it, and notices posted by workers. A worker that waits for an answer
// gets it while the main thread runs its loop, so the first test keeps a nested run going until
// the last worker is done. The square: calls all end in SquareImp, which adds to one counter that
// two tests read.
constexpr int kWorkers = 8;
constexpr int kCallsPerWorker = 200;

// Never reset. The first test expects the whole total, so it has to run before any other test that
// performs square:, while the inline test compares against a value it reads itself.
std::atomic<int> g_selectorCalls{0};

// "square:" answers the square of a number value, on the main thread only.
void SquareImp(ui::Object*, ui::Invocation& inv) {
  EXPECT_TRUE(IsMainThread());
  // Arguments 0 and 1 are the receiver and the selector, as in "d@:@", so the number is at index
  // 2.
  auto* arg = static_cast<Value*>(std::any_cast<ui::Object*>(inv.GetArgument(2)));
  ++g_selectorCalls;
  // Callers read this with any_cast<double>, which throws on any other held type.
  inv.SetReturnValue(std::any(arg->NumberValue() * arg->NumberValue()));
}

const ui::Class* SquarerClass() {
  static const ui::Class cls("Squarer", ui::Object::RootClass(), {{ui::Selector("square:"), "d@:@", &SquareImp}});
  return &cls;
}

TEST(Threads, WorkersPostAndWaitInANestedRun) {
  ASSERT_TRUE(IsMainThread());
  RunLoop::Main();
  auto* squarer = new ui::Object(SquarerClass());
  std::map<std::pair<int, int>, int> runs;  // main thread only
  std::atomic<int> wrongResults{0};
  std::atomic<int> workersLeft{kWorkers};
  std::vector<std::thread> workers;
  int nestedDepth = 0;

  // The workers start once the nested run is going.
  PostToMainThread([&] {
    for (int w = 0; w < kWorkers; ++w) {
      // w is captured by value because the loop changes it while threads start. The locals taken
      // by reference outlive the workers, which are joined below.
      workers.emplace_back([&, w] {
        for (int i = 0; i < kCallsPerWorker; ++i) {
          if (w % 2 == 0) {
            int result = -1;
            // The call blocks until the closure has run, so result needs no lock. Worker 2 with i
            // = 5 expects 2005, and a closure that never ran leaves -1.
            const bool ran = RunOnMainThread([&, w, i] {
              EXPECT_TRUE(IsMainThread());
              ++runs[{w, i}];
              result = w * 1000 + i;
            });
            if (!ran || result != w * 1000 + i) ++wrongResults;
          } else {
            ui::Ref<Value> v = Value::WithNumber(i);
            std::any r = PerformSelectorOnMainThread(squarer, ui::Selector("square:"), v.get(), true);
            if (std::any_cast<double>(r) != static_cast<double>(i) * i) ++wrongResults;
            RunOnMainThread([&, w, i] { ++runs[{w, i}]; });
          }
        }
        // A worker counts down after its last call has returned, so the one that reaches zero
        // posts Stop when no call is outstanding.
        if (--workersLeft == 0) PostToMainThread([] { RunLoop::Main().Stop(); });
      });
    }
    // The outer run is depth 1 here, so the nested one is expected at 2.
    nestedDepth = RunLoop::Main().Depth() + 1;
    RunLoop::Main().Run(kModalPanelMode);
    // The posted Stop ended the nested run; this one ends the outer run that called this closure.
    RunLoop::Main().Stop();
  });
  RunLoop::Main().Run(kDefaultMode);
  // Joining before the loop had served the workers would deadlock, since their calls wait for this
  // thread.
  for (auto& t : workers) t.join();

  EXPECT_EQ(nestedDepth, 2);
  EXPECT_EQ(wrongResults.load(), 0);
  EXPECT_EQ(runs.size(), static_cast<size_t>(kWorkers * kCallsPerWorker));
  for (const auto& [key, n] : runs) EXPECT_EQ(n, 1) << key.first << "/" << key.second;
  // Odd-numbered workers perform the selector: 4 * 200 = 800 calls.
  EXPECT_EQ(g_selectorCalls.load(), kWorkers / 2 * kCallsPerWorker);
  EXPECT_EQ(squarer->RetainCount(), 1u);
  squarer->Release();
}

TEST(Threads, TheLoopIsDrivenFromTheMainThreadOnly) {
  RunLoop::Main();
  std::thread t([] {
    // EXPECT_THROW catches inside the thread; an exception leaving the thread function would
    // terminate the process.
    EXPECT_THROW(RunLoop::Main().Stop(), Exception);
    EXPECT_THROW(RunLoop::Main().RunMode(kDefaultMode, Now()), Exception);
  });
  t.join();
}

TEST(Threads, WaitingOnTheMainThreadRunsInline) {
  auto* squarer = new ui::Object(SquarerClass());
  ui::Ref<Value> v = Value::WithNumber(3);
  EXPECT_EQ(std::any_cast<double>(PerformSelectorOnMainThread(squarer, ui::Selector("square:"), v.get(), true)), 9.0);
  bool ran = false;
  EXPECT_TRUE(RunOnMainThread([&] { ran = true; }));
  EXPECT_TRUE(ran);
  // Without waiting it is queued, never run inline.
  PerformSelectorOnMainThread(squarer, ui::Selector("square:"), v.get(), false);
  // Read after the call was queued: had it run inline, before would already include it and the
  // check for before + 1 would fail.
  const int before = g_selectorCalls.load();
  // One reference is the test's own, the other belongs to the queued call until it has run.
  EXPECT_EQ(squarer->RetainCount(), 2u);
  RunLoop::Main().RunMode(kDefaultMode, kDistantFuture);
  EXPECT_EQ(g_selectorCalls.load(), before + 1);
  EXPECT_EQ(squarer->RetainCount(), 1u);
  squarer->Release();
}

TEST(Threads, GlobalQueueAndBackgroundThreads) {
  EXPECT_GE(GlobalQueue::Default().ThreadCount(), 2u);
  // hardware_concurrency may answer 0, so the floor of two is checked separately.
  EXPECT_GE(GlobalQueue::Default().ThreadCount(), std::thread::hardware_concurrency());
  constexpr int kJobs = 64;
  std::latch done(kJobs);
  std::atomic<int> onMain{0};
  for (int i = 0; i < kJobs; ++i) {
    GlobalQueue::Default().Async([&] {
      if (IsMainThread()) ++onMain;
      done.count_down();
    });
  }
  done.wait();
  EXPECT_EQ(onMain.load(), 0);

  // A selector performed in the background runs off the main thread.
  static std::latch* background = nullptr;
  // The method is a lambda without captures, so it reaches its results through statics. Starting
  // at true makes a method that stored nothing fail the check.
  static std::atomic<bool> backgroundOnMain{true};
  std::latch latch(1);
  background = &latch;
  static const ui::Class cls(
      "Background", ui::Object::RootClass(),
      {{ui::Selector("work"), "v@:", [](ui::Object*, ui::Invocation&) {
          backgroundOnMain = IsMainThread();
          background->count_down();
        }}});
  auto* obj = new ui::Object(&cls);
  PerformSelectorInBackground(obj, ui::Selector("work"), nullptr);
  obj->Release();  // the thread holds its own reference
  latch.wait();
  EXPECT_FALSE(backgroundOnMain.load());
}

TEST(Threads, AWorkersNoticeArrivesOnTheWorker) {
  std::thread::id deliveredOn;
  std::string got;
  auto token = NotificationCenter::Default().AddObserver("WorkerNotice", nullptr, [&](const Notification& n) {
    deliveredOn = std::this_thread::get_id();
    got = n.UserInfo() ? n.UserInfo()->Text("who").value_or("") : "";
  });
  std::thread::id worker;
  std::thread t([&] {
    worker = std::this_thread::get_id();
    ui::Ref<Dictionary> info = Dictionary::Create();
    info->Set("who", std::string("worker"));
    NotificationCenter::Default().Post("WorkerNotice", nullptr, info.get());
  });
  // The notice is delivered inside Post, on the posting thread, so after the join these locals can
  // be read without a lock.
  t.join();
  NotificationCenter::Default().RemoveObserver(token);
  EXPECT_EQ(deliveredOn, worker);
  EXPECT_EQ(got, "worker");
}

TEST(Threads, ObserversComeAndGoWhileOthersPost) {
  std::atomic<bool> stop{false};
  std::atomic<long> delivered{0};
  auto keep = NotificationCenter::Default().AddObserver("Busy", nullptr, [&](const Notification&) { ++delivered; });
  std::vector<std::thread> posters;
  for (int p = 0; p < 4; ++p) {
    posters.emplace_back([&] {
      while (!stop.load()) NotificationCenter::Default().Post("Busy", nullptr);
    });
  }
  for (int i = 0; i < 2000; ++i) {
    auto token = NotificationCenter::Default().AddObserver("Busy", nullptr, [](const Notification&) {});
    NotificationCenter::Default().RemoveObserver(token);
  }
  while (delivered.load() == 0) std::this_thread::yield();
  stop = true;
  // With the posters joined and the observer removed, one more post must leave the count
  // unchanged.
  for (auto& t : posters) t.join();
  NotificationCenter::Default().RemoveObserver(keep);
  const long seen = delivered.load();
  NotificationCenter::Default().Post("Busy", nullptr);
  EXPECT_EQ(delivered.load(), seen);
}

}  // namespace
