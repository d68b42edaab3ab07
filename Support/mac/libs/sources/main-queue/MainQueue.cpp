// The main queue: one ordered set of jobs keyed by (due time, posting order),
// guarded by one mutex; jobs run with the mutex released.
#include "main-queue/MainQueue.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <utility>

namespace {

struct Key {
  uint64_t due;
  uint64_t order;
  bool operator<(const Key& o) const { return due != o.due ? due < o.due : order < o.order; }
};

struct Job {
  MainQueueFunction fn;
  void* context;
};

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  return b > max - a ? max : a + b;
}

uint64_t SteadyNow() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

class Queue {
 public:
  int Post(uint64_t delay, MainQueueFunction fn, void* context) {
    if (!fn) return kMainQueueNullFunction;
    MainQueueWakeUp hook;
    void* hookContext;
    {
      std::lock_guard lock(mutex_);
      // The clock is read under the lock, so immediate jobs keep their order.
      jobs_.emplace(Key{SaturatingAdd(NowLocked(), delay), nextOrder_++}, Job{fn, context});
      hook = hook_;
      hookContext = hookContext_;
    }
    if (hook) hook(hookContext);
    return kMainQueueOk;
  }

  long RunDue() {
    if (!IsMainThread()) return -1;
    uint64_t now;
    uint64_t before;
    {
      std::lock_guard lock(mutex_);
      now = NowLocked();
      before = nextOrder_;
    }
    long ran = 0;
    for (;;) {
      Job job;
      {
        std::lock_guard lock(mutex_);
        auto it = jobs_.begin();
        // Jobs queued while this pass runs wait for the next pass, so a job
        // that posts itself again cannot keep the drainer here.
        while (it != jobs_.end() && it->first.due <= now && it->first.order >= before) ++it;
        if (it == jobs_.end() || it->first.due > now) break;
        job = it->second;
        jobs_.erase(it);
      }
      try {
        job.fn(job.context);
      } catch (...) {
        // A job's failure is its own; the queue goes on with the next one.
      }
      ++ran;
    }
    return ran;
  }

  int NextDue(uint64_t* due) {
    std::lock_guard lock(mutex_);
    if (jobs_.empty()) return 0;
    if (due) *due = jobs_.begin()->first.due;
    return 1;
  }

  size_t Pending() {
    std::lock_guard lock(mutex_);
    return jobs_.size();
  }

  void SetWakeUp(MainQueueWakeUp hook, void* context) {
    std::lock_guard lock(mutex_);
    hook_ = hook;
    hookContext_ = context;
  }

  uint64_t Now() {
    std::lock_guard lock(mutex_);
    return NowLocked();
  }

  void UseVirtual(uint64_t now) {
    std::lock_guard lock(mutex_);
    virtual_ = true;
    virtualNow_ = now;
  }

  void Advance(uint64_t ns) {
    MainQueueWakeUp hook;
    void* hookContext;
    {
      std::lock_guard lock(mutex_);
      if (!virtual_) return;
      virtualNow_ = SaturatingAdd(virtualNow_, ns);
      hook = hook_;
      hookContext = hookContext_;
    }
    if (hook) hook(hookContext);
  }

  static bool IsMainThread() { return static_cast<pid_t>(syscall(SYS_gettid)) == getpid(); }

 private:
  uint64_t NowLocked() const { return virtual_ ? virtualNow_ : SteadyNow(); }

  std::mutex mutex_;
  std::map<Key, Job> jobs_;
  uint64_t nextOrder_ = 0;
  bool virtual_ = false;
  uint64_t virtualNow_ = 0;
  MainQueueWakeUp hook_ = nullptr;
  void* hookContext_ = nullptr;
};

Queue& TheQueue() {
  // Never destroyed: threads may still post while the process exits.
  static Queue* queue = new Queue();
  return *queue;
}

// A job that another thread waits for; it lives in the waiter's frame.
struct Waited {
  MainQueueFunction fn;
  void* context;
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;

  static void Run(void* self) {
    auto* w = static_cast<Waited*>(self);
    struct Signal {
      Waited* w;
      ~Signal() {
        std::lock_guard lock(w->mutex);
        w->done = true;
        w->cv.notify_all();
      }
    } signal{w};
    w->fn(w->context);
  }
};

}  // namespace

extern "C" {

int MainQueuePost(MainQueueFunction fn, void* context) { return TheQueue().Post(0, fn, context); }

int MainQueuePostAndWait(MainQueueFunction fn, void* context) {
  if (!fn) return kMainQueueNullFunction;
  if (Queue::IsMainThread()) {
    fn(context);
    return kMainQueueOk;
  }
  Waited waited{fn, context, {}, {}, false};
  const int r = TheQueue().Post(0, &Waited::Run, &waited);
  if (r != kMainQueueOk) return r;
  std::unique_lock lock(waited.mutex);
  waited.cv.wait(lock, [&] { return waited.done; });
  return kMainQueueOk;
}

int MainQueuePostAfter(uint64_t delayNs, MainQueueFunction fn, void* context) {
  return TheQueue().Post(delayNs, fn, context);
}

int MainQueueIsCurrent(void) { return Queue::IsMainThread() ? 1 : 0; }
long MainQueueRunDue(void) { return TheQueue().RunDue(); }
int MainQueueNextDueTime(uint64_t* dueNs) { return TheQueue().NextDue(dueNs); }
size_t MainQueuePending(void) { return TheQueue().Pending(); }
void MainQueueSetWakeUp(MainQueueWakeUp hook, void* context) { TheQueue().SetWakeUp(hook, context); }
uint64_t MainQueueNow(void) { return TheQueue().Now(); }
void MainQueueUseVirtualClock(uint64_t nowNs) { TheQueue().UseVirtual(nowNs); }
void MainQueueAdvanceClock(uint64_t ns) { TheQueue().Advance(ns); }
}
