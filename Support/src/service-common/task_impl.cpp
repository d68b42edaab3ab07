/*
 * Runs a task's body once per Execute call and keeps the outcome for whoever asks later. Execute
 * leaves a code, and a message if the body threw; the result getters first pass that code through
 * Succeeded and turn a failure into an exception. The code and the cancel flag are atomic, while
 * the message and the result holder are guarded by stateLock_.
 */
#include "service-common/task.h"

TaskImpl::TaskImpl(Body body, uint32_t name, unsigned long userData)
    : name_(name), userData_(userData), body_(std::move(body)) {}

int32_t TaskImpl::GetTaskName(unsigned int* name) {
  if (!name) return SOResult::kInvalidArgument;
  *name = name_;
  return SOResult::kOk;
}

int32_t TaskImpl::GetTaskUserData(unsigned long* userData) {
  if (!userData) return SOResult::kInvalidArgument;
  *userData = userData_;
  return SOResult::kOk;
}

int32_t TaskImpl::Execute(TaskController* controller) {
  if (!controller) return SOResult::kInvalidArgument;
  // The cancel request is looked at once, before the body starts; Execute does not interrupt a
  // body that is already running.
  if (cancelRequested_.load()) {
    errorCode_ = TaskCodes::kCancelled;
    return static_cast<int32_t>(TaskCodes::kCancelled);
  }
  try {
    // A task without a body counts as failed instead of calling an empty function.
    const int r = body_ ? body_(controller) : SOResult::kFailed;
    errorCode_ = static_cast<uint32_t>(r);
    return r;
  } catch (const ServiceObjectException& e) {
    // The code is set inside the lock so that a thread which sees it and goes on to ThrowFailure
    // waits there until the message is stored too.
    std::lock_guard lock(stateLock_);
    errorCode_ = static_cast<uint32_t>(e.GetCode());
    errorMessage_ = e.GetMessage();
    throw;
  }
}

int32_t TaskImpl::Cancel() {
  cancelRequested_.store(true);
  return SOResult::kOk;
}

int32_t TaskImpl::IsCancel(bool* requested) {
  if (!requested) return SOResult::kInvalidArgument;
  *requested = cancelRequested_.load();
  return SOResult::kOk;
}

int32_t TaskImpl::IsCanceled(bool* cancelled) {
  if (!cancelled) return SOResult::kInvalidArgument;
  *cancelled = errorCode_ == TaskCodes::kCancelled;
  return SOResult::kOk;
}

int32_t TaskImpl::SetResultHolder(ResultHolder* holder) {
  if (!holder) return SOResult::kInvalidArgument;
  SODetails::BasicServiceObjectPtr<ResultHolder> previous(holder);
  {
    // After the swap `previous` owns the old holder and outlives this block, so its release runs
    // with stateLock_ already free.
    std::lock_guard lock(stateLock_);
    std::swap(resultHolder_, previous);
  }
  return SOResult::kOk;
}

int32_t TaskImpl::GetResultHolder(ResultHolder** holder) {
  if (!holder) return SOResult::kInvalidArgument;
  if (!Succeeded()) ThrowFailure("GetResultHolder");
  // Detach hands the reference to the caller. With no holder set the caller gets null and kOk,
  // whereas GetResult answers kFailed.
  SODetails::BasicServiceObjectPtr<ResultHolder> copy = Holder();
  *holder = copy.Detach();
  // Collecting the result settles the task: a cancelled or unsupported run
  // reads as done from here on.
  errorCode_ = SOResult::kOk;
  return SOResult::kOk;
}

int32_t TaskImpl::GetResult(void* result) {
  if (!result) return SOResult::kInvalidArgument;
  if (!Succeeded()) ThrowFailure("GetResult");
  SODetails::BasicServiceObjectPtr<ResultHolder> held = Holder();
  if (!held) return SOResult::kFailed;
  held->GetResult(result);
  return SOResult::kOk;
}

// A failed run leaves by exception; the codes that Succeeded accepts come back as the return
// value.
int32_t TaskImpl::HasError() {
  if (!Succeeded()) ThrowFailure("HasError");
  return static_cast<int32_t>(errorCode_);
}

int32_t TaskImpl::GetErrorCode(unsigned int* code) {
  if (!code) return SOResult::kInvalidArgument;
  *code = errorCode_.load();
  return SOResult::kOk;
}

bool TaskImpl::Succeeded() const {
  const uint32_t code = errorCode_.load();
  return code == SOResult::kOk || code == SOResult::kNotPresent || code == TaskCodes::kCancelled;
}

SODetails::BasicServiceObjectPtr<ResultHolder> TaskImpl::Holder() const {
  std::lock_guard lock(stateLock_);
  return resultHolder_;
}

void TaskImpl::ThrowFailure(const char* function) const {
  // The message is copied under the lock and the lock dropped before the throw. A body that
  // returned a failing code instead of throwing has stored no message of its own.
  std::unique_lock lock(stateLock_);
  std::wstring message = errorMessage_;
  lock.unlock();
  throw ServiceObjectException(static_cast<int32_t>(errorCode_.load()), std::move(message), function);
}
