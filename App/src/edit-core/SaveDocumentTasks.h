// The task "SaveDocument": writes an open document to a file with progress
// reports and cancellation, then clears its modified state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ZUVI/ZUVI.h"
#include "bl/BLDocument.h"
#include "support-proxy/SL/ProgressMonitorRec.h"
#include "support/FileSystem.h"
#include "task/BLTaskBasic.h"

// Turns the document model's progress callbacks of one save into the
// running task's progress notices, and answers its cancellation polls from
// the task controller. It lives for one save only.
class BLDocumentSaveProxy {
 public:
  BLDocumentSaveProxy(ProgressNotificationController* progress, TaskController* task);
  BLDocumentSaveProxy(const BLDocumentSaveProxy&) = delete;
  BLDocumentSaveProxy& operator=(const BLDocumentSaveProxy&) = delete;

  const _SLProgressMonitorRec* Monitor() const { return &monitor_; }
  static BLDocumentSaveProxy* Self(void* data) { return static_cast<BLDocumentSaveProxy*>(data); }

 private:
  static int BeginOperation(void* data);
  static int EndOperation(void* data, int result);
  static int SetRange(void* data, uint32_t minimum, uint32_t maximum);
  static void GetRange(void* data, SLProgressRangeRec* out);
  static int SetCurrentValue(void* data, uint32_t value);
  static void SetText(void* data, const wchar_t* text);
  static bool IsCancelled(void* data);
  void Report();

  _SLProgressMonitorRec monitor_;
  SODetails::BasicServiceObjectPtr<ProgressNotificationController> progress_;
  SODetails::BasicServiceObjectPtr<TaskController> task_;
  uint32_t minimum_ = 0;
  uint32_t maximum_ = 0;
  float step_ = 0;
  float current_ = 0;
  float pending_ = 0;
};

class SaveDocumentTaskImpl : public BLTaskBasic<SaveDocumentTaskImpl> {
 public:
  // From a SaveDocumentTaskParams record.
  explicit SaveDocumentTaskImpl(void* params);
  int32_t GetTaskName(unsigned int* name);
  int32_t ExecuteTask(TaskController* controller);

 private:
  SODetails::BasicServiceObjectPtr<BLDocument> document_;
  std::wstring path_;
  SODetails::BasicServiceObjectPtr<SLFileSystem> fileSystem_;
  std::optional<PDOptSaveSettings> settings_;
};
