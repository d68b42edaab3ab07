// The base of a task class T: its outcome (error code and text), its cancel
// flag and its result holder. T supplies `int32_t ExecuteTask(TaskController*)`,
// whose value becomes the error code; it may hide GetTaskName and
// GetTaskUserData, which the base does not offer.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "service-common/so_result.h"
#include "service-common/task.h"
#include "task/TaskController.h"

template <class T>
class BLTaskBasic : public SOImpl::CppTaskBase<T, SODetails::ServiceObjectTraits> {
 public:
  int32_t GetTaskName(unsigned int*) { return SOResult::kNotPresent; }
  int32_t GetTaskUserData(unsigned long*) { return SOResult::kNotPresent; }

  int32_t Execute(TaskController* controller) {
    if (!controller) return SOResult::kInvalidArgument;
    if (cancelled_) {
      errorCode_ = TaskCodes::kCancelled;
      return static_cast<int32_t>(TaskCodes::kCancelled);
    }
    try {
      errorCode_ = static_cast<uint32_t>(static_cast<T*>(this)->ExecuteTask(controller));
    } catch (const ServiceObjectException& e) {
      {
        std::lock_guard lock(stateLock_);
        errorText_ = e.GetMessage();
      }
      errorCode_ = static_cast<uint32_t>(e.GetCode());
      throw;
    }
    return SOResult::kOk;
  }

  int32_t Cancel() {
    cancelled_ = true;
    return SOResult::kOk;
  }
  int32_t IsCancel(bool* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = cancelled_;
    return SOResult::kOk;
  }
  int32_t IsCanceled(bool* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = errorCode_ == TaskCodes::kCancelled;
    return SOResult::kOk;
  }
  int32_t SetResultHolder(ResultHolder* holder) {
    if (!holder) return SOResult::kInvalidArgument;
    std::lock_guard lock(stateLock_);
    holder_ = SODetails::BasicServiceObjectPtr<ResultHolder>(holder);
    return SOResult::kOk;
  }
  int32_t GetResultHolder(ResultHolder** out) {
    if (!out) return SOResult::kInvalidArgument;
    Checked();
    *out = Holder().Detach();
    return SOResult::kOk;
  }
  int32_t GetResult(void* buffer) {
    if (!buffer) return SOResult::kInvalidArgument;
    const uint32_t code = Checked();
    const auto holder = Holder();
    if (!holder) return SOResult::kFailed;
    holder->GetResult(buffer);
    return static_cast<int32_t>(code);
  }
  // The error code when it is 0, 1 or 13; any other is raised with its text.
  int32_t HasError() { return static_cast<int32_t>(Checked()); }
  int32_t GetErrorCode(unsigned int* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = errorCode_;
    return SOResult::kOk;
  }

 private:
  uint32_t Checked() const {
    const uint32_t code = errorCode_;
    if (code == static_cast<uint32_t>(SOResult::kOk) || code == static_cast<uint32_t>(SOResult::kNotPresent) ||
        code == TaskCodes::kCancelled) {
      return code;
    }
    std::wstring text;
    {
      std::lock_guard lock(stateLock_);
      text = errorText_;
    }
    throw ServiceObjectException(static_cast<int32_t>(code), text, "BLTaskBasic", __FILE__, __LINE__);
  }
  SODetails::BasicServiceObjectPtr<ResultHolder> Holder() const {
    std::lock_guard lock(stateLock_);
    return holder_;
  }

  std::atomic<uint32_t> errorCode_{TaskCodes::kNotCompleted};
  std::atomic<bool> cancelled_{false};
  mutable std::mutex stateLock_;  // the error text and the result holder
  std::wstring errorText_;
  SODetails::BasicServiceObjectPtr<ResultHolder> holder_;
};
