// Running tasks on the caller's thread or on the one process-wide pool, and
// making further executers with notices of their own.
#pragma once

#include "service-common/so_declare.h"
#include "service-common/task.h"
#include "task/Future.h"
#include "task/TaskController.h"

SO_INTERFACE_BEGIN(TaskExecuter)
  SO_METHOD(0, ExecuteTask, (Task*))
  SO_METHOD(1, ExecuteTaskWithTaskController, (Task*, TaskController*))
  SO_METHOD(2, ExecuteTaskAsync, (Task*, Future**))
  SO_METHOD(3, ExecuteTaskAsyncWithCompletionHandler, (Task*, CompletionHandler*, Future**))
  SO_METHOD(4, ExecuteTaskWithNotice, (Task*, ExecuteNotificationController*, ProgressNotificationController*))
  SO_METHOD(5, ExecuteTaskAsyncWithNotice,
            (Task*, ExecuteNotificationController*, ProgressNotificationController*, Future**))
  SO_METHOD(6, GetExecuteNotification, (ExecuteNotification**))
  SO_METHOD(7, GetProgressNotification, (ProgressNotification**))
SO_INTERFACE_END(TaskExecuter)

SO_INTERFACE_BEGIN(TaskExecuterFactory)
  SO_METHOD(0, CreateExecuter, (TaskExecuter**))
SO_INTERFACE_END(TaskExecuterFactory)

SO_CHECK_METHOD_POSITION(TaskExecuter, ExecuteTask, 0);
SO_CHECK_METHOD_POSITION(TaskExecuter, ExecuteTaskWithTaskController, 1);
SO_CHECK_METHOD_POSITION(TaskExecuter, ExecuteTaskAsync, 2);
SO_CHECK_METHOD_POSITION(TaskExecuter, ExecuteTaskAsyncWithCompletionHandler, 3);
SO_CHECK_METHOD_POSITION(TaskExecuter, ExecuteTaskWithNotice, 4);
SO_CHECK_METHOD_POSITION(TaskExecuter, ExecuteTaskAsyncWithNotice, 5);
SO_CHECK_METHOD_POSITION(TaskExecuter, GetExecuteNotification, 6);
SO_CHECK_METHOD_POSITION(TaskExecuter, GetProgressNotification, 7);
SO_CHECK_METHOD_POSITION(TaskExecuterFactory, CreateExecuter, 0);
