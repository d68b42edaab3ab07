// The objects of one run: the task controller (plain, or a proxy of a
// caller's controller), the progress and execute notification controllers,
// and the notification objects whose events they fire.
#pragma once

#include "service-common/so_declare.h"
#include "service-common/task.h"
#include "task/Future.h"
#include "task/TaskController.h"

namespace task_runner {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

// Hands `object` out as an I with the reference it came with.
template <class I>
Ptr<I> As(SODetails::BasicServiceObjectPtr<ServiceObject> object) {
  return Ptr<I>::Attach(static_cast<I*>(object.Detach()));
}

class ProgressNotificationImpl : public SOImpl::CppProgressNotificationBase<ProgressNotificationImpl> {
 public:
  // The progress controllers of this module call these directly.
  void SetProgressText(Task* task, const wchar_t* text);
  void SetProgressAction(Task* task, const wchar_t* text);
  void SetProgress(Task* task, float value);
  void SetProgressUiState(Task* task, unsigned int flags, bool set);

  // A notice object always comes from this module's own creation.
  static ProgressNotificationImpl* From(ProgressNotification* n) { return static_cast<ProgressNotificationImpl*>(n); }
};

class ExecuteNotificationImpl : public SOImpl::CppExecuteNotificationBase<ExecuteNotificationImpl> {
 public:
  void TaskBegin(Task* task, Future* future, bool async);
  void TaskEnd(Task* task, bool async);
  void TaskFail(Task* task, bool async, unsigned int code, const wchar_t* text);

  static ExecuteNotificationImpl* From(ExecuteNotification* n) { return static_cast<ExecuteNotificationImpl*>(n); }
};

class ProgressNotificationControllerImpl
    : public SOImpl::CppProgressNotificationControllerBase<ProgressNotificationControllerImpl> {
 public:
  ProgressNotificationControllerImpl(Task* task, ProgressNotification* notification);

  int32_t SetProgressText(const wchar_t* text);
  int32_t SetProgressAction(const wchar_t* text);
  int32_t SetProgress(float value);
  int32_t SetProgressState(unsigned int flags, bool set);

 private:
  Ptr<Task> task_;
  Ptr<ProgressNotification> notification_;
};

class TaskControllerImpl : public SOImpl::CppTaskControllerBase<TaskControllerImpl> {
 public:
  TaskControllerImpl(Task* task, bool async, ProgressNotificationController* progress);

  int32_t IsCancel(bool* cancel);
  int32_t IsAsync(bool* async);
  int32_t SetResult(ResultHolder* result);
  int32_t GetProgressController(ProgressNotificationController** controller);

 private:
  bool async_;
  Ptr<Task> task_;
  Ptr<ProgressNotificationController> progress_;
};

// The run sees the caller's controller; only the result lands on its own task.
class TaskControllerProxyImpl : public SOImpl::CppTaskControllerBase<TaskControllerProxyImpl> {
 public:
  TaskControllerProxyImpl(Task* task, TaskController* outer);

  int32_t IsCancel(bool* cancel);
  int32_t IsAsync(bool* async);
  int32_t SetResult(ResultHolder* result);
  int32_t GetProgressController(ProgressNotificationController** controller);

 private:
  Ptr<Task> task_;
  Ptr<TaskController> outer_;
};

class ExecuteNotificationControllerImpl
    : public SOImpl::CppExecuteNotificationControllerBase<ExecuteNotificationControllerImpl> {
 public:
  // A synchronous run: no future, no completion handler.
  ExecuteNotificationControllerImpl(Task* task, ExecuteNotification* notification);
  // An asynchronous run; `handler` may be null.
  ExecuteNotificationControllerImpl(Task* task, Future* future, CompletionHandler* handler,
                                    ExecuteNotification* notification);

  int32_t TaskBegin();
  int32_t TaskEnd();
  int32_t TaskFail(unsigned int code, const wchar_t* text);

 private:
  bool async_;
  Ptr<Future> future_;
  Ptr<Task> task_;
  Ptr<CompletionHandler> handler_;
  Ptr<ExecuteNotification> notification_;
};

}  // namespace task_runner
