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
  if (cancelRequested_.load()) {
    errorCode_ = TaskCodes::kCancelled;
    return static_cast<int32_t>(errorCode_);
  }
  try {
    const int r = body_ ? body_(controller) : SOResult::kFailed;
    errorCode_ = static_cast<uint32_t>(r);
    return r;
  } catch (const ServiceObjectException& e) {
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
  resultHolder_ = holder;
  return SOResult::kOk;
}

int32_t TaskImpl::GetResultHolder(ResultHolder** holder) {
  if (!holder) return SOResult::kInvalidArgument;
  if (!Succeeded()) ThrowFailure("GetResultHolder");
  SODetails::BasicServiceObjectPtr<ResultHolder> copy = resultHolder_;
  *holder = copy.Detach();
  return SOResult::kOk;
}

int32_t TaskImpl::GetResult(void* result) {
  if (!result) return SOResult::kInvalidArgument;
  if (!Succeeded()) ThrowFailure("GetResult");
  if (!resultHolder_) return SOResult::kFailed;
  resultHolder_->GetResult(result);
  return SOResult::kOk;
}

int32_t TaskImpl::HasError() {
  if (!Succeeded()) ThrowFailure("HasError");
  return static_cast<int32_t>(errorCode_);
}

int32_t TaskImpl::GetErrorCode(unsigned int* code) {
  if (!code) return SOResult::kInvalidArgument;
  *code = errorCode_;
  return SOResult::kOk;
}

bool TaskImpl::Succeeded() const {
  return errorCode_ == SOResult::kOk || errorCode_ == SOResult::kNotPresent || errorCode_ == TaskCodes::kCancelled;
}

void TaskImpl::ThrowFailure(const char* function) const {
  throw ServiceObjectException(static_cast<int32_t>(errorCode_), errorMessage_, function);
}
