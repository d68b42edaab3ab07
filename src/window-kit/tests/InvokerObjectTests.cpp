// The process's invoker object over the gateway's invoker: inline on the
// main thread, waiting elsewhere, jobs in order, and jobs of a released
// object dropped with their records freed (the leak check sees the rest).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "pk/TestDriver.h"
#include "ui/UIInvokerObject.h"

namespace {

// Holds the reference that the creating function returns and gives it back at the end of the
// scope, also when an assertion leaves the test early. The second test uses that scope end to
// release an object with jobs still queued.
struct Owned {
  Owned() : object(UI::CreateUIInvokerProtocol({})) {}
  ~Owned() {
    if (object) object->Release();
  }
  UI::UIInvokerProtocol* operator->() const { return object; }
  UI::UIInvokerProtocol* object;
};

TEST(InvokerObject, SyncRunsInlineOnMainAndWaitsOnAWorker) {
  Owned invoker;
  ASSERT_NE(invoker.object, nullptr);
  EXPECT_EQ(invoker.object->RetainCount(), 1u);
  EXPECT_TRUE(invoker->IsValid());
  EXPECT_FALSE(invoker->NeedInvoke());
  const std::thread::id main = std::this_thread::get_id();
  std::thread::id ranOn;
  EXPECT_EQ(invoker->InvokeSync([&] {
    ranOn = std::this_thread::get_id();
    return 42;
  }),
            42);
  EXPECT_EQ(ranOn, main);
  EXPECT_EQ(invoker->InvokeSync({}), 0) << "an empty callable";

  std::atomic<bool> done = false;
  bool needed = false;
  int32_t answer = 0;
  std::thread worker([&] {
    needed = invoker->NeedInvoke();
    answer = invoker->InvokeSync([&] {
      ranOn = std::this_thread::get_id();
      return -7;
    });
    done = true;
  });
  // The worker's InvokeSync waits for the main thread, so the loop must run before the join; the
  // other way round both would wait forever. After the join the plain variables can be read.
  pk::test::ProcessUntil([&] { return done.load(); });
  worker.join();
  EXPECT_TRUE(needed);
  EXPECT_EQ(answer, -7);
  EXPECT_EQ(ranOn, main);
}

TEST(InvokerObject, AsyncJobsKeepTheirOrderAndAReleasedObjectsJobsDoNotRun) {
  std::vector<int> order;
  {
    Owned invoker;
    for (int i = 0; i < 5; ++i) invoker->InvokeAsync([&order, i] { order.push_back(i); });
    // With a delay of 0 it still queues behind the five jobs before it. The empty callable that
    // follows adds no entry, so six are awaited.
    invoker->UIInvokeAsyncLater([&order] { order.push_back(5); }, 0);
    invoker->InvokeAsync({});
    EXPECT_TRUE(order.empty()) << "asynchronous jobs never run inline";
    pk::test::ProcessUntil([&] { return order.size() == 6; });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  }
  bool ran = false;
  {
    Owned invoker;
    invoker->InvokeAsync([&ran] { ran = true; });
    // This delay is the largest 32-bit value, so one job is due at once and one far in the future
    // when the object is released. The flag lives outside the scope, so a job that ran anyway
    // would be noticed.
    invoker->UIInvokeAsyncLater([&ran] { ran = true; }, 0xFFFFFFFFu);
  }
  pk::test::RunUntilIdle();
  EXPECT_FALSE(ran);
}

}  // namespace
