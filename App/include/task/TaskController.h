// What a running task is handed (its controller and progress controller),
// and the notices of a run: begin, end, failure and progress events.
#pragma once

#include "service-common/so_declare.h"
#include "service-common/task.h"
#include "task/Future.h"

// Progress-state flags that producers and subscribers agree on.
namespace ProgressState {
inline constexpr unsigned int kPercentage = 0x01;
inline constexpr unsigned int kDeterminate = 0x02;
inline constexpr unsigned int kText = 0x04;
inline constexpr unsigned int kEnded = 0x08;
inline constexpr unsigned int kReserved = 0x10;
inline constexpr unsigned int kAction = 0x20;
inline constexpr unsigned int kFinalMessage = 0x40;
inline constexpr unsigned int kUploading = 0x80;
inline constexpr unsigned int kConverting = 0x100;
inline constexpr unsigned int kDownloading = 0x200;
inline constexpr unsigned int kPreparingDownload = 0x400;
}  // namespace ProgressState

SO_INTERFACE_BEGIN(ProgressNotificationController)
  SO_METHOD(0, SetProgressText, (const wchar_t*))
  SO_METHOD(1, SetProgressAction, (const wchar_t*))
  SO_METHOD(2, SetProgress, (float))
  SO_METHOD(3, SetProgressState, (unsigned int, bool))
SO_INTERFACE_END(ProgressNotificationController)

SO_INTERFACE_BEGIN(TaskController)
  SO_METHOD(0, IsCancel, (bool*))
  SO_METHOD(1, IsAsync, (bool*))
  SO_METHOD(2, SetResult, (ResultHolder*))
  SO_METHOD(3, GetProgressController, (ProgressNotificationController**))
SO_INTERFACE_END(TaskController)

SO_INTERFACE_BEGIN(ExecuteNotificationController)
  SO_METHOD(0, TaskBegin, ())
  SO_METHOD(1, TaskEnd, ())
  SO_METHOD(2, TaskFail, (unsigned int, const wchar_t*))
SO_INTERFACE_END(ExecuteNotificationController)

SO_INTERFACE_BEGIN(ProgressNotification)
  SO_EVENT(0, OnProgressChanged, (Task*, float))
  SO_EVENT(1, OnProgressTextChanged, (Task*, const wchar_t*))
  SO_EVENT(2, OnProgressActionChanged, (Task*, const wchar_t*))
  SO_EVENT(3, OnProgressStateChanged, (Task*, unsigned int, bool))
SO_INTERFACE_END(ProgressNotification)

// `future` is null for a synchronous run.
SO_INTERFACE_BEGIN(ExecuteNotification)
  SO_EVENT(0, OnTaskBegin, (Task*, Future*, bool))
  SO_EVENT(1, OnTaskEnd, (Task*, bool))
  SO_EVENT(2, OnTaskFail, (Task*, bool, int, const wchar_t*))
SO_INTERFACE_END(ExecuteNotification)

SO_CHECK_METHOD_POSITION(ProgressNotificationController, SetProgressText, 0);
SO_CHECK_METHOD_POSITION(ProgressNotificationController, SetProgressAction, 1);
SO_CHECK_METHOD_POSITION(ProgressNotificationController, SetProgress, 2);
SO_CHECK_METHOD_POSITION(ProgressNotificationController, SetProgressState, 3);
SO_CHECK_METHOD_POSITION(TaskController, IsCancel, 0);
SO_CHECK_METHOD_POSITION(TaskController, IsAsync, 1);
SO_CHECK_METHOD_POSITION(TaskController, SetResult, 2);
SO_CHECK_METHOD_POSITION(TaskController, GetProgressController, 3);
SO_CHECK_METHOD_POSITION(ExecuteNotificationController, TaskBegin, 0);
SO_CHECK_METHOD_POSITION(ExecuteNotificationController, TaskEnd, 1);
SO_CHECK_METHOD_POSITION(ExecuteNotificationController, TaskFail, 2);
SO_CHECK_EVENT_POSITION(ProgressNotification, OnProgressChanged, 0);
SO_CHECK_EVENT_POSITION(ProgressNotification, OnProgressTextChanged, 3);
SO_CHECK_EVENT_POSITION(ProgressNotification, OnProgressActionChanged, 6);
SO_CHECK_EVENT_POSITION(ProgressNotification, OnProgressStateChanged, 9);
SO_CHECK_EVENT_POSITION(ExecuteNotification, OnTaskBegin, 0);
SO_CHECK_EVENT_POSITION(ExecuteNotification, OnTaskEnd, 3);
SO_CHECK_EVENT_POSITION(ExecuteNotification, OnTaskFail, 6);
