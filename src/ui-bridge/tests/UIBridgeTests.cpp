// Main-thread invokers from the gateway, their jobs drained by this test's
// main thread on the main queue's virtual clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "main-queue/MainQueue.h"
#include "service-common/ServiceProviderClient.h"
#include "ui/BLUIGateway.h"
#include "ui/UIInvokeWrapper.h"

namespace {

using InvokerPtr = SODetails::BasicServiceObjectPtr<UIInvoker>;

// Googletest calls SetUp before the first test, so delays pass by advancing the clock, not by
// waiting. The clock is not set back between tests: a later one finds it where an earlier one left
// it.
class VirtualClock : public ::testing::Environment {
 public:
  void SetUp() override { MainQueueUseVirtualClock(0); }
};
const auto* const kClock = ::testing::AddGlobalTestEnvironment(new VirtualClock);

SODetails::BasicServiceObjectPtr<BLUIGateway> Gateway() {
  return SP::GetServiceAs<BLUIGateway>("BLUIGateway");
}

// GetUIInvoker hands over a reference it has detached, so it is attached here without adding one.
// The caller holds the sole reference, and a reset() destroys the invoker.
InvokerPtr NewInvoker() {
  UIInvoker* out = nullptr;
  EXPECT_EQ(Gateway()->GetUIInvoker(&out), 0);
  return InvokerPtr::Attach(out);
}

// Drains the main queue until done() holds, sleeping between wake-ups.
struct Pump {
  std::mutex mutex;
  std::condition_variable cv;
  uint64_t wakeUps = 0;
  // Jobs posted before the hook is set are not lost, as RunUntil drains the queue before it first
  // waits. The destructor clears the hook, so two pumps must not overlap.
  Pump() { MainQueueSetWakeUp(&Pump::Wake, this); }
  ~Pump() { MainQueueSetWakeUp(nullptr, nullptr); }
  static void Wake(void* self) {
    auto* p = static_cast<Pump*>(self);
    std::lock_guard lock(p->mutex);
    ++p->wakeUps;
    p->cv.notify_all();
  }
  template <class Done>
  void RunUntil(Done done) {
    for (;;) {
      MainQueueRunDue();
      // Asked on the draining thread, so done() may read what the jobs wrote without a lock.
      if (done()) return;
      std::unique_lock lock(mutex);
      // The count is read under the lock that Wake needs. A post made after the drain either shows
      // in the due-time check below or raises the count past seen, which ends the wait. A job due
      // later on the virtual clock does not cut the wait short, as nothing here advances that
      // clock.
      const uint64_t seen = wakeUps;
      uint64_t due = 0;
      const bool ready = MainQueueNextDueTime(&due) && due <= MainQueueNow();
      if (!ready) cv.wait(lock, [&] { return wakeUps != seen; });
    }
  }
};

void Count(void* arg) { ++*static_cast<int*>(arg); }
// Counts first, then multiplies: a counter at 0 answers 7, and the next call 14.
int32_t Answer(void* arg) { return ++*static_cast<int*>(arg) * 7; }

TEST(UIGateway, HandsOutADistinctInvokerPerCallAndRefusesANullOut) {
  auto gateway = Gateway();
  ASSERT_TRUE(gateway);
  EXPECT_EQ(std::string(gateway->so_name), "BLUIGateway");
  InvokerPtr a = NewInvoker(), b = NewInvoker();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(std::string(a->so_name), "UIInvoker");
  EXPECT_EQ(a->so_size, 3 * sizeof(void*));
  try {
    gateway->GetUIInvoker(nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 3);
    EXPECT_EQ(e.GetMessage(), L"BLUIGateway::GetUIInvoker() failed, code: 3");
  }
  // Mail is not offered; message boxes and the window commands are tested
  // with the window kit.
  EXPECT_EQ(gateway->ShowMailDialog(nullptr, nullptr, nullptr, nullptr, nullptr), 1);
}

TEST(UIInvoker, NullFunctionsAreRefusedAtTheClient) {
  InvokerPtr invoker = NewInvoker();
  int32_t result = 0;
  const struct {
    const wchar_t* message;
    std::function<void()> call;
  } rows[] = {
      {L"UIInvoker::UIInvokeSync() failed, code: 3", [&] { invoker->UIInvokeSync(nullptr, nullptr, &result); }},
      {L"UIInvoker::UIInvokeSync() failed, code: 3", [&] { invoker->UIInvokeSync(&Answer, nullptr, nullptr); }},
      {L"UIInvoker::UIInvokeAsync() failed, code: 3", [&] { invoker->UIInvokeAsync(nullptr, nullptr); }},
      {L"UIInvoker::UIInvokeAsyncLater() failed, code: 3", [&] { invoker->UIInvokeAsyncLater(nullptr, nullptr, 5); }},
  };
  for (const auto& row : rows) {
    try {
      row.call();
      ADD_FAILURE() << "no exception";
    } catch (const ServiceObjectException& e) {
      EXPECT_EQ(e.GetCode(), 3);
      EXPECT_EQ(e.GetMessage(), row.message);
    }
  }
  // The null checks come before a record is allocated, so a refused call leaves nothing in the
  // queue.
  EXPECT_EQ(MainQueuePending(), 0u);
  // By name, with the same check.
  int ran = 0;
  EXPECT_EQ(invoker->so_Invoke(invoker.get(), "UIInvokeAsync", &Count, &ran), 0);
  EXPECT_EQ(invoker->so_Invoke(invoker.get(), "UIInvokeAsync", nullptr, &ran), 3);
  EXPECT_EQ(MainQueueRunDue(), 1);
  EXPECT_EQ(ran, 1);
}

TEST(UIInvoker, SyncRunsInlineOnTheMainThreadAndWaitsOnAWorkerThread) {
  InvokerPtr invoker = NewInvoker();
  int calls = 0;
  int32_t result = -1;
  ASSERT_EQ(invoker->UIInvokeSync(&Answer, &calls, &result), 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(result, 7);
  EXPECT_EQ(MainQueuePending(), 0u);

  std::atomic<int32_t> workerResult{-1};
  // The worker blocks inside UIInvokeSync until this thread drains the queue. Joining it before
  // the pump has run would hang both threads.
  std::thread worker([&] {
    int32_t r = -1;
    EXPECT_EQ(invoker->UIInvokeSync(&Answer, &calls, &r), 0);
    workerResult = r;
  });
  Pump pump;
  pump.RunUntil([&] { return calls == 2; });
  // calls reaches 2 inside the job, before the worker has stored its answer; after the join, 2 * 7
  // = 14 is certain to be there.
  worker.join();
  EXPECT_EQ(workerResult.load(), 14);
}

TEST(UIInvoker, AsyncJobsRunInOrderAndTheTimedPathWaitsForTheClock) {
  InvokerPtr invoker = NewInvoker();
  std::vector<int> log;
  struct Item {
    std::vector<int>* log;
    int value;
  } items[] = {{&log, 1}, {&log, 2}, {&log, 3}};
  auto push = [](void* arg) {
    auto* item = static_cast<Item*>(arg);
    item->log->push_back(item->value);
  };
  ASSERT_EQ(invoker->UIInvokeAsyncLater(push, &items[0], 0), 0);
  ASSERT_EQ(invoker->UIInvokeAsync(push, &items[1]), 0);
  ASSERT_EQ(invoker->UIInvokeAsyncLater(push, &items[2], 10000), 0);
  EXPECT_TRUE(log.empty()) << "never inline";
  EXPECT_EQ(MainQueueRunDue(), 2);
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
  // One millisecond short of the 10000 asked for, so nothing is due; the next step of 1 ms reaches
  // it.
  MainQueueAdvanceClock(9999ull * 1000000ull);
  EXPECT_EQ(MainQueueRunDue(), 0);
  MainQueueAdvanceClock(1000000ull);
  EXPECT_EQ(MainQueueRunDue(), 1);
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));

  // The longest delay, in nanoseconds, without overflow.
  int ran = 0;
  // The clock is past 0 by now, so the expected time builds on the current one. 4294967295 ms is
  // about 4.29e15 ns, which fits 64 bits but would wrap in a 32-bit product.
  const uint64_t now = MainQueueNow();
  ASSERT_EQ(invoker->UIInvokeAsyncLater(&Count, &ran, 4294967295u), 0);
  uint64_t due = 0;
  ASSERT_EQ(MainQueueNextDueTime(&due), 1);
  EXPECT_EQ(due, now + 4294967295ull * 1000000ull);
  MainQueueAdvanceClock(4294967295ull * 1000000ull);
  EXPECT_EQ(MainQueueRunDue(), 1);
  EXPECT_EQ(ran, 1);
}

TEST(UIInvoker, JobsOfAReleasedInvokerAreDroppedOthersRun) {
  InvokerPtr gone = NewInvoker(), kept = NewInvoker();
  int goneRan = 0, keptRan = 0;
  gone->UIInvokeAsync(&Count, &goneRan);
  gone->UIInvokeAsyncLater(&Count, &goneRan, 1);
  kept->UIInvokeAsync(&Count, &keptRan);
  // Drops the last strong reference; the two queued records hold weak ones.
  gone.reset();
  MainQueueAdvanceClock(1000000ull);
  // Three entries are drained though one function runs: dispatch still takes and frees the record
  // of a dead invoker, and skips the call.
  EXPECT_EQ(MainQueueRunDue(), 3);
  EXPECT_EQ(goneRan, 0);
  EXPECT_EQ(keptRan, 1);
  EXPECT_EQ(MainQueuePending(), 0u);
}

TEST(UIInvoker, EightPostingThreadsKeepTheirOrder) {
  InvokerPtr invoker = NewInvoker();
  constexpr int kThreads = 8, kEach = 500;
  std::vector<std::pair<int, int>> log;
  struct Tag {
    std::vector<std::pair<int, int>>* log;
    int thread, index;
  };
  // Filled completely before a thread starts: the jobs keep pointers into these vectors, and
  // growth would move the elements.
  std::vector<std::vector<Tag>> tags(kThreads);
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kEach; ++i) tags[t].push_back({&log, t, i});
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (auto& tag : tags[t])
        invoker->UIInvokeAsync(
            [](void* a) {
              auto* x = static_cast<Tag*>(a);
              x->log->push_back({x->thread, x->index});
            },
            &tag);
    });
  Pump pump;
  pump.RunUntil([&] { return log.size() == size_t(kThreads) * kEach; });
  for (auto& th : threads) th.join();
  std::vector<int> next(kThreads, 0);
  // The order is checked within a thread, not between threads. A log of (0,0), (3,0), (0,1)
  // passes, while (0,1) ahead of (0,0) fails because next[0] is still 0.
  for (const auto& [t, i] : log) {
    ASSERT_EQ(i, next[t]);
    ++next[t];
  }
}

TEST(UIInvokeWrapper, RunsCallablesAndFreesTheRecordsOfDroppedJobs) {
  auto token = std::make_shared<int>(0);
  {
    UI::Invoker invoker(nullptr);
    ASSERT_TRUE(invoker.IsValid());
    EXPECT_FALSE(invoker.NeedInvoke());
    EXPECT_EQ(invoker.UIInvokeSync([token] { return ++*token + 40; }), 41) << "inline on the main thread";
    EXPECT_EQ(invoker.UIInvokeSync({}), 0);
    invoker.UIInvokeAsync({});
    EXPECT_EQ(MainQueuePending(), 0u);

    std::atomic<int32_t> fromWorker{-1};
    bool ranOnMain = false;
    std::thread worker([&] {
      EXPECT_TRUE(invoker.NeedInvoke());
      fromWorker = invoker.UIInvokeSync([token, &ranOnMain] {
        ranOnMain = true;
        return *token + 100;
      });
    });
    Pump pump;
    pump.RunUntil([&] { return ranOnMain; });
    worker.join();
    EXPECT_EQ(fromWorker.load(), 101);

    invoker.UIInvokeAsync([token] { ++*token; });
    EXPECT_EQ(MainQueueRunDue(), 1);
    EXPECT_EQ(*token, 2);
    // Queued, then the wrapper and with it the invoker go away.
    invoker.UIInvokeAsync([token] { ++*token; });
    invoker.UIInvokeAsyncLater([token] { ++*token; }, 50);
    // token itself and the two queued callables; the copies held by the jobs that ran are gone.
    EXPECT_EQ(token.use_count(), 3);
  }
  // The callables go with the wrapper, before the queue is drained. Its two entries stay behind
  // and are counted by the drain below, but run nothing, so token keeps its 2.
  EXPECT_EQ(token.use_count(), 1) << "the dropped jobs' callables were destroyed";
  MainQueueAdvanceClock(50 * 1000000ull);
  EXPECT_EQ(MainQueueRunDue(), 2);
  EXPECT_EQ(*token, 2);

  // A record without the marker is left alone.
  uint32_t foreign[8] = {0x12345678u, 32};
  // Opaque to the optimiser, as a record coming from the queue is.
  void* volatile arg = foreign;
  // The record lies on the stack, so a callback must not free it. Without the marker the answer is
  // 0 and nothing is written.
  EXPECT_EQ(UI::Invoker::_UIInvokeCallbackSync(arg), 0);
  UI::Invoker::_UIInvokeCallbackAsync(arg);
  EXPECT_EQ(UI::Invoker::_UIInvokeCallbackSync(nullptr), 0);
  EXPECT_EQ(foreign[0], 0x12345678u);
}

}  // namespace

namespace {

// A box needs the interface texts for its buttons: in a copy of the stage
// without ui-locale.so, this program asks for one and is refused before
// any window is made.
constexpr const char* kChildMark = "ORLO_NO_LOCALIZER_CHILD";

// The program runs itself: the outer run builds the reduced stage and starts a child with the mark
// in its environment, and the child takes the first branch. The result comes back as the exit
// status and the captured output.
TEST(GatewayWithoutLocalizer, AMessageBoxIsRefusedWithNotInitialized) {
  if (std::getenv(kChildMark)) {
    auto gateway = Gateway();
    ASSERT_TRUE(gateway);
    UIChoice choice = kUIChoiceYes;
    try {
      gateway->ShowMessageBox(L"Text", L"Caption", kUIAlertWarning, kUIButtonsOKCancel, &choice);
      ADD_FAILURE() << "no exception";
    } catch (const ServiceObjectException& e) {
      EXPECT_EQ(e.GetCode(), 2);
      EXPECT_EQ(e.GetMessage(), L"Not initialized");
      EXPECT_EQ(e.GetFunction(), "_SetupButtons");
    }
    EXPECT_EQ(choice, kUIChoiceYes) << "no answer was written";
    return;
  }
  namespace fs = std::filesystem;
  const std::string stage = ORLO_STAGE_DIR;
  const std::string root = fs::temp_directory_path().string() + "/ui-bridge-no-localizer-" + std::to_string(getpid());
  fs::remove_all(root);
  fs::create_directories(root + "/tests");
  fs::create_directories(root + "/Frameworks");
  // A real copy, not a link: a path worked out from the program's resolved location then leads to
  // this tree and not back to the full stage.
  fs::copy_file(stage + "/tests/ui-bridge-tests", root + "/tests/ui-bridge-tests");
  for (const auto& entry : fs::directory_iterator(stage + "/Frameworks"))
    if (entry.path().filename() != "ui-locale.so")
      fs::create_symlink(entry.path(), root + "/Frameworks/" + entry.path().filename().string());
  fs::create_directory_symlink(stage + "/Resources", root + "/Resources");
  const std::string command = "env " + std::string(kChildMark) + "=1 QT_QPA_PLATFORM=offscreen " + root +
                              "/tests/ui-bridge-tests --gtest_filter=GatewayWithoutLocalizer.* >" + root +
                              "/out.txt 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(root + "/out.txt");
  const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(status, 0) << out;
  // The status alone is not enough: googletest by default also exits with 0 when the filter
  // matches no test.
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  // Removes the links themselves, not what they point to, so the stage stays whole.
  fs::remove_all(root);
}

}  // namespace
