// The run loop on the main queue's virtual clock: runs step from one due
// time to the next, so times are exact and nothing waits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "main-queue/MainQueue.h"
#include "pk/Foundation.h"
#include "pk/RunLoop.h"

namespace {

using namespace pk;

// The clock counts nanoseconds, so this is one millisecond.
constexpr uint64_t kMs = 1000000;

// These tests share the process's one main loop and its clock. A repeating timer has to be
// invalidated before its test returns, because its callback refers to locals of that test.
class VirtualClock : public ::testing::Test {
 public:
  static void SetUpTestSuite() { RunLoop::Main().UseVirtualClock(1000 * kMs); }
  // Time runs on from test to test, so each one measures from its own start.
  void SetUp() override { t0_ = Now(); }
  // Milliseconds since the test began.
  uint64_t Ms() const { return (Now() - t0_) / kMs; }
  uint64_t ElapsedNs() const { return Now() - t0_; }
  // Runs the default mode until t0 + ms.
  void RunUntil(uint64_t ms, ModeSet mode = kDefaultMode) {
    // The delay counts from now, not from t0_, so a later call in a test still ends at t0 + ms:
    // with 30 ms gone, RunUntil(100) waits 0.1 - 0.03 = 0.07 s. The timer is made in the mode
    // being run so that it can fire there.
    ui::Ref<Timer> stop = Timer::Schedule(static_cast<double>(ms) / 1000.0 - ElapsedNs() / 1e9, false,
                                          [](Timer&) { RunLoop::Main().Stop(); }, mode);
    RunLoop::Main().Run(mode);
  }
  TimePoint t0_ = 0;
};

TEST_F(VirtualClock, ModalRunHoldsDefaultTimersAndRunsCommonOnesAndJobsInOrder) {
  std::vector<std::string> log;
  ui::Ref<Timer> defaultTimer =
      Timer::Schedule(0.010, false, [&](Timer&) { log.push_back("default@" + std::to_string(Ms())); });
  ui::Ref<Timer> commonTimer = Timer::Schedule(
      0.020, false,
      [&](Timer&) {
        log.push_back("common@" + std::to_string(Ms()) + " depth " + std::to_string(RunLoop::Main().Depth()));
        // Jobs posted in the nested run, by both doors of the one queue.
        for (int i = 0; i < 3; ++i) PostToMainThread([&log, i] { log.push_back("job" + std::to_string(i)); });
        MainQueuePost([](void* l) { static_cast<std::vector<std::string>*>(l)->push_back("job3"); }, &log);
        PostToMainThread([&log] { log.push_back("job4"); });
      },
      kCommonModes);
  // At 5 ms a job opens a modal run that a modal-mode timer ends at 100 ms.
  struct Ctx {
    // The queue takes a plain function and a pointer, so the lambda cannot capture. What it needs
    // travels in ctx, which stays alive until RunUntil below has returned.
    std::vector<std::string>* log;
    VirtualClock* self;
  } ctx{&log, this};
  MainQueuePostAfter(5 * kMs, [](void* c) {
    auto* x = static_cast<Ctx*>(c);
    // Made at 5 ms, so it fires at 5 + 95 = 100 ms. Stop ends the modal run only; the outer run
    // goes on, as the last log entry shows.
    ui::Ref<Timer> end = Timer::Schedule(0.095, false, [](Timer&) { RunLoop::Main().Stop(); }, kModalPanelMode);
    EXPECT_EQ(RunLoop::Main().CurrentMode(), kDefaultMode);
    RunLoop::Main().Run(kModalPanelMode);
    x->log->push_back("modal ended@" + std::to_string(x->self->Ms()));
  }, &ctx);
  RunUntil(200);
  // The default timer is due at 10 ms, but the modal run from 5 to 100 ms does not serve its mode.
  // It fires at 100 ms, after the job that held the modal run has returned.
  const std::vector<std::string> expected = {"common@20 depth 2", "job0", "job1", "job2", "job3", "job4",
                                             "modal ended@100", "default@100"};
  EXPECT_EQ(log, expected);
  EXPECT_FALSE(defaultTimer->IsValid());
}

TEST_F(VirtualClock, DelayedJobRunsAtItsTimeNotBefore) {
  uint64_t ranAtNs = 0;
  // Starts true, so the test also fails if the check at 49 ms does not run.
  bool ranBy49 = true;
  struct Ctx {
    uint64_t* at;
    VirtualClock* self;
  } ctx{&ranAtNs, this};
  MainQueuePostAfter(50 * kMs, [](void* c) {
    auto* x = static_cast<Ctx*>(c);
    *x->at = x->self->ElapsedNs();
  }, &ctx);
  ui::Ref<Timer> check = Timer::Schedule(0.049, false, [&](Timer&) { ranBy49 = ranAtNs != 0; });
  RunUntil(100);
  EXPECT_FALSE(ranBy49);
  EXPECT_EQ(ranAtNs, 50 * kMs);
}

TEST_F(VirtualClock, RepeatingTimerTicksOnItsSchedule) {
  std::vector<uint64_t> ticks;
  ui::Ref<Timer> t = Timer::Schedule(0.5, true, [&](Timer&) { ticks.push_back(Ms()); });
  RunUntil(2600);
  t->Invalidate();
  EXPECT_EQ(ticks, (std::vector<uint64_t>{500, 1000, 1500, 2000, 2500}));
}

TEST_F(VirtualClock, TimerBehindALongJobTicksOnceThenKeepsItsSchedule) {
  std::vector<uint64_t> ticks;
  ui::Ref<Timer> t = Timer::Schedule(0.020, true, [&](Timer&) { ticks.push_back(Ms()); });
  // A job that takes 100 ms.
  PostToMainThread([] { MainQueueAdvanceClock(100 * kMs); });
  RunUntil(165);
  t->Invalidate();
  // The job moves the clock to 100 ms, past the due times 20, 40, 60 and 80. All of them together
  // with 100 give one tick, and the next one falls on the old grid at 120.
  EXPECT_EQ(ticks, (std::vector<uint64_t>{100, 120, 140, 160}));
}

TEST_F(VirtualClock, OddIntervals) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  // Zero, negative and NaN intervals all become the shortest one, 0.1 ms or 100000 ns.
  for (double seconds : {0.0, -1.0, kNaN}) {
    uint64_t firedAt = 0;
    ui::Ref<Timer> t = Timer::Schedule(seconds, false, [&](Timer&) { firedAt = ElapsedNs(); });
    EXPECT_EQ(t->IntervalNs(), 100000u) << seconds;
    EXPECT_DOUBLE_EQ(t->Interval(), 0.0001) << seconds;
    RunLoop::Main().RunMode(kDefaultMode, kDistantFuture);
    EXPECT_EQ(firedAt, 100000u) << seconds;
    // Start afresh, so that the next pass measures from 0 again.
    t0_ = Now();
  }
  // Far beyond the clock's range: valid, never due in a human time.
  bool fired = false;
  // 1e12 s is 1e21 ns, more than the 1.8e19 that 64 bits can count, so a plain conversion would
  // not fit.
  ui::Ref<Timer> far = Timer::Schedule(1e12, true, [&](Timer&) { fired = true; });
  EXPECT_GT(far->FireTime(), t0_ + 1000000000ull * kMs);
  RunUntil(1000);
  EXPECT_FALSE(fired);
  EXPECT_TRUE(far->IsValid());
  far->Invalidate();
  EXPECT_FALSE(far->IsValid());
}

TEST_F(VirtualClock, RunModeRunsOnceOrUntilItsDeadline) {
  int ran = 0;
  PostToMainThread([&] { ++ran; });
  PostToMainThread([&] { ++ran; });
  // One call runs both queued jobs, not just the first.
  EXPECT_TRUE(RunLoop::Main().RunMode(kDefaultMode, kDistantFuture));
  EXPECT_EQ(ran, 2);
  // Nothing due: the run goes to its deadline and reports that nothing ran.
  EXPECT_FALSE(RunLoop::Main().RunMode(kDefaultMode, Now() + 30 * kMs));
  EXPECT_EQ(Ms(), 30u);
  EXPECT_EQ(RunLoop::Main().CurrentMode(), kNoMode);
}

TEST_F(VirtualClock, AMillionQueuedJobsAllRun) {
  constexpr int kJobs = 1000000;
  int ran = 0;
  for (int i = 0; i < kJobs; ++i) PostToMainThread([&ran] { ++ran; });
  RunLoop::Main().RunMode(kDefaultMode, kDistantFuture);
  EXPECT_EQ(ran, kJobs);
  EXPECT_EQ(MainQueuePending(), 0u);
}

TEST_F(VirtualClock, ThrowingCallbacksAreLoggedAndTheLoopGoesOn) {
  std::vector<std::string> lines;
  SetLogSink([&](const std::string& l) { lines.push_back(l); });
  int after = 0;
  PostToMainThread([] { throw std::runtime_error("job broke"); });
  ui::Ref<Timer> bad = Timer::Schedule(0.001, false, [](Timer&) { throw std::runtime_error("timer broke"); });
  ui::Ref<Timer> good = Timer::Schedule(0.002, true, [&](Timer&) { ++after; });
  RunUntil(10);
  good->Invalidate();
  SetLogSink(nullptr);
  // Stops the test here on a wrong count, since the lines below index into the vector.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("job broke"), std::string::npos);
  EXPECT_NE(lines[1].find("timer broke"), std::string::npos);
  EXPECT_EQ(after, 5);  // 2, 4, 6, 8 and 10 ms, before the stop timer made later
}

// Target-action timers send their selector with the timer as its argument.
int g_timerTicks = 0;
int g_performs = 0;
// Argument 2 is the first one after the receiver and the selector. A timer passes itself there,
// while the delayed perform below passes the target, so the argument's class tells the two senders
// apart.
void TickImp(ui::Object*, ui::Invocation& inv) {
  auto* arg = std::any_cast<ui::Object*>(inv.GetArgument(2));
  if (arg->GetClass() == Timer::TimerClass()) {
    ++g_timerTicks;
  } else {
    ++g_performs;
  }
}

TEST_F(VirtualClock, TargetActionTimerAndDelayedPerform) {
  static const ui::Class cls("Ticker", ui::Object::RootClass(), {{ui::Selector("tick:"), "v@:@", &TickImp}});
  auto* target = new ui::Object(&cls);
  ui::Ref<Timer> t = Timer::Schedule(0.010, true, target, ui::Selector("tick:"));
  EXPECT_EQ(target->RetainCount(), 2u);  // the timer holds its target
  ui::Ref<Timer> later = PerformSelectorAfterDelay(target, ui::Selector("tick:"), target, 0.015);
  RunUntil(35);
  t->Invalidate();
  EXPECT_EQ(g_timerTicks, 3);  // 10, 20, 30
  EXPECT_EQ(g_performs, 1);
  EXPECT_FALSE(later->IsValid());
  // Only the test's own reference is left: the fired perform and the invalidated timer have both
  // let go.
  EXPECT_EQ(target->RetainCount(), 1u);
  target->Release();
}

}  // namespace
