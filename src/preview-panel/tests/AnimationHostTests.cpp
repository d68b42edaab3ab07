// The animation host and the main-thread redraws on the run loop's virtual
// clock, and the progress ring's clock.
#include <gtest/gtest.h>

#include <memory>

#include "AnimationHost.h"
#include "PageView.h"
#include "PreviewTestSupport.h"
#include "main-queue/MainQueue.h"
#include "pk/RunLoop.h"
#include "pk/TestDriver.h"

namespace {

constexpr uint64_t kNsPerSecond = 1000000000ull;

class Animation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pk::test::UseOffscreenPlatform();
    pk::RunLoop::Main().UseVirtualClock(kNsPerSecond);
  }
  static void RunFor(double seconds) {
    const pk::TimePoint end = pk::After(seconds);
    while (pk::Now() < end) pk::RunLoop::Main().RunMode(pk::kDefaultMode, end);
    pk::test::RunUntilIdle();
  }
  std::shared_ptr<UI::AnimationHost> host = std::make_shared<UI::AnimationHost>();
  std::shared_ptr<ptest::CountingView> three = std::make_shared<ptest::CountingView>();
  std::shared_ptr<ptest::CountingView> seven = std::make_shared<ptest::CountingView>();
};

TEST_F(Animation, OneTimerTurnsEveryWaitingPageUntilTheLastIsDone) {
  host->Subscribe(3, three);
  host->Subscribe(7, seven);
  EXPECT_TRUE(host->IsAnimating());
  RunFor(0.2);
  // 20 ms ticks: about ten in 0.2 s, the same for both pages.
  EXPECT_GE(three->count.load(), 8);
  EXPECT_LE(three->count.load(), 11);
  EXPECT_EQ(three->count.load(), seven->count.load());

  host->Unsubscribe(3);
  EXPECT_TRUE(host->IsAnimating());
  RunFor(0.1);
  const int threeAfter = three->count.load();
  RunFor(0.1);
  EXPECT_EQ(three->count.load(), threeAfter);

  const int sevenBefore = seven->count.load();
  host->Unsubscribe(7);
  EXPECT_FALSE(host->IsAnimating());
  // The last redraw is posted, never run inline.
  EXPECT_EQ(seven->count.load(), sevenBefore);
  pk::test::RunUntilIdle();
  EXPECT_EQ(seven->count.load(), sevenBefore + 1);
  RunFor(0.2);
  EXPECT_EQ(seven->count.load(), sevenBefore + 1);
}

TEST_F(Animation, SubscribingAgainReplacesTheViewAndKeepsOneTimer) {
  auto replacement = std::make_shared<ptest::CountingView>();
  host->Subscribe(3, three);
  host->Subscribe(3, replacement);
  EXPECT_EQ(host->SubscriberCount(), 1u);
  RunFor(0.1);
  EXPECT_EQ(three->count.load(), 0);
  EXPECT_GE(replacement->count.load(), 4);
  host->Unsubscribe(3);
  EXPECT_FALSE(host->IsAnimating());
}

TEST_F(Animation, AViewThatIsGoneIsDroppedAtTheNextTickAndTheLastStopsTheTimer) {
  host->Subscribe(3, three);
  host->Subscribe(7, seven);
  three.reset();
  RunFor(0.05);
  EXPECT_EQ(host->SubscriberCount(), 1u);
  EXPECT_TRUE(host->IsAnimating());
  seven.reset();
  RunFor(0.05);
  EXPECT_EQ(host->SubscriberCount(), 0u);
  EXPECT_FALSE(host->IsAnimating());
}

TEST_F(Animation, UnsubscribingAnAbsentPagePostsNothing) {
  // The timer's own starts and stops go through the main queue too: each
  // count is taken once they have run.
  pk::test::RunUntilIdle();
  size_t pending = MainQueuePending();
  host->Unsubscribe(5);
  EXPECT_EQ(MainQueuePending(), pending);
  EXPECT_FALSE(host->IsAnimating());
  host->Subscribe(3, three);
  host->Subscribe(7, seven);
  pk::test::RunUntilIdle();
  pending = MainQueuePending();
  host->Unsubscribe(5);
  EXPECT_EQ(MainQueuePending(), pending);
  EXPECT_TRUE(host->IsAnimating());
  // A view that went before its redraw was posted gets none queued.
  three.reset();
  host->Unsubscribe(3);
  EXPECT_EQ(MainQueuePending(), pending);
  host->Unsubscribe(7);
  EXPECT_EQ(MainQueuePending(), pending + 2);
}

TEST_F(Animation, AHostThatGoesTakesItsTimerAlong) {
  host->Subscribe(3, three);
  RunFor(0.05);
  const int before = three->count.load();
  host.reset();
  RunFor(0.1);
  EXPECT_EQ(three->count.load(), before);
}

TEST_F(Animation, TheRingTurnsOnTheMonotonicClock) {
  const double start = UI::ProgressRingClock();
  RunFor(1.3);
  EXPECT_NEAR(UI::ProgressRingClock() - start, 1.3, 0.021);
}

}  // namespace
