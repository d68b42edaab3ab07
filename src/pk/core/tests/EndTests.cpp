// The loop's beginning and end: work posted before the loop exists runs
// at its first pass; work still queued when it ends, or posted after, is
// destroyed without running, and whoever waits for it is let go.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "main-queue/MainQueue.h"
#include "pk/RunLoop.h"

namespace {

using namespace pk;

// Counts its destructions; runs count in ran.
struct Probe {
  std::shared_ptr<std::atomic<int>> destroyed;
  std::atomic<int>* ran;
  Probe(std::shared_ptr<std::atomic<int>> d, std::atomic<int>* r) : destroyed(std::move(d)), ran(r) {}
  Probe(const Probe& o) : destroyed(o.destroyed), ran(o.ran) {}
  ~Probe() { ++*destroyed; }
  void operator()() const { ++*ran; }
};

TEST(ThreadsAtTheLoopsEnd, JobsBeforeTheLoopRunThenAndJobsAtItsEndAreDestroyedUnrun) {
  // Before the loop exists (the first call to Main sets it up).
  std::atomic<int> early{0};
  for (int i = 0; i < 3; ++i) PostToMainThread([&early] { ++early; });
  RunLoop::Main().RunMode(kDefaultMode, kDistantFuture);
  EXPECT_EQ(early.load(), 3);

  // Queued and never run: the loop ends first.
  auto destroyed = std::make_shared<std::atomic<int>>(0);
  std::atomic<int> ran{0};
  constexpr int kLeft = 5;
  for (int i = 0; i < kLeft; ++i) PostToMainThread(Probe(destroyed, &ran));
  const int copies = destroyed->load();  // temporaries of the calls above
  std::atomic<int> waiterResult{-1};
  std::atomic<bool> waiting{false};
  std::thread waiter([&] {
    waiting = true;
    waiterResult = RunOnMainThread([] {}) ? 1 : 0;
  });
  while (!waiting.load() || MainQueuePending() < kLeft + 1) std::this_thread::yield();
  ui::Ref<Timer> timer = Timer::Schedule(0.001, true, [](Timer&) {});
  RunLoop::Main().End();
  waiter.join();
  EXPECT_EQ(waiterResult.load(), 0);
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(destroyed->load() - copies, kLeft);
  EXPECT_FALSE(timer->IsValid());
  EXPECT_TRUE(RunLoop::Main().HasEnded());

  // After the end: destroyed at once.
  const int before = destroyed->load();
  EXPECT_FALSE(PostToMainThread(Probe(destroyed, &ran)));
  EXPECT_GE(destroyed->load(), before + 1);
  std::thread late([&] { EXPECT_FALSE(RunOnMainThread([&ran] { ++ran; })); });
  late.join();
  // The main queue still drains what is left: nothing of ours runs.
  RunLoop::Main().RunMode(kDefaultMode, Now());
  EXPECT_EQ(ran.load(), 0);
  EXPECT_FALSE(Timer::Schedule(0.001, false, [](Timer&) {})->IsValid());
}

}  // namespace
