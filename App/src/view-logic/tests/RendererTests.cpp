// The deferred renderer: thread counts from the setting, priorities, and a
// stop that waits for what was queued. Latches, no timing.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pdview/DeferredRenderer.h"
#include "support-proxy/typed-settings/Options.h"

namespace {

// A reference into the shared options object, so Value(n) changes the setting that
// StartDeferredRenderer reads. Each test leaves it at 4 for the next one.
auto& Threads() { return __TypeSettingOptions::Instance()->Graphics.NumDeferredRenderThreads; }

class Latch {
 public:
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    // The predicate lets Wait return at once when Open already ran, and sends a spurious wakeup
    // back to sleep. A latch never closes again.
    cv_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

class Task : public pdview::IDeferredRenderTask {
 public:
  Task(std::function<void()> body) : body_(std::move(body)) {}
  void OnRender() override { body_(); }
  SLSizeI GetViewSize() const override { return {0, 0}; }

 private:
  std::function<void()> body_;
};

std::shared_ptr<pdview::IDeferredRenderTask> Make(std::function<void()> body) {
  return std::make_shared<Task>(std::move(body));
}

TEST(DeferredRenderer, TheSettingIsClampedToOneToEightAndWrittenBack) {
  const struct {
    int setting, threads, after;
  } rows[] = {{0, 1, 1}, {-5, 1, 1}, {20, 8, 8}, {8, 8, 8}, {3, 3, 3}, {INT_MIN, 1, 1}, {INT_MAX, 8, 8}};
  // Each row starts from a stopped renderer. With 20 the start makes 8 threads and writes 8 back
  // into the setting; with INT_MIN it makes 1 and writes 1.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.setting);
    Threads().Value(r.setting);
    pdview::StartDeferredRenderer();
    EXPECT_EQ(pdview::DeferredRendererThreadCount(), r.threads);
    EXPECT_EQ(Threads().Value(), r.after);
    pdview::StopDeferredRenderer();
    EXPECT_EQ(pdview::DeferredRendererThreadCount(), 0);
  }
  Threads().Value(4);
}

TEST(DeferredRenderer, ABusyThreadTakesTheHighestPriorityFirst) {
  Threads().Value(1);
  pdview::StartDeferredRenderer();
  pdview::StartDeferredRenderer();  // a second start changes nothing
  ASSERT_EQ(pdview::DeferredRendererThreadCount(), 1);
  Latch started, release;
  std::vector<int> order;  // written by the one worker only
  ASSERT_TRUE(pdview::PostRenderTask(Make([&] {
                                       started.Open();
                                       release.Wait();
                                     }),
                                     0));
  // Waits until the worker is inside the blocking task. Without this the blocker, at priority 0,
  // could still be queued when the others arrive and would then run last.
  started.Wait();
  for (int p : {1, 5, 3}) ASSERT_TRUE(pdview::PostRenderTask(Make([&order, p] { order.push_back(p); }), p));
  ASSERT_TRUE(pdview::PostRenderTask(nullptr, 9)) << "a null task is skipped";
  release.Open();
  // Returns only when the queue has been run down, so order can be read below without a lock.
  pdview::StopDeferredRenderer();
  EXPECT_EQ(order, (std::vector<int>{5, 3, 1}));
  Threads().Value(4);
}

TEST(DeferredRenderer, StopRunsEveryQueuedJobAndRefusesLaterPosts) {
  Threads().Value(2);
  EXPECT_FALSE(pdview::PostRenderTask(Make([] {}), 0)) << "before the start";
  pdview::StartDeferredRenderer();
  std::atomic<int> ran{0};
  auto kept = Make([&] { ++ran; });
  std::weak_ptr<pdview::IDeferredRenderTask> watch = kept;
  Latch release;
  // Two blockers at priority 10 outrank the ten jobs at 0 to 9 and occupy both workers, so none of
  // those jobs can run before release opens.
  for (int i = 0; i < 2; ++i) pdview::PostRenderTask(Make([&] { release.Wait(); }), 10);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(pdview::PostRenderTask(i == 0 ? kept : Make([&] { ++ran; }), i));
  // Drops the test's own reference; from here only the queue keeps this task alive.
  kept.reset();
  EXPECT_FALSE(watch.expired()) << "a queued job keeps its task";
  release.Open();
  pdview::StopDeferredRenderer();
  EXPECT_EQ(ran.load(), 10);
  EXPECT_TRUE(watch.expired());
  pdview::StopDeferredRenderer();  // a second stop does nothing
  EXPECT_FALSE(pdview::PostRenderTask(Make([&] { ++ran; }), 0));
  EXPECT_EQ(ran.load(), 10);
  Threads().Value(4);
}

TEST(DeferredRenderer, StopWhileEightThreadsPostRunsEveryAcceptedJob) {
  Threads().Value(4);
  pdview::StartDeferredRenderer();
  std::atomic<int> accepted{0}, ran{0};
  std::atomic<int> posting{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < 8; ++t)
    posters.emplace_back([&, t] {
      // Lets the main thread hold back the stop until all eight posters are running.
      ++posting;
      // Posts until the renderer refuses; a job may itself post again.
      while (pdview::PostRenderTask(Make([&] {
                                      ++ran;
                                      // The inner post may be refused once the stop has begun, so
                                      // it counts only when it was accepted.
                                      if (pdview::PostRenderTask(Make([&] { ++ran; }), 0)) ++accepted;
                                    }),
                                    t))
        ++accepted;
    });
  while (posting.load() < 8 || accepted.load() < 1000) std::this_thread::yield();
  // The posters loop until a post is refused, so the stop has to come before the joins.
  pdview::StopDeferredRenderer();
  for (auto& p : posters) p.join();
  // Both counters are final here: the workers have stopped and the posters are joined.
  EXPECT_EQ(ran.load(), accepted.load());
  EXPECT_FALSE(pdview::PostRenderTask(Make([] {}), 0));
}

}  // namespace
