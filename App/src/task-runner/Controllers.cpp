/*
 * Turns the stages of a run into events for subscribers and links a task's body with the task that
 * runs it. A notification controller keeps the task and a notification object and passes its calls
 * to that object, which fires the events. The execute controller expects TaskBegin first and then
 * one TaskEnd or TaskFail, and it calls the completion handler after the subscribers. The task
 * controllers answer the body's questions and store its result on the task.
 */
#include "Controllers.h"

#include "logger/Logger.h"

namespace task_runner {

// A subscriber's ServiceObjectException ends the delivery of that notice
// only; anything else reaches the controller's caller.
#define TASK_RUNNER_FIRE(Interface, Event, ...)   \
  do {                                            \
    try {                                         \
      SO_FIRE_EVENT(Interface, Event, __VA_ARGS__); \
    } catch (const ServiceObjectException&) {    \
    }                                             \
  } while (0)

void ProgressNotificationImpl::SetProgressText(Task* task, const wchar_t* text) {
  TASK_RUNNER_FIRE(ProgressNotification, OnProgressTextChanged, task, text);
}
void ProgressNotificationImpl::SetProgressAction(Task* task, const wchar_t* text) {
  TASK_RUNNER_FIRE(ProgressNotification, OnProgressActionChanged, task, text);
}
void ProgressNotificationImpl::SetProgress(Task* task, float value) {
  TASK_RUNNER_FIRE(ProgressNotification, OnProgressChanged, task, value);
}
void ProgressNotificationImpl::SetProgressUiState(Task* task, unsigned int flags, bool set) {
  TASK_RUNNER_FIRE(ProgressNotification, OnProgressStateChanged, task, flags, set);
}

void ExecuteNotificationImpl::TaskBegin(Task* task, Future* future, bool async) {
  TASK_RUNNER_FIRE(ExecuteNotification, OnTaskBegin, task, future, async);
}
void ExecuteNotificationImpl::TaskEnd(Task* task, bool async) {
  TASK_RUNNER_FIRE(ExecuteNotification, OnTaskEnd, task, async);
}
// The code comes in unsigned and goes out as an int, so a value above 2147483647 reaches
// subscribers as a negative number.
void ExecuteNotificationImpl::TaskFail(Task* task, bool async, unsigned int code, const wchar_t* text) {
  TASK_RUNNER_FIRE(ExecuteNotification, OnTaskFail, task, async, static_cast<int>(code), text);
}

#undef TASK_RUNNER_FIRE

ProgressNotificationControllerImpl::ProgressNotificationControllerImpl(Task* task, ProgressNotification* notification)
    : task_(task), notification_(notification) {}

int32_t ProgressNotificationControllerImpl::SetProgressText(const wchar_t* text) {
  ProgressNotificationImpl::From(notification_.get())->SetProgressText(task_.get(), text);
  return SOResult::kOk;
}
int32_t ProgressNotificationControllerImpl::SetProgressAction(const wchar_t* text) {
  ProgressNotificationImpl::From(notification_.get())->SetProgressAction(task_.get(), text);
  return SOResult::kOk;
}
int32_t ProgressNotificationControllerImpl::SetProgress(float value) {
  ProgressNotificationImpl::From(notification_.get())->SetProgress(task_.get(), value);
  return SOResult::kOk;
}
int32_t ProgressNotificationControllerImpl::SetProgressState(unsigned int flags, bool set) {
  ProgressNotificationImpl::From(notification_.get())->SetProgressUiState(task_.get(), flags, set);
  return SOResult::kOk;
}

TaskControllerImpl::TaskControllerImpl(Task* task, bool async, ProgressNotificationController* progress)
    : async_(async), task_(task), progress_(progress) {}

// The out pointer is checked before the task, so with both missing the answer is kInvalidArgument.
int32_t TaskControllerImpl::IsCancel(bool* cancel) {
  if (!cancel) return SOResult::kInvalidArgument;
  if (!task_) return SOResult::kFailed;
  return task_->IsCancel(cancel);
}

int32_t TaskControllerImpl::IsAsync(bool* async) {
  if (!async) return SOResult::kInvalidArgument;
  *async = async_;
  return SOResult::kOk;
}

int32_t TaskControllerImpl::SetResult(ResultHolder* result) {
  if (!result) return SOResult::kInvalidArgument;
  if (!task_) return SOResult::kFailed;
  return task_->SetResultHolder(result);
}

int32_t TaskControllerImpl::GetProgressController(ProgressNotificationController** controller) {
  if (!controller) return SOResult::kInvalidArgument;
  if (!task_) return SOResult::kFailed;
  // The copy takes its own reference and Detach hands that to the caller, who must release it,
  // while progress_ keeps its hold. Without a progress controller the caller gets null and kOk.
  Ptr<ProgressNotificationController> copy = progress_;
  *controller = copy.Detach();
  return SOResult::kOk;
}

// The calls are forwarded with no null check, so both task and outer must be given.
TaskControllerProxyImpl::TaskControllerProxyImpl(Task* task, TaskController* outer) : task_(task), outer_(outer) {}

int32_t TaskControllerProxyImpl::IsCancel(bool* cancel) { return outer_->IsCancel(cancel); }
int32_t TaskControllerProxyImpl::IsAsync(bool* async) { return outer_->IsAsync(async); }
int32_t TaskControllerProxyImpl::SetResult(ResultHolder* result) { return task_->SetResultHolder(result); }
int32_t TaskControllerProxyImpl::GetProgressController(ProgressNotificationController** controller) {
  return outer_->GetProgressController(controller);
}

// future_ and handler_ stay null, so TaskBegin reports a null future and the other two calls skip
// the handler.
ExecuteNotificationControllerImpl::ExecuteNotificationControllerImpl(Task* task, ExecuteNotification* notification)
    : async_(false), task_(task), notification_(notification) {}

ExecuteNotificationControllerImpl::ExecuteNotificationControllerImpl(Task* task, Future* future,
                                                                     CompletionHandler* handler,
                                                                     ExecuteNotification* notification)
    : async_(true), future_(future), task_(task), handler_(handler), notification_(notification) {}

int32_t ExecuteNotificationControllerImpl::TaskBegin() {
  // If an exception gets past the firing macro here, RunNoticed does not execute the task and
  // sends a failure notice instead.
  ExecuteNotificationImpl::From(notification_.get())->TaskBegin(task_.get(), future_.get(), async_);
  return SOResult::kOk;
}

int32_t ExecuteNotificationControllerImpl::TaskEnd() {
  ExecuteNotificationImpl::From(notification_.get())->TaskEnd(task_.get(), async_);
  // Comes after the end event, so subscribers have been told before the handler acts.
  if (handler_) {
    try {
      handler_->Completed(task_.get());
    } catch (const ServiceObjectException& e) {
      // The run has had its one end notice. Subscribers pair each begin with
      // one end or failure (a document unlocks on either): a failure notice
      // now would unlock a second time.
      ORLO_LOG(1) << L"Completion handler failed after the task's end, code: " << e.GetCode() << L", "
                  << e.GetMessage();
    }
  }
  return SOResult::kOk;
}

int32_t ExecuteNotificationControllerImpl::TaskFail(unsigned int code, const wchar_t* text) {
  // Refused before anything is fired: neither subscribers nor the handler hear of a failure
  // without text.
  if (!text) return SOResult::kInvalidArgument;
  ExecuteNotificationImpl::From(notification_.get())->TaskFail(task_.get(), async_, code, text);
  // Completed is called after a failure just as after a success and gets only the task, so a
  // handler has to ask the task how it ended. RunNoticed rethrows the run's own failure after this
  // call; a ServiceObjectException from the handler would take its place, so it is dropped.
  if (handler_) {
    try {
      handler_->Completed(task_.get());
    } catch (const ServiceObjectException&) {
    }
  }
  return SOResult::kOk;
}

}  // namespace task_runner
