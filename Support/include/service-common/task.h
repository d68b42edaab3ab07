// The task contract's records: `Task`, `ResultHolder`, and the task made
// from a function, `TaskImpl`.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "service-common/so_declare.h"
#include "support-proxy/atoms.h"

// Declared with the task controllers; tasks only pass it to their bodies.
struct TaskController;

SO_INTERFACE_BEGIN(ResultHolder)
  SO_METHOD(0, GetResult, (void*))
SO_INTERFACE_END(ResultHolder)

SO_INTERFACE_BEGIN(Task)
  SO_METHOD(0, GetTaskName, (unsigned int*))
  SO_METHOD(1, GetTaskUserData, (unsigned long*))
  SO_METHOD(2, Execute, (TaskController*))
  SO_METHOD(3, Cancel, ())
  SO_METHOD(4, IsCancel, (bool*))
  SO_METHOD(5, IsCanceled, (bool*))
  SO_METHOD(6, SetResultHolder, (ResultHolder*))
  SO_METHOD(7, GetResultHolder, (ResultHolder**))
  SO_METHOD(8, GetResult, (void*))
  SO_METHOD(9, HasError, ())
  SO_METHOD(10, GetErrorCode, (unsigned int*))
SO_INTERFACE_END(Task)

namespace TaskCodes {
inline constexpr uint32_t kCancelled = 13;
inline constexpr uint32_t kNotCompleted = 19;
}  // namespace TaskCodes

// A task whose work is a function of the run's controller.
class TaskImpl : public SOImpl::CppTaskBase<TaskImpl, SODetails::ServiceObjectTraits> {
 public:
  using Body = std::function<int(TaskController*)>;
  static constexpr uint32_t kNoName = SL::kNoAtom;
  static constexpr unsigned long kNoUserData = ~0UL;

  explicit TaskImpl(Body body, uint32_t name = kNoName, unsigned long userData = kNoUserData);

  int32_t GetTaskName(unsigned int* name);
  int32_t GetTaskUserData(unsigned long* userData);
  int32_t Execute(TaskController* controller);
  int32_t Cancel();
  int32_t IsCancel(bool* requested);
  int32_t IsCanceled(bool* cancelled);
  int32_t SetResultHolder(ResultHolder* holder);
  int32_t GetResultHolder(ResultHolder** holder);
  int32_t GetResult(void* result);
  int32_t HasError();
  int32_t GetErrorCode(unsigned int* code);

 private:
  bool Succeeded() const;
  SODetails::BasicServiceObjectPtr<ResultHolder> Holder() const;
  [[noreturn]] void ThrowFailure(const char* function) const;

  uint32_t name_;
  unsigned long userData_;
  Body body_;
  std::atomic<bool> cancelRequested_{false};
  // One task may be handed to two runs that overlap: the outcome is kept
  // consistent whichever thread writes or reads it.
  std::atomic<uint32_t> errorCode_{TaskCodes::kNotCompleted};
  mutable std::mutex stateLock_;  // the error text and the result holder
  std::wstring errorMessage_;
  SODetails::BasicServiceObjectPtr<ResultHolder> resultHolder_;
};
