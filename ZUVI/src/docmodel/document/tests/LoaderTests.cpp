#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "DocumentTestSupport.h"

using namespace Core;
using doctest::Data;
using doctest::TestDocument;

namespace {

// Holds the loader's worker in the loaded handler of the first page it
// loads until the test opens the gate; records every load in order.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  bool holding = false;
  std::vector<int> order;
  std::vector<std::thread::id> threads;

  void Attach(TestDocument& doc) {
    doc.onPageLoaded = [this, &doc](std::shared_ptr<Page> page) {
      const int index = doc.GetPageIndex(page);
      std::unique_lock<std::mutex> lock(mutex);
      order.push_back(index);
      threads.push_back(std::this_thread::get_id());
      if (!holding && std::this_thread::get_id() != mainThread) {
        holding = true;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
      }
      changed.notify_all();
    };
  }
  void WaitHolding() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return holding; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    changed.notify_all();
  }
  void WaitLoads(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return order.size() >= n; }));
  }
  std::thread::id mainThread = std::this_thread::get_id();
};

void WaitIdle(PageLoader& loader) {
  for (int i = 0; i < 30000 && loader.IsRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(loader.IsRunning());
}

}  // namespace

TEST(PageLoader, ServesNewestFirstAndKeepsQueuedPlaces) {
  TestDocument big;
  ASSERT_TRUE(big.Load(Data("pages-200.pdf"), FileInfoCtx{}, nullptr));
  Gate g;
  g.Attach(big);
  big.GetPage(0);
  g.WaitHolding();
  for (int i : {1, 2, 3}) big.GetPage(i);
  // Asked again while queued: stays where it was.
  big.GetPage(1);
  EXPECT_TRUE(big.GetPage_DontLoad(1)->IsLoadPending());
  g.Open();
  g.WaitLoads(4);
  WaitIdle(big.GetPageLoader());
  EXPECT_EQ(g.order, (std::vector<int>{0, 3, 2, 1}));
  for (int i : {0, 1, 2, 3}) EXPECT_TRUE(big.GetPage_DontLoad(i)->IsLoaded());
  // Loaded pages are not queued again.
  big.GetPage(2);
  EXPECT_TRUE(big.GetPage_DontLoad(2)->IsLoaded());
  EXPECT_FALSE(big.GetPageLoader().IsRunning());
}

TEST(PageLoader, CancelAndSynchronousLoadOfAQueuedPage) {
  TestDocument doc;
  Gate gate;
  gate.Attach(doc);
  ASSERT_TRUE(doc.Load(Data("pages-200.pdf"), FileInfoCtx{}, nullptr));
  // Not queued: nothing changes.
  auto idle = doc.GetPage_DontLoad(7);
  doc.GetPageLoader().CancelPage(idle.get());
  EXPECT_EQ(idle->GetLoadState(), Page::NotLoaded);
  idle->Load();
  doc.GetPageLoader().CancelPage(idle.get());
  EXPECT_EQ(idle->GetLoadState(), Page::Loaded);

  doc.GetPage(0);
  gate.WaitHolding();
  auto queued = doc.GetPage(5);
  auto cancelled = doc.GetPage(6);
  ASSERT_TRUE(queued->IsLoadPending());
  cancelled->CancelLoadAsync();
  EXPECT_EQ(cancelled->GetLoadState(), Page::NotLoaded);
  // Taken out of the queue and loaded here.
  queued->Load();
  EXPECT_TRUE(queued->IsLoaded());
  gate.Open();
  WaitIdle(doc.GetPageLoader());
  std::lock_guard<std::mutex> lock(gate.mutex);
  // Page 7, then page 0 on the worker, then page 5 here; page 6 never.
  ASSERT_EQ(gate.order, (std::vector<int>{7, 0, 5}));
  EXPECT_EQ(gate.threads[0], gate.mainThread);
  EXPECT_NE(gate.threads[1], gate.mainThread);
  EXPECT_EQ(gate.threads[2], gate.mainThread);
  EXPECT_FALSE(cancelled->IsLoaded());
}

TEST(PageLoader, StopFinishesThePageAndDropsTheQueue) {
  TestDocument doc;
  Gate gate;
  gate.Attach(doc);
  ASSERT_TRUE(doc.Load(Data("pages-200.pdf"), FileInfoCtx{}, nullptr));
  doc.GetPage(0);
  gate.WaitHolding();
  for (int i : {1, 2, 3}) doc.GetPage(i);
  std::thread stopper([&] { doc.GetPageLoader().Stop(); });
  // The stop empties the queue before it waits for the worker.
  for (int i = 0; i < 30000 && doc.GetPage_DontLoad(3)->IsLoadPending(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  gate.Open();
  stopper.join();
  EXPECT_TRUE(doc.GetPage_DontLoad(0)->IsLoaded());
  for (int i : {1, 2, 3}) EXPECT_EQ(doc.GetPage_DontLoad(i)->GetLoadState(), Page::NotLoaded) << i;
  EXPECT_FALSE(doc.GetPageLoader().IsRunning());
  // A new request after the stop starts a new worker.
  doc.GetPage(2);
  gate.WaitLoads(2);
  WaitIdle(doc.GetPageLoader());
  EXPECT_TRUE(doc.GetPage_DontLoad(2)->IsLoaded());
}

TEST(PageLoader, NewWorkerAfterTheQueueRanEmpty) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("pages-200.pdf"), FileInfoCtx{}, nullptr));
  for (int round = 0; round < 3; ++round) {
    doc.GetPage(10 + round);
    WaitIdle(doc.GetPageLoader());
    EXPECT_TRUE(doc.GetPage_DontLoad(10 + round)->IsLoaded());
  }
}

// Eight threads on the page list (the text search among them) while the
// loader runs, the loaded handler asking the page list, a writer waiting for
// the file; then the document goes in the middle of loading.
TEST(PageLoaderThreads, ConcurrentPageListUse) {
  auto doc = std::make_unique<TestDocument>();
  ASSERT_TRUE(doc->Load(Data("pages-200-blank.pdf"), FileInfoCtx{}, nullptr));
  std::atomic<int> notified{0};
  TestDocument* d = doc.get();
  doc->onPageLoaded = [d, &notified](std::shared_ptr<Page> page) {
    if (d->GetPageIndex(page) >= 0) ++notified;
  };
  const int count = doc->GetPageCount();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(unsigned(t) * 7919u);
      for (int i = 0; i < 300; ++i) {
        const int index = int(random() % unsigned(count));
        switch (random() % 6) {
          case 0: d->GetPage(index); break;
          case 1: if (auto p = d->GetPage_DontLoad(index)) p->Load(); break;
          case 2: d->UnloadPage(index); break;
          case 3: d->UnloadUniquePages(); break;
          // No page has text: every page is loaded in the search.
          case 4: EXPECT_EQ(d->CharsBegin().GetIndexes().page, count); break;
          default: d->GetPageSize(index); break;
        }
      }
    });
  }
  std::thread writer([&] {
    for (int i = 0; i < 20; ++i) {
      d->GetPDFFile().LockForWrite();
      d->GetPDFFile().UnlockForWrite();
    }
  });
  for (auto& t : threads) t.join();
  writer.join();
  EXPECT_GT(notified.load(), 0);
  // Every page asked for again, then the document destroyed while its loader
  // works through them.
  for (int i = 0; i < count; ++i) d->GetPage(i);
  doc.reset();
}
