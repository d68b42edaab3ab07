// The global queue and the performing family of objects.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "pk/Foundation.h"
#include "pk/RunLoop.h"

namespace pk {

namespace {

// hardware_concurrency() may return 0 when the number is not known, and a pool without workers
// would never run a job.
constexpr unsigned kMinGlobalThreads = 2;

// A fixed number of detached threads takes jobs from one queue in the order they came. The threads
// start with the first job, so a process that never uses the queue has none of them.
class Pool {
 public:
  explicit Pool(unsigned threads) : count_(threads) {}

  void Async(std::function<void()> fn) {
    {
      std::lock_guard lock(mutex_);
      if (!started_) {
        // Started with the mutex held: the new workers block on it until the first job is in the
        // queue.
        started_ = true;
        // The workers live as long as the process: the pool is never destroyed.
        for (unsigned i = 0; i < count_; ++i) std::thread([this] { Work(); }).detach();
      }
      jobs_.push_back(std::move(fn));
    }
    cv_.notify_one();
  }

  unsigned Count() const { return count_; }

 private:
  void Work() {
    for (;;) {
      // Declared inside the loop, so a finished job's captures are released before the worker
      // waits again.
      std::function<void()> fn;
      {
        std::unique_lock lock(mutex_);
        // The predicate covers both spurious wake-ups and jobs queued while this worker was busy,
        // whose notification it missed.
        cv_.wait(lock, [&] { return !jobs_.empty(); });
        fn = std::move(jobs_.front());
        jobs_.pop_front();
      }
      try {
        // Runs without the lock, so a job may queue further jobs. An exception leaving a thread's
        // function would end the process, hence the two handlers.
        fn();
      } catch (const std::exception& e) {
        Log(std::string("A job on the global queue failed: ") + e.what());
      } catch (...) {
        Log("A job on the global queue failed");
      }
    }
  }

  const unsigned count_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool started_ = false;
};

Pool& ThePool() {
  // For example, 0 reported cores give 2 threads and 8 give 8. The pool is left allocated because
  // the detached workers go on using its mutex and queue.
  static Pool* pool = new Pool(std::max(kMinGlobalThreads, std::thread::hardware_concurrency()));
  return *pool;
}

// Sends selector to target with argument when the method takes one; the
// method's return value.
std::any Send(ui::Object* target, const ui::Selector& selector, ui::Object* argument) {
  ui::Ref<ui::Invocation> inv = ui::Invocation::WithTarget(target, selector);
  if (!inv) throw std::logic_error("the target does not respond to " + selector.Name());
  if (inv->Signature().NumberOfArguments() > 2) inv->SetArgument(std::any(argument), 2);
  inv->Invoke();
  return inv->ReturnValue();
}

}  // namespace

GlobalQueue::GlobalQueue() = default;

GlobalQueue& GlobalQueue::Default() {
  static GlobalQueue* queue = new GlobalQueue();
  return *queue;
}

void GlobalQueue::Async(std::function<void()> fn) { ThePool().Async(std::move(fn)); }

unsigned GlobalQueue::ThreadCount() const { return ThePool().Count(); }

// Called on the main thread with waiting, it sends directly, since nothing needs queueing. Without
// waiting it always queues, even from the main thread, and returns an empty value. From another
// thread with waiting it blocks until the job is over.
std::any PerformSelectorOnMainThread(ui::Object* target, const ui::Selector& selector, ui::Object* argument,
                                     bool waitUntilDone) {
  if (waitUntilDone && IsMainThread()) return Send(target, selector, argument);
  // The references keep both objects alive until the queued job has run or been dropped.
  ui::Ref<ui::Object> heldTarget(target);
  ui::Ref<ui::Object> heldArgument(argument);
  if (!waitUntilDone) {
    PostToMainThread([heldTarget, heldArgument, selector] { Send(heldTarget.get(), selector, heldArgument.get()); });
    return {};
  }
  std::any result;
  std::exception_ptr failure;
  // Capturing the locals by reference works because this call returns only after the job has
  // finished or been refused. If the loop has ended, nothing is sent and the result stays empty.
  RunOnMainThread([&] {
    try {
      result = Send(heldTarget.get(), selector, heldArgument.get());
    } catch (...) {
      // Kept here because the main queue's own handler would only log it and the caller would see
      // an empty result.
      failure = std::current_exception();
    }
  });
  // The caller learns of its own failure.
  if (failure) std::rethrow_exception(failure);
  return result;
}

// The timer is in the default mode only, so the selector waits while the loop runs in other modes.
// A delay of zero or less becomes 0.1 ms. Invalidating the returned timer cancels the call and
// lets go of the held objects.
ui::Ref<Timer> PerformSelectorAfterDelay(ui::Object* target, const ui::Selector& selector, ui::Object* argument,
                                         double delay) {
  ui::Ref<ui::Object> heldTarget(target);
  ui::Ref<ui::Object> heldArgument(argument);
  return Timer::Schedule(
      delay, false, [heldTarget, heldArgument, selector](Timer&) { Send(heldTarget.get(), selector, heldArgument.get()); },
      kDefaultMode);
}

void PerformSelectorInBackground(ui::Object* target, const ui::Selector& selector, ui::Object* argument) {
  ui::Ref<ui::Object> heldTarget(target);
  ui::Ref<ui::Object> heldArgument(argument);
  // Each call gets a thread of its own, so a long selector does not take a worker from the global
  // queue.
  std::thread([heldTarget, heldArgument, selector] {
    try {
      Send(heldTarget.get(), selector, heldArgument.get());
    } catch (const std::exception& e) {
      Log(std::string("A selector performed in the background failed: ") + e.what());
    }
  }).detach();
}

}  // namespace pk
