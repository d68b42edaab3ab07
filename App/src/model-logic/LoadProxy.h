// Joins the document model's progress monitor to an open task: counts become
// percentages on the task's progress controller, and the task's cancel
// request becomes the monitor's answer.
#pragma once

#include <cstdint>
#include <string>

#include "support-proxy/SL/ProgressMonitorRec.h"
#include "task/TaskController.h"

namespace model_logic {

class BLDocumentLoadProxy {
 public:
  BLDocumentLoadProxy(ProgressNotificationController* progress, TaskController* task);
  ~BLDocumentLoadProxy();
  BLDocumentLoadProxy(const BLDocumentLoadProxy&) = delete;
  BLDocumentLoadProxy& operator=(const BLDocumentLoadProxy&) = delete;

  // The record and the client data the model is handed: both this object.
  const _SLProgressMonitorRec* Monitor() const { return &monitor_; }
  void* Data() { return this; }

  void LoadCompleteMessage(const std::wstring& text) const;

  static BLDocumentLoadProxy* Self(void* data) { return static_cast<BLDocumentLoadProxy*>(data); }

 private:
  static int ProgressMonitorBeginOperationProc(void* data);
  static int ProgressMonitorEndOperationProc(void* data, int result);
  static int ProgressMonitorSetRangeProc(void* data, uint32_t minimum, uint32_t maximum);
  static void ProgressMonitorGetRangeProc(void* data, SLProgressRangeRec* range);
  static int ProgressMonitorSetCurrentValueProc(void* data, uint32_t value);
  static void ProgressMonitorSetTextProc(void* data, const wchar_t* text);
  static bool IsCancelledProc(void* data);

  void State(unsigned bits, bool on) const { progressController_->SetProgressState(bits, on); }

  // First, so that the proxy's address is the record's.
  _SLProgressMonitorRec monitor_;
  SODetails::BasicServiceObjectPtr<ProgressNotificationController> progressController_;
  SODetails::BasicServiceObjectPtr<TaskController> taskController_;
  uint32_t rangeMin_ = 0;
  uint32_t rangeMax_ = 0;
  float step_ = 0.0f;
  float progress_ = 0.0f;
  float pending_ = 0.0f;
};

}  // namespace model_logic
