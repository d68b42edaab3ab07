/*
 * Turns the calls on an executer object into runs on the process-wide core, filling in whatever
 * the caller left out. A missing notice or progress controller is made on this object's own
 * notification objects, so its subscribers hear the run; one given by the caller is used instead.
 * Synchronous calls run the task on the calling thread, while the asynchronous ones meet in
 * RunAsync, which makes the promise, then the controllers, and schedules last. A null task is
 * refused with kInvalidArgument before anything is created.
 */
#include "TaskExecuterServiceObject.h"

#include "TaskExecuterImpl.h"

namespace task_runner {

TaskExecuterServiceObject::TaskExecuterServiceObject()
    : execute_(As<ExecuteNotification>(ExecuteNotificationImpl::CreateInstance())),
      progress_(As<ProgressNotification>(ProgressNotificationImpl::CreateInstance())) {}

Ptr<ProgressNotificationController> TaskExecuterServiceObject::NewProgress(Task* task) {
  return As<ProgressNotificationController>(ProgressNotificationControllerImpl::CreateInstance(task, progress_.get()));
}

int32_t TaskExecuterServiceObject::ExecuteTask(Task* task) {
  return ExecuteTaskWithNotice(task, nullptr, nullptr);
}

int32_t TaskExecuterServiceObject::ExecuteTaskWithTaskController(Task* task, TaskController* controller) {
  if (!task || !controller) return SOResult::kInvalidArgument;
  // The body asks the proxy, which answers from the caller's controller but keeps the result on
  // this task. No notice controller is passed on, so the run is silent.
  auto proxy = As<TaskController>(TaskControllerProxyImpl::CreateInstance(task, controller));
  TaskExecuterImpl::Instance().ExecuteTask(task, proxy.get());
  return SOResult::kOk;
}

int32_t TaskExecuterServiceObject::ExecuteTaskAsync(Task* task, Future** future) {
  return RunAsync(task, nullptr, nullptr, nullptr, future);
}

int32_t TaskExecuterServiceObject::ExecuteTaskAsyncWithCompletionHandler(Task* task, CompletionHandler* handler,
                                                                         Future** future) {
  return RunAsync(task, handler, nullptr, nullptr, future);
}

int32_t TaskExecuterServiceObject::ExecuteTaskWithNotice(Task* task, ExecuteNotificationController* notice,
                                                         ProgressNotificationController* progress) {
  if (!task) return SOResult::kInvalidArgument;
  Ptr<ExecuteNotificationController> ownNotice(notice);
  if (!ownNotice)
    ownNotice = As<ExecuteNotificationController>(ExecuteNotificationControllerImpl::CreateInstance(task, execute_.get()));
  Ptr<ProgressNotificationController> ownProgress(progress);
  if (!ownProgress) ownProgress = NewProgress(task);
  // False marks the run as synchronous; it is what IsAsync tells the body.
  auto controller = As<TaskController>(TaskControllerImpl::CreateInstance(task, false, ownProgress.get()));
  TaskExecuterImpl::Instance().ExecuteTask(task, controller.get(), ownNotice.get());
  // A body that returns 1 also ends here with kOk, since 1 is no failure. A real failure does not
  // get this far: it leaves the core's call as an exception.
  return SOResult::kOk;
}

int32_t TaskExecuterServiceObject::ExecuteTaskAsyncWithNotice(Task* task, ExecuteNotificationController* notice,
                                                              ProgressNotificationController* progress,
                                                              Future** future) {
  return RunAsync(task, nullptr, notice, progress, future);
}

int32_t TaskExecuterServiceObject::RunAsync(Task* task, CompletionHandler* handler,
                                            ExecuteNotificationController* notice,
                                            ProgressNotificationController* progress, Future** future) {
  if (!task) return SOResult::kInvalidArgument;
  TaskExecuterImpl& core = TaskExecuterImpl::Instance();
  // The caller's future exists before the job can start.
  std::shared_ptr<PromiseImpl> promise = core.GetPromise(task, future);
  Ptr<ExecuteNotificationController> ownNotice(notice);
  // The handler travels only inside the controller made here, so it counts only when no notice was
  // given. The callers of this method pass one or the other, never both.
  if (!ownNotice) {
    // A second future of the same promise goes to the notice, so begin subscribers get one even
    // when the caller passed a null future pointer.
    Ptr<Future> second = promise->GetFuture();
    ownNotice = As<ExecuteNotificationController>(
        ExecuteNotificationControllerImpl::CreateInstance(task, second.get(), handler, execute_.get()));
  }
  Ptr<ProgressNotificationController> ownProgress(progress);
  if (!ownProgress) ownProgress = NewProgress(task);
  auto controller = As<TaskController>(TaskControllerImpl::CreateInstance(task, true, ownProgress.get()));
  core.ExecuteTaskAsync(task, controller.get(), ownNotice.get(), std::move(promise));
  return SOResult::kOk;
}

int32_t TaskExecuterServiceObject::GetExecuteNotification(ExecuteNotification** notification) {
  if (!notification) return SOResult::kInvalidArgument;
  // The copy holds a reference of its own, which Detach hands to the caller to release; the member
  // keeps its own.
  Ptr<ExecuteNotification> copy = execute_;
  *notification = copy.Detach();
  return SOResult::kOk;
}

int32_t TaskExecuterServiceObject::GetProgressNotification(ProgressNotification** notification) {
  if (!notification) return SOResult::kInvalidArgument;
  Ptr<ProgressNotification> copy = progress_;
  *notification = copy.Detach();
  return SOResult::kOk;
}

int32_t TaskExecuterFactoryImpl::CreateExecuter(TaskExecuter** executer) {
  if (!executer) return SOResult::kInvalidArgument;
  *executer = static_cast<TaskExecuter*>(TaskExecuterServiceObject::CreateInstance().Detach());
  return SOResult::kOk;
}

}  // namespace task_runner
