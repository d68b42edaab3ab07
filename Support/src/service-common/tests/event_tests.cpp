// Events: order of delivery, unsubscribing while firing, and the end of the object.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>
#include <vector>

#include "service-common/bl_property.h"
#include "test_interfaces.h"
#include "test_support.h"

namespace {

// Counts how many copies of a subscriber's function object are destroyed.
struct Token {
  explicit Token(std::atomic<int>* released) : released(released) {}
  Token(const Token&) = delete;
  ~Token() { ++*released; }
  std::atomic<int>* released;
};

TEST(ServiceObjectEvents, SubscribersRunInSubscriptionOrderWithTheirArguments) {
  auto obj = sotest::Create<SOTestIface>("so-fixture-a", "SOTestIface");
  ASSERT_TRUE(obj);
  std::vector<std::string> calls;
  EXPECT_EQ(obj->Ping(1), 0);  // no subscribers: nothing happens
  SOEvent::Subscriptions subs;
  subs += obj->SubscribeEvent_OnPing([&](int v) { calls.push_back("A" + std::to_string(v)); });
  subs += obj->SubscribeEvent_OnPing([&](int v) { calls.push_back("B" + std::to_string(v)); });
  subs += nullptr;
  EXPECT_EQ(subs.size(), 2u);
  EXPECT_EQ(obj->Ping(7), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"A7", "B7"}));
  subs.Cleanup();
  EXPECT_TRUE(subs.empty());
  EXPECT_EQ(obj->Ping(8), 0);
  EXPECT_EQ(calls.size(), 2u);
  subs.Cleanup();
}

TEST(ServiceObjectEvents, DroppingOneSubscriptionRemovesExactlyIt) {
  auto obj = sotest::Create<SOTestIface>("so-fixture-a", "SOTestIface");
  ASSERT_TRUE(obj);
  std::atomic<int> released{0};
  auto token = std::make_shared<Token>(&released);
  int a = 0, b = 0;
  auto subA = obj->SubscribeEvent_OnPing([&a, token](int) { ++a; });
  auto subB = obj->SubscribeEvent_OnPing([&b](int) { ++b; });
  token.reset();
  subA.reset();
  EXPECT_EQ(released.load(), 1);  // its function object is freed
  obj->Ping(0);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
}

TEST(ServiceObjectEvents, UnsubscribingInsideACallbackIsSafe) {
  auto obj = sotest::Create<SOTestIface>("so-fixture-a", "SOTestIface");
  ASSERT_TRUE(obj);
  std::shared_ptr<SOEvent::SubscriptionBase> self, later;
  int selfCalls = 0, laterCalls = 0;
  self = obj->SubscribeEvent_OnPing([&](int) {
    ++selfCalls;
    self.reset();   // ends this very subscription while it runs
    later.reset();  // and one that this firing has copied already
  });
  later = obj->SubscribeEvent_OnPing([&](int) { ++laterCalls; });
  obj->Ping(1);
  EXPECT_EQ(selfCalls, 1);
  EXPECT_EQ(laterCalls, 1);  // present when the event was fired
  obj->Ping(2);
  EXPECT_EQ(selfCalls, 1);
  EXPECT_EQ(laterCalls, 1);
}

TEST(ServiceObjectEvents, ASubscriptionDroppedDuringAFiringLivesUntilTheFiringEnds) {
  auto obj = sotest::Create<SOTestIface>("so-fixture-a", "SOTestIface");
  ASSERT_TRUE(obj);
  std::atomic<int> released{0};
  std::latch firstRunning(1), dropped(1);
  auto token = std::make_shared<Token>(&released);
  std::atomic<int> secondCalls{0};
  auto first = obj->SubscribeEvent_OnPing([&](int) {
    firstRunning.count_down();
    dropped.wait();
  });
  auto second = obj->SubscribeEvent_OnPing([&secondCalls, token](int) {
    // Reads the captured token: freed memory here is what ASan would report.
    if (token->released) ++secondCalls;
  });
  token.reset();
  std::thread firing([&] { obj->Ping(3); });
  firstRunning.wait();
  int releasedAtDrop = -1;
  std::thread dropper([&] {
    second.reset();
    releasedAtDrop = released.load();
    dropped.count_down();
  });
  dropper.join();
  EXPECT_EQ(releasedAtDrop, 0);  // still held by the running firing
  firing.join();
  EXPECT_EQ(secondCalls.load(), 1);
  EXPECT_EQ(released.load(), 1);
  obj->Ping(4);
  EXPECT_EQ(secondCalls.load(), 1);
}

TEST(ServiceObjectEvents, DestroyingTheObjectReleasesEachSubscriberOnce) {
  std::atomic<int> released{0};
  std::vector<std::shared_ptr<SOEvent::SubscriptionBase>> subs;
  {
    auto obj = sotest::Create<SOTestIface>("so-fixture-a", "SOTestIface");
    ASSERT_TRUE(obj);
    for (int i = 0; i < 3; ++i) {
      auto token = std::make_shared<Token>(&released);
      subs.push_back(obj->SubscribeEvent_OnPing([token](int) {}));
    }
    // Subscribing holds the object only weakly.
    EXPECT_EQ(obj->so_RefCount(obj.get()), 1);
  }
  EXPECT_EQ(released.load(), 3);
  subs.clear();  // nothing left to unsubscribe from; ASan guards the dead object
  EXPECT_EQ(released.load(), 3);
}

TEST(ServiceObjectEvents, AnObjectWithoutTheEventGivesAnEmptySubscription) {
  auto obj = sotest::Create<SOTestIface>("so-fixture-a", "SOTestIface");
  ASSERT_TRUE(obj);
  const uint32_t size = obj->so_size;
  obj->so_size = 4 * sizeof(void*);  // an older record: the event's slots are missing
  EXPECT_EQ(obj->SubscribeEvent_OnPing([](int) {}), nullptr);
  obj->so_size = size;

  // A record that has the position but no Subscribe function.
  auto subscribe = obj->_OnPingSubscribe;
  obj->_OnPingSubscribe = nullptr;
  EXPECT_EQ(obj->SubscribeEvent_OnPing([](int) {}), nullptr);
  obj->_OnPingSubscribe = subscribe;
}

TEST(ServiceObjectEvents, WithoutWeakReferencesTheSubscriptionEndsWithTheObject) {
  std::atomic<int> released{0};
  std::shared_ptr<SOEvent::SubscriptionBase> sub;
  int calls = 0;
  {
    auto obj = sotest::Create<SOTestIface>("so-fixture-a", "SOTestIface");
    ASSERT_TRUE(obj);
    auto weak = obj->so_GetWeakReference;
    obj->so_GetWeakReference = nullptr;
    auto token = std::make_shared<Token>(&released);
    sub = obj->SubscribeEvent_OnPing([token, &calls](int) { ++calls; });
    ASSERT_TRUE(sub);
    token.reset();
    obj->Ping(1);
    // Dropping this holder cannot reach the object: the subscriber stays.
    auto other = obj->SubscribeEvent_OnPing([&calls](int) { calls += 10; });
    other.reset();
    obj->Ping(1);
    EXPECT_EQ(calls, 12);
    EXPECT_EQ(released.load(), 0);
    obj->so_GetWeakReference = weak;
  }
  EXPECT_EQ(released.load(), 1);  // the object released its subscribers
  sub.reset();
}

TEST(ServiceObjectEvents, PropertyForwardsItsPublishersSignal) {
  BLPropertyChangeSignal changed;
  int fired = 0;
  std::shared_ptr<SOEvent::SubscriptionBase> sub;
  {
    auto prop = BLPropertyImpl<float>::CreateReadonly(L"Size", &changed, [] { return 1.0f; });
    sub = prop->SubscribeEvent_OnChange([&] { ++fired; });
    changed();
    EXPECT_EQ(fired, 1);
    auto silent = BLPropertyImpl<float>::CreateReadonly(L"Quiet", nullptr, [] { return 1.0f; });
    int never = 0;
    auto s2 = silent->SubscribeEvent_OnChange([&] { ++never; });
    changed();
    EXPECT_EQ(never, 0);
  }
  changed();  // the released property is no longer connected
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(changed.num_slots(), 0u);
}

TEST(ServiceObjectEvents, SubscribersComingAndGoingWhileOtherThreadsFire) {
  auto obj = sotest::Create<SOTestIface>("so-fixture-a", "SOTestIface");
  ASSERT_TRUE(obj);
  constexpr int kFiring = 4, kChurning = 4, kRounds = 400;
  std::atomic<int> released{0}, subscribed{0}, running{kChurning};
  std::vector<std::thread> threads;
  for (int t = 0; t < kChurning; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        auto token = std::make_shared<Token>(&released);
        auto sub = obj->SubscribeEvent_OnPing([token](int) {
          // Touches the captured state: a released subscriber would show here under ASan.
          if (!token->released) std::abort();
        });
        ++subscribed;
        token.reset();
        if (i % 3 == 0) std::this_thread::yield();
      }
      --running;
    });
  }
  for (int t = 0; t < kFiring; ++t) {
    threads.emplace_back([&] {
      while (running.load() > 0) obj->Ping(1);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(released.load(), subscribed.load());
}

}  // namespace
