// The promise of one asynchronous run and the futures bound to it.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "service-common/so_declare.h"
#include "service-common/task.h"
#include "task/Future.h"

namespace task_runner {

// The end of one run as its waiters hear of it. It holds nothing of the run:
// a job keeps this alone once it has let go of the task, so that a waiter who
// is told may drop the last hold at once and the task, with whatever it holds,
// ends on the waiter's side rather than on a worker the process may not wait for.
class RunEnd {
 public:
  void Set();
  bool IsSet();

 private:
  friend class PromiseImpl;
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
};

// Always owned through std::shared_ptr: the futures share it.
class PromiseImpl : public std::enable_shared_from_this<PromiseImpl> {
 public:
  explicit PromiseImpl(Task* task);
  PromiseImpl(const PromiseImpl&) = delete;
  PromiseImpl& operator=(const PromiseImpl&) = delete;

  // Marks the run ended and wakes every waiter.
  void Done();
  // Blocks until Done, then reads the task's outcome: its code (0 or 1), or
  // its failure raised with the innermost code and message.
  int32_t Wait();
  // Asks the task to cancel; waiters go on waiting for the run's end.
  void Cancel();
  // After Wait: the holder's code, 0 when the task has no holder.
  int32_t GetResult(void* buffer);
  // A new future sharing this promise, with one reference for the caller.
  SODetails::BasicServiceObjectPtr<Future> GetFuture();

  bool IsDone();
  // What the job that runs the task tells the waiters through.
  std::shared_ptr<RunEnd> End() const { return end_; }

 private:
  int32_t WaitLocked(std::unique_lock<std::mutex>& lock);

  SODetails::BasicServiceObjectPtr<Task> task_;
  std::shared_ptr<RunEnd> end_;
};

class FutureImpl : public SOImpl::CppFutureBase<FutureImpl> {
 public:
  explicit FutureImpl(std::shared_ptr<PromiseImpl> promise);

  int32_t Wait();
  int32_t Cancel();
  int32_t GetResult(void* buffer);
  int32_t IsCanceled(unsigned int* cancelled);

 private:
  std::shared_ptr<PromiseImpl> promise_;
};

}  // namespace task_runner
