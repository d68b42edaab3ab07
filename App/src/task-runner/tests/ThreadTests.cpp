// Many threads running, cancelling and observing tasks on the shared pool
// while subscriptions come and go.
#include <gtest/gtest.h>

#include "TaskTestSupport.h"

using namespace tasktest;

namespace {

// Alive while the object that holds it is.
struct LiveToken {
  explicit LiveToken(std::atomic<int>& count) : count_(count) { ++count_; }
  ~LiveToken() { --count_; }
  LiveToken(const LiveToken&) = delete;
  LiveToken& operator=(const LiveToken&) = delete;
  std::atomic<int>& count_;
};

// A subscription whose own callback may end it, while another thread may too.
class SelfDropping {
 public:
  void Keep(std::shared_ptr<SOEvent::SubscriptionBase> s) {
    std::lock_guard lock(m_);
    sub_ = std::move(s);
  }
  void Drop() {
    std::shared_ptr<SOEvent::SubscriptionBase> gone;
    std::lock_guard lock(m_);
    gone.swap(sub_);
  }

 private:
  std::mutex m_;
  std::shared_ptr<SOEvent::SubscriptionBase> sub_;
};

TEST(TaskThreads, EightThreadsOfAsynchronousRunsEndCleanly) {
  constexpr int kThreads = 8;
  constexpr int kRuns = 1000;
  auto executer = SharedExecuter();
  auto notices = ExecuteNotices(executer.get());
  std::atomic<int> liveTasks{0};
  std::atomic<int> liveHandlers{0};
  std::atomic<int> begins{0}, ends{0}, fails{0}, handled{0}, bodies{0};
  std::atomic<bool> stop{false};

  SOEvent::Subscriptions counting;
  counting += notices->SubscribeEvent_OnTaskBegin([&](Task*, Future*, bool) { ++begins; });
  counting += notices->SubscribeEvent_OnTaskEnd([&](Task*, bool) { ++ends; });
  counting += notices->SubscribeEvent_OnTaskFail([&](Task*, bool, int, const wchar_t*) { ++fails; });

  // Subscriptions made and dropped while the notices fire, some dropping
  // themselves from inside their own call.
  std::thread churn([&] {
    while (!stop.load()) {
      SOEvent::Subscriptions subs;
      subs += notices->SubscribeEvent_OnTaskEnd([](Task*, bool) {});
      auto self = std::make_shared<SelfDropping>();
      self->Keep(notices->SubscribeEvent_OnTaskBegin([self](Task*, Future*, bool) { self->Drop(); }));
      subs += notices->SubscribeEvent_OnTaskFail([](Task*, bool, int, const wchar_t*) {
        throw ServiceObjectException(4, L"subscriber", "OnTaskFail");
      });
      std::this_thread::yield();
      // A self-dropping subscription that was never called is dropped here.
      std::weak_ptr<SelfDropping> weak = self;
      self.reset();
      if (auto left = weak.lock()) left->Drop();
    }
  });

  std::atomic<int> waitedOk{0}, waitedCancelled{0}, waitedFailed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<Ptr<Future>> futures;
      for (int i = 0; i < kRuns; ++i) {
        auto token = std::make_shared<LiveToken>(liveTasks);
        const int kind = (t + i) % 4;
        auto task = MakeTask([token, kind, &bodies](TaskController* c) {
          ++bodies;
          bool cancel = false;
          c->IsCancel(&cancel);
          if (cancel) return static_cast<int>(TaskCodes::kCancelled);
          if (kind == 3) return 5;
          c->SetResult(MakeHolder(kind).get());
          return 0;
        });
        token.reset();
        auto handlerToken = std::make_shared<LiveToken>(liveHandlers);
        auto handler = MakeHandler([handlerToken, &handled](Task*) { ++handled; });
        handlerToken.reset();
        Future* raw = nullptr;
        executer->ExecuteTaskAsyncWithCompletionHandler(task.get(), handler.get(), &raw);
        auto future = Ptr<Future>::Attach(raw);
        if (kind == 1) future->Cancel();
        futures.push_back(std::move(future));
      }
      for (auto& future : futures) {
        try {
          int value = -1;
          future->GetResult(&value);
          ++waitedOk;
        } catch (const ServiceObjectException& e) {
          if (e.GetCode() == 13)
            ++waitedCancelled;
          else if (e.GetCode() == 5)
            ++waitedFailed;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  stop = true;
  churn.join();

  constexpr int kTotal = kThreads * kRuns;
  EXPECT_EQ(waitedOk + waitedCancelled + waitedFailed, kTotal);
  EXPECT_EQ(waitedFailed.load(), kTotal / 4);
  EXPECT_EQ(handled.load(), kTotal);
  // A run cancelled after it began may still finish normally.
  EXPECT_GE(waitedCancelled.load(), 1);
  EXPECT_EQ(begins.load(), kTotal);
  EXPECT_EQ(ends.load() + fails.load(), kTotal);
  // The jobs drop their references just after the promise is done.
  while (liveTasks.load() != 0 || liveHandlers.load() != 0) std::this_thread::yield();
  EXPECT_LE(bodies.load(), kTotal);
}

}  // namespace
