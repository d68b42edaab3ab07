// The main queue under a virtual clock: order, delays, waiting and draining.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "main-queue/MainQueue.h"

namespace {

constexpr uint64_t kSecond = 1000000000ull;

class VirtualClock : public ::testing::Environment {
 public:
  // Moves the queue to the virtual clock before the first test runs, so the tests start at 1000 s
  // and time passes only where one of them calls MainQueueAdvanceClock.
  void SetUp() override { MainQueueUseVirtualClock(1000 * kSecond); }
};
// Registered during static initialization, because googletest must know its environments before it
// runs the tests. It also takes ownership, so nothing here deletes the object.
const auto* const kClock = ::testing::AddGlobalTestEnvironment(new VirtualClock);

// Wakes a test's pump whenever work arrives.
struct Pump {
  std::mutex mutex;
  std::condition_variable cv;
  uint64_t wakeUps = 0;

  Pump() { MainQueueSetWakeUp(&Pump::Wake, this); }
  // The hook holds a raw pointer to this object, so it is removed before the mutex and the
  // condition variable go away.
  ~Pump() { MainQueueSetWakeUp(nullptr, nullptr); }
  // Runs on whichever thread posts. The count changes under the mutex, so a wake-up cannot slip in
  // between the check and the sleep in RunUntil.
  static void Wake(void* self) {
    auto* p = static_cast<Pump*>(self);
    std::lock_guard lock(p->mutex);
    ++p->wakeUps;
    p->cv.notify_all();
  }
  // Drains until done() holds, sleeping between wake-ups.
  template <class Done>
  void RunUntil(Done done) {
    for (;;) {
      MainQueueRunDue();
      if (done()) return;
      std::unique_lock lock(mutex);
      // Sampled under the lock before the queue is looked at. Work that arrives after the look has
      // to take the same lock to raise wakeUps, so the wait sees a changed count instead of
      // sleeping through it.
      const uint64_t seen = wakeUps;
      // A job that is queued but not yet due also leads to sleep, since draining again would not
      // run it. A post or a move of the clock ends the wait.
      if (MainQueuePending() == 0 || !IsDue()) cv.wait(lock, [&] { return wakeUps != seen; });
    }
  }
  // With nothing queued MainQueueNextDueTime answers 0 and the comparison is skipped, so an empty
  // queue counts as not due.
  static bool IsDue() {
    uint64_t due = 0;
    return MainQueueNextDueTime(&due) && due <= MainQueueNow();
  }
};

void Append(void* context) {
  auto* log = static_cast<std::vector<int>*>(context);
  log->push_back(static_cast<int>(log->size()));
}

// Passed by address as the job's context, so it must stay in place until the job has run.
struct Tagged {
  std::vector<std::pair<int, int>>* log;
  int thread;
  int index;
};
void AppendTagged(void* context) {
  auto* t = static_cast<Tagged*>(context);
  // Needs no lock: jobs run one at a time on the main thread, which is also the thread that reads
  // the log.
  t->log->push_back({t->thread, t->index});
}

void Count(void* context) { ++*static_cast<int*>(context); }

TEST(MainQueue, PostNeverRunsInlineAndKeepsOrder) {
  std::vector<int> log;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(MainQueuePost(&Append, &log), kMainQueueOk);
  // Posting from the main thread itself still only queues.
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(MainQueuePending(), 5u);
  EXPECT_EQ(MainQueueRunDue(), 5);
  EXPECT_EQ(log, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(MainQueuePending(), 0u);
  EXPECT_EQ(MainQueuePost(nullptr, nullptr), kMainQueueNullFunction);
  EXPECT_EQ(MainQueuePostAfter(5, nullptr, nullptr), kMainQueueNullFunction);
  EXPECT_EQ(MainQueuePostAndWait(nullptr, nullptr), kMainQueueNullFunction);
  EXPECT_EQ(MainQueuePending(), 0u);
}

TEST(MainQueue, EightPostingThreadsKeepTheirOrder) {
  constexpr int kThreads = 8;
  constexpr int kEach = 2000;
  std::vector<std::pair<int, int>> log;
  std::vector<std::vector<Tagged>> tags(kThreads);
  // Filled completely before a thread takes an element's address, because a growing vector would
  // move its elements.
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kEach; ++i) tags[t].push_back({&log, t, i});
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (auto& tag : tags[t]) MainQueuePost(&AppendTagged, &tag);
    });
  // Installed after the threads have started, so early posts may raise no wake-up. RunUntil drains
  // once before it first sleeps and so picks them up.
  Pump pump;
  pump.RunUntil([&] { return log.size() == size_t(kThreads) * kEach; });
  for (auto& th : threads) th.join();
  // Threads may interleave freely, but each one's indices must count up by one: (0,0), (1,0),
  // (0,1) is fine and leaves next at 2 and 1.
  std::vector<int> next(kThreads, 0);
  for (const auto& [t, i] : log) {
    ASSERT_EQ(i, next[t]) << "thread " << t;
    ++next[t];
  }
}

TEST(MainQueue, DelayedJobRunsOnceTheVirtualClockPassedItsDueTime) {
  int ran = 0;
  const uint64_t start = MainQueueNow();
  ASSERT_EQ(MainQueuePostAfter(10 * kSecond, &Count, &ran), kMainQueueOk);
  uint64_t due = 0;
  ASSERT_EQ(MainQueueNextDueTime(&due), 1);
  EXPECT_EQ(due, start + 10 * kSecond);
  EXPECT_EQ(MainQueueRunDue(), 0);
  // One nanosecond short of the due time, so the job must still wait.
  MainQueueAdvanceClock(10 * kSecond - 1);
  EXPECT_EQ(MainQueueRunDue(), 0);
  EXPECT_EQ(ran, 0);
  MainQueueAdvanceClock(1);
  EXPECT_EQ(MainQueueRunDue(), 1);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(MainQueueNextDueTime(&due), 0);

  // A delay of 4,294,967,295 ms, in nanoseconds, and one beyond the clock's end.
  const uint64_t now = MainQueueNow();
  ASSERT_EQ(MainQueuePostAfter(4294967295ull * 1000000ull, &Count, &ran), kMainQueueOk);
  ASSERT_EQ(MainQueueNextDueTime(&due), 1);
  EXPECT_EQ(due, now + 4294967295000000ull);
  int never = 0;
  ASSERT_EQ(MainQueuePostAfter(std::numeric_limits<uint64_t>::max(), &Count, &never), kMainQueueOk);
  MainQueueAdvanceClock(4294967295000000ull);
  EXPECT_EQ(MainQueueRunDue(), 1);
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(never, 0);
  // Only the saturated job is left; the clock saturates too and reaches it.
  MainQueueAdvanceClock(std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(MainQueueRunDue(), 1);
  EXPECT_EQ(never, 1);
  // Back to the common start: at the clock's end a later test's delayed job would saturate to a
  // due time that has already come.
  MainQueueUseVirtualClock(1000 * kSecond);
}

TEST(MainQueue, PostAndWaitRunsInlineOnTheMainThreadAndWaitsElsewhere) {
  int ran = 0;
  ASSERT_EQ(MainQueuePostAndWait(&Count, &ran), kMainQueueOk);
  EXPECT_EQ(ran, 1) << "inline on the main thread";
  EXPECT_EQ(MainQueuePending(), 0u);
  EXPECT_TRUE(MainQueueIsCurrent());

  std::atomic<bool> returned{false};
  std::atomic<int> onMain{-1};
  // A lambda without captures converts to the plain function pointer the queue takes, so its state
  // travels through this struct.
  struct Ctx {
    int* ran;
    std::atomic<int>* onMain;
  } ctx{&ran, &onMain};
  std::thread worker([&] {
    EXPECT_FALSE(MainQueueIsCurrent());
    EXPECT_EQ(MainQueueRunDue(), -1) << "only the main thread drains";
    MainQueuePostAndWait(
        [](void* c) {
          auto* x = static_cast<Ctx*>(c);
          ++*x->ran;
          x->onMain->store(MainQueueIsCurrent());
        },
        &ctx);
    // The job ran before the call returned.
    EXPECT_EQ(onMain.load(), 1);
    returned = true;
  });
  // The main thread has to drain before it joins: the worker is blocked until its job runs here,
  // and joining first would hang.
  Pump pump;
  pump.RunUntil([&] { return ran == 2; });
  worker.join();
  // Checked only after the join, since the pump may stop as soon as the job ran, before the worker
  // has stored the flag.
  EXPECT_TRUE(returned);
}

TEST(MainQueue, AJobThatPostsItselfWaitsForTheNextPass) {
  struct Self {
    int runs = 0;
    static void Run(void* c) {
      auto* s = static_cast<Self*>(c);
      if (++s->runs < 1000) MainQueuePost(&Self::Run, s);
    }
  } self;
  MainQueuePost(&Self::Run, &self);
  // The job posts itself again while it runs, yet the pass counts one: the new post was not queued
  // before the call.
  EXPECT_EQ(MainQueueRunDue(), 1);
  EXPECT_EQ(self.runs, 1);
  EXPECT_EQ(MainQueuePending(), 1u);
  while (MainQueueRunDue() > 0) {
  }
  EXPECT_EQ(self.runs, 1000);
}

TEST(MainQueue, HundredThousandPostsDrainAndWakeTheDrainer) {
  Pump pump;
  int ran = 0;
  for (int i = 0; i < 100000; ++i) MainQueuePost(&Count, &ran);
  // Read without the mutex, as the hook runs on the posting thread and that is this one. Posts are
  // not merged into one wake-up.
  EXPECT_EQ(pump.wakeUps, 100000u);
  EXPECT_EQ(MainQueueRunDue(), 100000);
  EXPECT_EQ(ran, 100000);
  EXPECT_EQ(MainQueuePending(), 0u);
}

TEST(MainQueue, AFailingJobDoesNotStopTheQueue) {
  int ran = 0;
  MainQueuePost([](void*) { throw 1; }, nullptr);
  MainQueuePost(&Count, &ran);
  // The job that throws counts as run, and the one behind it still gets its turn.
  EXPECT_EQ(MainQueueRunDue(), 2);
  EXPECT_EQ(ran, 1);
}

}  // namespace
