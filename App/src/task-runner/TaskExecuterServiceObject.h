// The executer service objects: each has its own notification objects and
// runs everything through the one process-wide core.
#pragma once

#include "Controllers.h"
#include "service-common/so_declare.h"
#include "task/TaskExecuter.h"

namespace task_runner {

// Holds no state of a run: the two notification objects live as long as the executer, and the
// controllers are made per call. The pool belongs to the core, so dropping an executer does not
// end the runs it has scheduled.
class TaskExecuterServiceObject : public SOImpl::CppTaskExecuterBase<TaskExecuterServiceObject> {
 public:
  TaskExecuterServiceObject();

  int32_t ExecuteTask(Task* task);
  int32_t ExecuteTaskWithTaskController(Task* task, TaskController* controller);
  int32_t ExecuteTaskAsync(Task* task, Future** future);
  int32_t ExecuteTaskAsyncWithCompletionHandler(Task* task, CompletionHandler* handler, Future** future);
  int32_t ExecuteTaskWithNotice(Task* task, ExecuteNotificationController* notice,
                                ProgressNotificationController* progress);
  int32_t ExecuteTaskAsyncWithNotice(Task* task, ExecuteNotificationController* notice,
                                     ProgressNotificationController* progress, Future** future);
  int32_t GetExecuteNotification(ExecuteNotification** notification);
  int32_t GetProgressNotification(ProgressNotification** notification);

 private:
  Ptr<ProgressNotificationController> NewProgress(Task* task);
  // The common path of the asynchronous calls. Handler, notice, progress and future may each be
  // null; a null task is refused.
  int32_t RunAsync(Task* task, CompletionHandler* handler, ExecuteNotificationController* notice,
                   ProgressNotificationController* progress, Future** future);

  // Set in the constructor and shared by the default controllers, so one subscription also covers
  // later runs of this executer.
  Ptr<ExecuteNotification> execute_;
  Ptr<ProgressNotification> progress_;
};

class TaskExecuterFactoryImpl : public SOImpl::CppTaskExecuterFactoryBase<TaskExecuterFactoryImpl> {
 public:
  int32_t CreateExecuter(TaskExecuter** executer);
};

}  // namespace task_runner
