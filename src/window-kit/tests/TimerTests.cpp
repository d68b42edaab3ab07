// The counted timers on the run loop's virtual clock, their modes, a start
// still queued when the timer goes, and the scope helpers.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "pk/RunLoop.h"
#include "pk/TestDriver.h"
#include "ui/WindowKitSupport.h"

namespace {

constexpr uint64_t kNsPerSecond = 1000000000ull;
constexpr uint64_t kHalfSecondNs = kNsPerSecond / 2;
// The same half second in two units: the controller takes 500 ms, while the virtual clock counts
// nanoseconds, so neighbouring ticks must lie 500000000 apart.
constexpr uint32_t kHalfSecondMs = 500;

class Timers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pk::test::UseOffscreenPlatform();
    pk::RunLoop::Main().UseVirtualClock(kNsPerSecond);
  }
  // Runs mode until seconds passed on the virtual clock (work the main
  // queue got meanwhile has run too: it runs in every mode).
  static void RunFor(double seconds, pk::ModeSet mode = pk::kDefaultMode) {
    // The end is fixed once, so when RunMode returns early the loop enters it again for the
    // remaining time only.
    const pk::TimePoint end = pk::After(seconds);
    while (pk::Now() < end) pk::RunLoop::Main().RunMode(mode, end);
  }
  std::vector<pk::TimePoint> ticks;
};

TEST_F(Timers, TheTimerRunsFromTheFirstStartToTheLastEndEveryHalfSecond) {
  UI::AppleTimerCppController timer([this] { ticks.push_back(pk::Now()); }, kHalfSecondMs, false);
  EXPECT_DOUBLE_EQ(timer.Interval(), 0.5);
  timer.OnStart();
  timer.OnStart();
  // The start waits for the main queue.
  EXPECT_FALSE(timer.IsRunning());
  pk::test::RunUntilIdle();
  EXPECT_TRUE(timer.IsRunning());
  RunFor(2.0);
  ASSERT_GE(ticks.size(), 3u);
  // Exact equality can be asked for because the clock is virtual; real time would make the gaps
  // vary.
  for (size_t i = 1; i < ticks.size(); ++i) EXPECT_EQ(ticks[i] - ticks[i - 1], kHalfSecondNs) << i;

  // Two starts need two ends: the first lowers the count from 2 to 1 and the timer keeps running.
  timer.OnEnd();
  pk::test::RunUntilIdle();
  EXPECT_TRUE(timer.IsRunning());
  EXPECT_EQ(timer.Count(), 1u);
  timer.OnEnd();
  pk::test::RunUntilIdle();
  EXPECT_FALSE(timer.IsRunning());
  // One end more than there were starts must leave the count at 0 and not carry it below.
  timer.OnEnd();
  pk::test::RunUntilIdle();
  EXPECT_FALSE(timer.IsRunning());
  EXPECT_EQ(timer.Count(), 0u);
  const size_t before = ticks.size();
  RunFor(2.0);
  EXPECT_EQ(ticks.size(), before);
}

TEST_F(Timers, TicksThroughTheMainQueueKeepToTheDefaultModeOthersRunInModalRuns) {
  struct Case {
    bool tickInMainThread;
    bool ticksInModalRun;
  };
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(c.tickInMainThread);
    // Both cases share the fixture's vector, so ticks of the first must not count for the second.
    ticks.clear();
    UI::AppleTimerCppController timer([this] { ticks.push_back(pk::Now()); }, kHalfSecondMs, c.tickInMainThread);
    timer.OnStart();
    pk::test::RunUntilIdle();
    RunFor(1.6, pk::kModalPanelMode);
    EXPECT_EQ(!ticks.empty(), c.ticksInModalRun);
    RunFor(1.6);
    // A run of 1.6 s has room for three half-second ticks (1.5 s). With tickInMainThread true all
    // three must come from this run, since the modal one gave none.
    EXPECT_GE(ticks.size(), 3u);
    timer.OnEnd();
    pk::test::RunUntilIdle();
  }
}

TEST_F(Timers, ManyStartsOneTimerAndAStartQueuedWhenTheTimerGoesDoesNothing) {
  {
    UI::AppleTimerCppController timer([this] { ticks.push_back(pk::Now()); }, kHalfSecondMs, false);
    constexpr uint32_t kStarts = 10000;
    for (uint32_t i = 0; i < kStarts; ++i) timer.OnStart();
    pk::test::RunUntilIdle();
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_EQ(timer.Count(), kStarts);
    for (uint32_t i = 0; i < kStarts; ++i) timer.OnEnd();
    pk::test::RunUntilIdle();
    EXPECT_FALSE(timer.IsRunning());
  }
  {
    UI::AppleTimerCppController timer([this] { ticks.push_back(pk::Now()); }, kHalfSecondMs, false);
    timer.OnStart();
  }
  // The vector is not cleared between the blocks, so finding it empty also shows that the first
  // timer did not tick while only the queue was drained.
  RunFor(2.0);
  EXPECT_TRUE(ticks.empty());
}

TEST_F(Timers, OnlyTicksStraightFromTheRunLoopRunItInTheBackground) {
  UI::AppleTimer direct([this] { ticks.push_back(pk::Now()); }, false, 0.5);
  UI::AppleTimer queued([this] { ticks.push_back(pk::Now()); }, true, 0.5);
  direct.startTimer();
  EXPECT_TRUE(direct.availableInBackground());
  // The loop has not run since startTimer, so this one tick was made inside the calls above.
  EXPECT_EQ(ticks.size(), 1u);
  EXPECT_FALSE(queued.availableInBackground());
  direct.stopTimer();
  EXPECT_FALSE(direct.IsRunning());
}

TEST(ScopeHelpers, ScopeExitRunsOnceAndSwallowsWhatItThrowsScopedLockPairs) {
  int runs = 0;
  { UI::ScopeExit exit([&] { ++runs; }); }
  EXPECT_EQ(runs, 1);
  // The count goes up before the throw, so the 2 below shows that the body ran, and
  // EXPECT_NO_THROW that nothing got out.
  EXPECT_NO_THROW({
    UI::ScopeExit exit([&] {
      ++runs;
      throw std::runtime_error("at scope end");
    });
  });
  EXPECT_EQ(runs, 2);
  { UI::ScopeExit empty(nullptr); }

  struct Lockable {
    std::vector<std::string> calls;
    void lock() { calls.push_back("lock"); }
    void unlock() { calls.push_back("unlock"); }
  } object;
  {
    UI::ScopedLock<Lockable> guard(&object);
    EXPECT_EQ(object.calls, std::vector<std::string>{"lock"});
  }
  // The outer parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(object.calls, (std::vector<std::string>{"lock", "unlock"}));
  { UI::ScopedLock<Lockable> none(nullptr); }
}

}  // namespace
