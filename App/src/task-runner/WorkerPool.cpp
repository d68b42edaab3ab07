/*
 * Runs queued jobs on a fixed set of threads. Schedule appends a job and wakes one worker; Work
 * takes the oldest, runs it without the lock and counts itself as busy meanwhile. One mutex guards
 * the queue, the busy count and the ending flag, so an empty queue with a zero count means idle.
 * Stop waits for that state, sets the flag, wakes the workers and joins them.
 */
#include "WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace task_runner {

namespace {
std::atomic<JobReturnedHook> g_jobReturned{nullptr};
}  // namespace

void SetJobReturnedHook(JobReturnedHook hook) { g_jobReturned.store(hook); }

WorkerPool::WorkerPool(std::size_t workers) {
  threads_.reserve(workers);
  ids_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) {
    threads_.emplace_back([this] { Work(); });
    // Copied because join clears a thread object's own id, while IsWorkerThread and Size must
    // still answer afterwards.
    ids_.push_back(threads_.back().get_id());
  }
}

WorkerPool::~WorkerPool() { Stop(); }

bool WorkerPool::Schedule(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (ending_) return false;
    queue_.push_back(std::move(job));
  }
  work_.notify_one();
  return true;
}

bool WorkerPool::WaitIdle(Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return idle_.wait_until(lock, deadline, [this] { return IdleLocked(); });
}

void WorkerPool::Stop() {
  // A second caller waits here until the first has joined the workers, then finds joined_ set.
  std::lock_guard stopping(stopMutex_);
  if (joined_) return;
  {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return IdleLocked(); });
    // Set under the same lock that saw the pool idle, so no job can slip in between.
    ending_ = true;
  }
  work_.notify_all();
  for (auto& t : threads_) t.join();
  joined_ = true;
}

bool WorkerPool::IsWorkerThread() const {
  return std::find(ids_.begin(), ids_.end(), std::this_thread::get_id()) != ids_.end();
}

void WorkerPool::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return ending_ || !queue_.empty(); });
    if (queue_.empty()) return;  // ending, and nothing is left to run
    Job job = std::move(queue_.front());
    queue_.pop_front();
    // Counted before the lock is let go; otherwise an empty queue would look idle while this job
    // is still to run.
    ++busy_;
    lock.unlock();
    try {
      job();
    } catch (...) {
      // A job's failure ends that job only.
    }
    if (JobReturnedHook hook = g_jobReturned.load()) hook();
    // The job's references go before the pool counts it as finished.
    job = nullptr;
    lock.lock();
    --busy_;
    if (IdleLocked()) idle_.notify_all();
  }
}

}  // namespace task_runner
