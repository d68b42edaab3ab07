/*
 * Lets callers wait for an asynchronous run and fetch its outcome. Futures forward to a shared
 * PromiseImpl, which sleeps until the run's job sets the RunEnd and then reads error and result
 * from the task. The task must have its outcome before Set is called, as waiters read it straight
 * away.
 */
#include "PromiseImpl.h"

#include <utility>

namespace task_runner {

namespace {
constexpr const char* kPromiseFile = __FILE__;
}

void RunEnd::Set() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  finished_.notify_all();
}

bool RunEnd::IsSet() {
  std::lock_guard lock(mutex_);
  return done_;
}

PromiseImpl::PromiseImpl(Task* task) : task_(task), end_(std::make_shared<RunEnd>()) {}

void PromiseImpl::Done() { end_->Set(); }

bool PromiseImpl::IsDone() { return end_->IsSet(); }

int32_t PromiseImpl::WaitLocked(std::unique_lock<std::mutex>& lock) {
  // Needs end_->mutex_ locked by the caller. The flag is tested before sleeping and after each
  // wake, so a run that has already ended returns at once.
  end_->finished_.wait(lock, [this] { return end_->done_; });
  try {
    return task_->HasError();
  } catch (const ServiceObjectException& e) {
    // The waiter sees where the failure began, without the chain around it.
    throw ServiceObjectException(e.GetCode(), e.GetMessage(), "Wait", kPromiseFile, __LINE__);
  }
}

int32_t PromiseImpl::Wait() {
  std::unique_lock lock(end_->mutex_);
  return WaitLocked(lock);
}

void PromiseImpl::Cancel() { task_->Cancel(); }

int32_t PromiseImpl::GetResult(void* buffer) {
  std::unique_lock lock(end_->mutex_);
  WaitLocked(lock);
  ResultHolder* raw = nullptr;
  const int32_t rc = task_->GetResultHolder(&raw);
  // Attached before the code is checked, so a holder is released on the early return too.
  auto holder = SODetails::BasicServiceObjectPtr<ResultHolder>::Attach(raw);
  if (rc != SOResult::kOk) return rc;
  if (!holder) return SOResult::kOk;
  return holder->GetResult(buffer);
}

SODetails::BasicServiceObjectPtr<Future> PromiseImpl::GetFuture() {
  auto object = FutureImpl::CreateInstance(shared_from_this());
  return SODetails::BasicServiceObjectPtr<Future>::Attach(static_cast<Future*>(object.Detach()));
}

FutureImpl::FutureImpl(std::shared_ptr<PromiseImpl> promise) : promise_(std::move(promise)) {}

int32_t FutureImpl::Wait() { return promise_->Wait(); }

int32_t FutureImpl::Cancel() {
  promise_->Cancel();
  return SOResult::kOk;
}

int32_t FutureImpl::GetResult(void* buffer) {
  if (!buffer) return SOResult::kFailed;
  return promise_->GetResult(buffer);
}

int32_t FutureImpl::IsCanceled(unsigned int*) { return SOResult::kNotPresent; }

}  // namespace task_runner
