// Weak records: reviving, dying, and races between the two.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "service-common/task.h"

namespace {

// Shared by the tests of this file; a test that reads it must set it to 0 before it creates its
// object.
std::atomic<int> g_destroyed{0};

struct DestroyCounter {
  ~DestroyCounter() { ++g_destroyed; }
};

// The lambda's copy of `counter` becomes the last one when this function returns. The count
// therefore rises when the task destroys its body, which makes the end of the object visible from
// outside.
SODetails::BasicServiceObjectPtr<ServiceObject> CountedTask() {
  auto counter = std::make_shared<DestroyCounter>();
  return TaskImpl::CreateInstance([counter](TaskController*) { return 0; });
}

TEST(ServiceObjectWeak, AfterTheLastReleaseTheRecordAnswersDead) {
  g_destroyed = 0;
  auto obj = CountedTask();
  ServiceObject* so = obj.get();
  WeakServiceObject* w1 = nullptr;
  WeakServiceObject* w2 = nullptr;
  EXPECT_EQ(so->so_GetWeakReference(so, nullptr), 3);
  ASSERT_EQ(so->so_GetWeakReference(so, &w1), 0);
  ASSERT_EQ(so->so_GetWeakReference(so, &w2), 0);
  EXPECT_EQ(w1, w2);
  EXPECT_EQ(w1->WeakCount(w1), 3);  // the object's own hold and two handed out
  // Attach takes over the reference in `w1` without counting it again. The count then goes from 3
  // to 2 with the release of `w2`, and to 1 when the object dies and gives up its own hold.
  auto weak = SODetails::ServiceObjectWeakReference::Attach(w1);
  w2->Release(w2);

  EXPECT_TRUE(weak.IsAlive());
  {
    auto strong = weak.Lock();
    EXPECT_EQ(strong.get(), so);
    EXPECT_EQ(so->so_RefCount(so), 2);
  }
  EXPECT_EQ(so->so_RefCount(so), 1);
  obj.reset();
  EXPECT_EQ(g_destroyed.load(), 1);
  EXPECT_FALSE(weak.IsAlive());
  EXPECT_EQ(weak.Lock().get(), nullptr);
  // The raw `w1` may still be read here only because `weak` holds the last reference to the
  // record.
  EXPECT_EQ(w1->WeakCount(w1), 1);
  EXPECT_EQ(w1->object, nullptr);
  // Dropping `weak` frees the record; ASan reports it otherwise.
}

TEST(ServiceObjectWeak, CopiesOfAWeakReferenceCountOnce) {
  auto obj = CountedTask();
  SODetails::ServiceObjectWeakReference a(obj.get());
  SODetails::ServiceObjectWeakReference b;
  b = a;
  WeakServiceObject* w = a.get();
  // The object's own hold, `a` and `b`.
  EXPECT_EQ(w->WeakCount(w), 3);
  // Assigning an empty reference gives back the one that `b` held.
  b = SODetails::ServiceObjectWeakReference();
  EXPECT_EQ(w->WeakCount(w), 2);
}

TEST(ServiceObjectWeak, RacingThreadsDestroyTheObjectExactlyOnce) {
  constexpr int kThreads = 8;
  constexpr int kObjects = 300;
  for (int round = 0; round < kObjects; ++round) {
    g_destroyed = 0;
    auto obj = CountedTask();
    SODetails::ServiceObjectWeakReference weak(obj.get());
    ServiceObject* so = obj.get();
    // Every thread starts with a strong reference of its own and drops it
    // somewhere in its run; the weak locks race with the last release.
    for (int t = 0; t < kThreads; ++t) so->so_Acquire(so);
    // Drops the creator's reference. Eight remain, one for each thread, so `so` stays valid until
    // the threads let go.
    obj.reset();
    std::atomic<int> go{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        // Fixed seeds give the same drop points on every run; only the interleaving of the threads
        // varies.
        std::minstd_rand rng(round * kThreads + t);
        SODetails::ServiceObjectWeakReference mine = weak;
        // Adopts one of the references taken above, so no further count is added.
        SODetails::BasicServiceObjectPtr<ServiceObject> held = SODetails::BasicServiceObjectPtr<ServiceObject>::Attach(so);
        // Holds the threads back until all have been started, so that their loops overlap.
        while (go.load() == 0) {
        }
        // Lies between 0 and 19, so each thread drops its reference inside the loop and none is
        // left after the join.
        const int dropAt = static_cast<int>(rng() % 20);
        for (int i = 0; i < 20; ++i) {
          if (i == dropAt) held.reset();
          auto locked = mine.Lock();
          if (locked) {
            EXPECT_EQ(locked.get(), so);
            // `so` may be read here because `locked` keeps the object alive, even after `held` is
            // gone.
            EXPECT_GE(so->so_RefCount(so), 1);
            SODetails::BasicServiceObjectPtr<ServiceObject> copy = locked;
          }
        }
      });
    }
    go = 1;
    for (auto& th : threads) th.join();
    EXPECT_EQ(g_destroyed.load(), 1) << "round " << round;
    EXPECT_FALSE(weak.IsAlive());
    if (g_destroyed.load() != 1) break;
  }
}

TEST(ServiceObjectWeak, FirstWeakReferencesRacingInstallOneRecord) {
  for (int round = 0; round < 100; ++round) {
    auto obj = CountedTask();
    constexpr int kThreads = 8;
    std::vector<WeakServiceObject*> got(kThreads, nullptr);
    std::atomic<int> go{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        while (go.load() == 0) {
        }
        // Each thread writes only its own element, and the elements are read after the join, so
        // the vector needs no lock.
        obj->so_GetWeakReference(obj.get(), &got[t]);
      });
    }
    go = 1;
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(got[t], got[0]);
    // Eight references handed out and the object's own hold make 9, though only one record was
    // installed.
    EXPECT_EQ(got[0]->WeakCount(got[0]), kThreads + 1);
    for (WeakServiceObject* w : got) w->Release(w);
  }
}

}  // namespace
