// The promise of one asynchronous run and the futures bound to it.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "service-common/so_declare.h"
#include "service-common/task.h"
#include "task/Future.h"

namespace task_runner {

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

 private:
  int32_t WaitLocked(std::unique_lock<std::mutex>& lock);

  SODetails::BasicServiceObjectPtr<Task> task_;
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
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
