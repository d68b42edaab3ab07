// One background thread of its own that runs jobs one at a time, in the
// order the policy takes them (LifoQueue: the newest waiting job first).
// Owners name the thread; jobs that throw are dropped and the queue goes
// on. Close() drops what is still waiting and waits for the running job,
// unless it is called from inside a job, when the worker is let go and
// ends once that job returns; the worker keeps the queue's shared state, so
// the queue may then be destroyed at once. Header-only: every module that owns a queue
// compiles its own copy.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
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

  explicit TaskQueueT(const std::string& name) : state_(std::make_shared<State>()) {
    // Started last, once every member exists; std::system_error passes on.
    // The worker holds the state too: one let go by a close from inside a
    // job never touches a queue that is gone.
    thread_ = std::thread([state = state_, name] { Worker(*state, name); });
  }
  ~TaskQueueT() { Close(); }
  TaskQueueT(const TaskQueueT&) = delete;
  TaskQueueT& operator=(const TaskQueueT&) = delete;

  void AddTask(Job job) {
    {
      std::lock_guard lock(state_->mutex);
      state_->pending.push(std::move(job));
    }
    state_->wake.notify_one();
  }

  void Close() {
    Policy dropped;
    {
      std::lock_guard lock(state_->mutex);
      state_->stop = true;
      std::swap(dropped, state_->pending);
    }
    // Destroyed outside the lock: a job's captures may take locks of their own.
    dropped.clear();
    state_->wake.notify_all();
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
  struct State {
    bool stop = false;
    Policy pending;
    std::mutex mutex;
    std::condition_variable wake;
  };

  static void Worker(State& state, const std::string& name) {
    pthread_setname_np(pthread_self(), name.substr(0, kMaxThreadName).c_str());
    for (;;) {
      Job job;
      {
        std::unique_lock lock(state.mutex);
        while (state.pending.empty()) {
          if (state.stop) return;
          state.wake.wait(lock);
        }
        if (state.stop) return;
        job = state.pending.pop();
      }
      try {
        job();
      } catch (...) {
        // A failing job ends only itself.
      }
    }
  }

  std::shared_ptr<State> state_;
  std::thread thread_;
  std::mutex threadMutex_;
};

}  // namespace task
