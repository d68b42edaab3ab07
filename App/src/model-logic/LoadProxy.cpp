#include "LoadProxy.h"

#include <cstddef>

namespace model_logic {

namespace {
constexpr uint32_t kUnset = 0xFFFFFFFFu;
constexpr float kSmallStep = 0.25f;
constexpr float kWhole = 100.0f;
constexpr float kNotCounting = -1.0f;
constexpr uint32_t kMonitorSize = sizeof(_SLProgressMonitorRec);

constexpr unsigned kBeginOn = ProgressState::kPercentage | ProgressState::kText;
constexpr unsigned kBeginOff = ProgressState::kDeterminate | ProgressState::kEnded | ProgressState::kReserved;
constexpr unsigned kEndOn = ProgressState::kEnded;
constexpr unsigned kEndOff = ProgressState::kPercentage | ProgressState::kDeterminate | ProgressState::kReserved;
}  // namespace


BLDocumentLoadProxy::BLDocumentLoadProxy(ProgressNotificationController* progress, TaskController* task)
    : monitor_{kMonitorSize,
               ProgressMonitorBeginOperationProc,
               ProgressMonitorEndOperationProc,
               ProgressMonitorSetRangeProc,
               ProgressMonitorGetRangeProc,
               ProgressMonitorSetCurrentValueProc,
               nullptr,
               ProgressMonitorSetTextProc,
               IsCancelledProc},
      progressController_(progress),
      taskController_(task) {}

BLDocumentLoadProxy::~BLDocumentLoadProxy() = default;

void BLDocumentLoadProxy::LoadCompleteMessage(const std::wstring& text) const {
  progressController_->SetProgressText(text.c_str());
  State(ProgressState::kFinalMessage, true);
}

int BLDocumentLoadProxy::ProgressMonitorBeginOperationProc(void* data) {
  Self(data)->State(kBeginOn, true);
  Self(data)->State(kBeginOff, false);
  return 0;
}

int BLDocumentLoadProxy::ProgressMonitorEndOperationProc(void* data, int) {
  Self(data)->State(kEndOn, true);
  Self(data)->State(kEndOff, false);
  return 0;
}

int BLDocumentLoadProxy::ProgressMonitorSetRangeProc(void* data, uint32_t minimum, uint32_t maximum) {
  BLDocumentLoadProxy* self = Self(data);
  if ((minimum & maximum) == kUnset || (minimum | maximum) == 0) {
    self->rangeMin_ = kUnset;
    self->rangeMax_ = kUnset;
    self->step_ = self->progress_ = self->pending_ = kNotCounting;
    self->State(ProgressState::kDeterminate, false);
    return 0;
  }
  self->rangeMin_ = minimum;
  self->rangeMax_ = maximum;
  const uint32_t span = maximum - minimum;
  self->step_ = static_cast<float>(kWhole / static_cast<double>(span));
  self->progress_ = 0.0f;
  self->pending_ = 0.0f;
  self->State(ProgressState::kDeterminate, true);
  return 0;
}

void BLDocumentLoadProxy::ProgressMonitorGetRangeProc(void* data, SLProgressRangeRec* range) {
  if (!range) return;
  range->min = Self(data)->rangeMin_;
  range->max = Self(data)->rangeMax_;
}

int BLDocumentLoadProxy::ProgressMonitorSetCurrentValueProc(void* data, uint32_t) {
  BLDocumentLoadProxy* self = Self(data);
  if (self->rangeMin_ == kUnset && self->rangeMax_ == kUnset) return 0;
  if (self->step_ < kSmallStep) {
    if (self->pending_ < kSmallStep) {
      self->pending_ += self->step_;
      return 0;
    }
    self->progress_ += self->pending_ + self->step_;
    self->progressController_->SetProgress(self->progress_);
    self->pending_ = 0.0f;
    return 0;
  }
  self->progress_ += self->step_;
  self->progressController_->SetProgress(self->progress_);
  return 0;
}

void BLDocumentLoadProxy::ProgressMonitorSetTextProc(void* data, const wchar_t* text) {
  Self(data)->progressController_->SetProgressText(text);
}

bool BLDocumentLoadProxy::IsCancelledProc(void* data) {
  bool cancelled = false;
  Self(data)->taskController_->IsCancel(&cancelled);
  return cancelled;
}

}  // namespace model_logic
