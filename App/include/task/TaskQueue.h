// One background thread of its own that runs jobs one at a time, in the
// order the policy takes them (LifoQueue: the newest waiting job first).
// Owners name the thread; jobs that throw are dropped and the queue goes
// on. Close() drops what is still waiting and waits for the running job,
// unless it is called from inside a job, when the worker is let go and
// ends once that job returns. Header-only: every module that owns a queue
// compiles its own copy.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace task {

// The pending jobs: pop gives the one added last.
class LifoQueue {
 public:
  using Job = std::function<void()>;
  void push(Job job) { jobs_.push_back(std::move(job)); }
  Job pop() {
    Job job = std::move(jobs_.back());
    jobs_.pop_back();
    return job;
  }
  bool empty() const { return jobs_.empty(); }
  void clear() { jobs_.clear(); }

 private:
  std::deque<Job> jobs_;
};

template <class Policy>
class TaskQueueT {
 public:
  using Job = std::function<void()>;

  // Thread names are cut to what the platform keeps (15 bytes).
  static constexpr std::size_t kMaxThreadName = 15;

  explicit TaskQueueT(const std::string& name) {
    // Started last, once every member exists; std::system_error passes on.
    thread_ = std::thread([this, name] { Worker(name); });
  }
  ~TaskQueueT() { Close(); }
  TaskQueueT(const TaskQueueT&) = delete;
  TaskQueueT& operator=(const TaskQueueT&) = delete;

  void AddTask(Job job) {
    {
      std::lock_guard lock(mutex_);
      pending_.push(std::move(job));
    }
    wake_.notify_one();
  }

  void Close() {
    Policy dropped;
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      std::swap(dropped, pending_);
    }
    // Destroyed outside the lock: a job's captures may take locks of their own.
    dropped.clear();
    wake_.notify_all();
    std::thread worker;
    {
      std::lock_guard lock(threadMutex_);
      worker = std::move(thread_);
    }
    if (!worker.joinable()) return;
    if (worker.get_id() == std::this_thread::get_id())
      worker.detach();
    else
      worker.join();
  }

 private:
  void Worker(const std::string& name) {
    pthread_setname_np(pthread_self(), name.substr(0, kMaxThreadName).c_str());
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        while (pending_.empty()) {
          if (stop_) return;
          wake_.wait(lock);
        }
        if (stop_) return;
        job = pending_.pop();
      }
      try {
        job();
      } catch (...) {
        // A failing job ends only itself.
      }
    }
  }

  bool stop_ = false;
  std::thread thread_;
  Policy pending_;
  std::mutex mutex_;
  std::mutex threadMutex_;
  std::condition_variable wake_;
};

}  // namespace task
