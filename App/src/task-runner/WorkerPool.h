// The executer's pool: a fixed set of workers over one first-in-first-out
// queue. Jobs never run on the thread that schedules them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace task_runner {

// Tests hold a worker between a job's return and the pool's drop of the job,
// to see what the job still holds once it has told its waiters; null removes it.
using JobReturnedHook = void (*)();
void SetJobReturnedHook(JobReturnedHook hook);

class WorkerPool {
 public:
  using Job = std::function<void()>;
  using Clock = std::chrono::steady_clock;

  // Starts every worker at once.
  explicit WorkerPool(std::size_t workers);
  // Stops the pool (see Stop).
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Appends a job and returns at once; false once the pool has begun to end
  // its workers, and then the job is not kept.
  bool Schedule(Job job);
  // Blocks until no job is queued or running, or until the deadline; true
  // when the pool went idle.
  bool WaitIdle(Clock::time_point deadline);
  // Waits without a time limit until no job is queued or running, then ends
  // the workers and joins them. Jobs scheduled while it waits still run.
  // Safe to call more than once and from several threads, never from a job.
  void Stop();

  bool IsWorkerThread() const;
  std::size_t Size() const { return ids_.size(); }

 private:
  void Work();
  bool IdleLocked() const { return queue_.empty() && busy_ == 0; }

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable idle_;
  std::deque<Job> queue_;
  std::size_t busy_ = 0;
  bool ending_ = false;

  std::mutex stopMutex_;
  bool joined_ = false;
  std::vector<std::thread> threads_;
  // Fixed once the constructor returns.
  std::vector<std::thread::id> ids_;
};

}  // namespace task_runner
