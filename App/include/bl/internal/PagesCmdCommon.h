// What the page commands of the logic modules share: the progress of one
// run (text, percentage, action, end), the document model's progress
// monitor turned into the running task's progress, and the modified flags
// of the pages a command changes.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "ZUVI/Page.h"
#include "ZUVI/Wrappers.h"
#include "bl/BLDocument.h"
#include "bl/BLService.h"
#include "bl/DocManager.h"
#include "bl/PageModified.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/service_object.h"
#include "service-common/so_result.h"
#include "support-proxy/SL/ProgressMonitorRec.h"
#include "support-proxy/atoms.h"
#include "task/TaskController.h"

namespace PagesCmdCommon {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

// The service names the page tasks look up; interned at module start-up.
inline uint32_t atom_BLService = SL::kNoAtom;
inline uint32_t atom_FileSystemService = SL::kNoAtom;

inline void InternAtoms() {
  SLGetAtomFromString("BLService", &atom_BLService);
  SLGetAtomFromString("FileSystemService", &atom_FileSystemService);
}

// A new document outside the list of open documents, holding one blank page
// of the default size; its backing file goes with its last reference.
inline Ptr<BLDocument> CreateDocument() {
  constexpr const char* kSource = "include/bl/internal/PagesCmdCommon";
  Ptr<BLDocument> result;
  const auto service = Ptr<BLService>(static_cast<BLService*>(SP::GetService(atom_BLService).get()));
  if (!service) throw ServiceObjectException(SOResult::kFailed, L"Not initialized", "CreateDocument", kSource, __LINE__);
  BLDocManager* manager = nullptr;
  service->GetDocManager(&manager);
  const auto held = Ptr<BLDocManager>::Attach(manager);
  if (!held) throw ServiceObjectException(SOResult::kFailed, L"Not initialized", "CreateDocument", kSource, __LINE__);
  BLDocument* made = nullptr;
  held->CreateDocument(&made);
  result = Ptr<BLDocument>::Attach(made);
  return result;
}

inline Ptr<ProgressNotificationController> ProgressOf(TaskController* controller) {
  if (!controller) return {};
  ProgressNotificationController* raw = nullptr;
  controller->GetProgressController(&raw);
  return Ptr<ProgressNotificationController>::Attach(raw);
}

// One run's progress. Lives on the stack of the run; its end marks the run
// done, also when the run leaves by an exception.
class ProgressProxy {
 public:
  explicit ProgressProxy(Ptr<TaskController> controller) : taskController_(std::move(controller)) {
    progressController_ = ProgressOf(taskController_.get());
    if (progressController_) progressController_->SetProgressState(ProgressState::kEnded | ProgressState::kAction, false);
  }
  ~ProgressProxy() {
    if (!progressController_) return;
    try {
      progressController_->SetProgressState(ProgressState::kEnded, true);
      progressController_->SetProgressState(
          ProgressState::kPercentage | ProgressState::kDeterminate | ProgressState::kReserved, false);
    } catch (const ServiceObjectException&) {
    }
  }
  ProgressProxy(const ProgressProxy&) = delete;
  ProgressProxy& operator=(const ProgressProxy&) = delete;

  void SetText(const std::wstring& text) {
    if (!progressController_) return;
    progressController_->SetProgressText(text.c_str());
    progressController_->SetProgressState(ProgressState::kText, true);
  }
  void SetAction(const std::wstring& text) {
    if (!progressController_) return;
    progressController_->SetProgressAction(text.c_str());
    progressController_->SetProgressState(ProgressState::kAction, true);
  }
  // A fraction of the whole; a negative one or NaN reports nothing.
  void SetPercent(float fraction) {
    if (!progressController_ || !(fraction >= 0.0f)) return;
    progressController_->SetProgress(fraction * kFull);
    progressController_->SetProgressState(ProgressState::kPercentage, true);
  }
  // A run over `count` positions from 0, under `text`.
  void Begin(uint32_t count, const std::wstring& text) {
    rangeMin = 0;
    rangeMax = count;
    SetText(text);
  }
  // Progress by position between rangeMin and rangeMax.
  void SetIndex(unsigned index) {
    if (rangeMax == rangeMin) return;
    SetPercent(static_cast<float>(static_cast<uint32_t>(index - rangeMin)) /
               static_cast<float>(static_cast<uint32_t>(rangeMax - rangeMin)));
  }

  uint32_t rangeMin = 0;
  uint32_t rangeMax = kDefaultMax;

 private:
  static constexpr float kFull = 100.0f;
  static constexpr uint32_t kDefaultMax = 100;
  Ptr<TaskController> taskController_;
  Ptr<ProgressNotificationController> progressController_;
};

// The document model's progress monitor over the running task. A pointer to
// the proxy is a pointer to its record, and the proxy is handed over as the
// monitor's data too.
class ProgressMonitorProxy {
 public:
  explicit ProgressMonitorProxy(TaskController* controller)
      : taskController_(controller), progressController_(ProgressOf(controller)) {
    record_.size = sizeof(_SLProgressMonitorRec);
    record_.beginOperation = &Begin;
    record_.endOperation = &End;
    record_.setRange = &SetRange;
    record_.getRange = &GetRange;
    record_.setCurrentValue = &SetCurrentValue;
    record_.getCurrentValue = nullptr;
    record_.setText = &SetText;
    record_.isCancelled = &IsCancelled;
  }
  ProgressMonitorProxy(const ProgressMonitorProxy&) = delete;
  ProgressMonitorProxy& operator=(const ProgressMonitorProxy&) = delete;

  const _SLProgressMonitorRec* Monitor() const { return &record_; }
  void* Data() { return this; }

 private:
  static constexpr uint32_t kNoBound = 0xFFFFFFFFu;
  static constexpr float kFull = 100.0f;
  // Smaller steps are gathered: a value per unit of a long range would
  // flood the progress events.
  static constexpr float kLeastReport = 0.25f;
  static constexpr float kNoStep = -1.0f;

  static ProgressMonitorProxy* Self(void* data) { return static_cast<ProgressMonitorProxy*>(data); }
  void State(unsigned flags, bool on) {
    if (progressController_) progressController_->SetProgressState(flags, on);
  }
  static int Begin(void* data) {
    Self(data)->State(ProgressState::kPercentage | ProgressState::kText, true);
    Self(data)->State(ProgressState::kDeterminate | ProgressState::kEnded | ProgressState::kReserved, false);
    return 0;
  }
  static int End(void* data, int) {
    Self(data)->State(ProgressState::kEnded, true);
    Self(data)->State(ProgressState::kPercentage | ProgressState::kDeterminate | ProgressState::kReserved, false);
    return 0;
  }
  static int SetRange(void* data, uint32_t minimum, uint32_t maximum) {
    ProgressMonitorProxy* self = Self(data);
    // Equal bounds measure nothing: no step can be had from them.
    if (minimum == maximum) {
      self->min_ = self->max_ = kNoBound;
      self->step_ = self->current_ = self->pending_ = kNoStep;
      self->State(ProgressState::kDeterminate, false);
      return 0;
    }
    self->min_ = minimum;
    self->max_ = maximum;
    self->step_ = kFull / static_cast<float>(static_cast<uint32_t>(maximum - minimum));
    self->current_ = self->pending_ = 0.0f;
    self->State(ProgressState::kDeterminate, true);
    return 0;
  }
  static void GetRange(void* data, SLProgressRangeRec* out) {
    if (!out) return;
    out->min = Self(data)->min_;
    out->max = Self(data)->max_;
  }
  static int SetCurrentValue(void* data, uint32_t) {
    ProgressMonitorProxy* self = Self(data);
    if (self->min_ == kNoBound && self->max_ == kNoBound) return 0;
    if (self->step_ >= kLeastReport) {
      self->current_ += self->step_;
      self->Report();
    } else if (self->pending_ >= kLeastReport) {
      self->current_ += self->pending_;
      self->Report();
      self->pending_ = 0.0f;
    } else {
      self->pending_ += self->step_;
    }
    return 0;
  }
  void Report() {
    if (progressController_) progressController_->SetProgress(current_);
  }
  static void SetText(void* data, const wchar_t* text) {
    if (Self(data)->progressController_) Self(data)->progressController_->SetProgressText(text);
  }
  static bool IsCancelled(void* data) {
    bool cancelled = false;
    if (Self(data)->taskController_) Self(data)->taskController_->IsCancel(&cancelled);
    return cancelled;
  }

  _SLProgressMonitorRec record_{};
  Ptr<TaskController> taskController_;
  Ptr<ProgressNotificationController> progressController_;
  uint32_t min_ = 0;
  uint32_t max_ = 0;
  float step_ = 0.0f;
  float current_ = 0.0f;
  float pending_ = 0.0f;
};

// The modified flags of a command's pages: Do stores them and marks every
// page modified before it edits; Undo writes them back. The holder lives as
// long as its command, which the document's command stack keeps: it holds
// the document weakly, and does nothing once the document is gone.
class PageStatesHolder {
 public:
  PageStatesHolder(const Ptr<BLDocument>& document, const uint32_t* pages, uint32_t count)
      : document_(static_cast<ServiceObject*>(document.get())) {
    unsigned n = 0;
    if (document) document->GetNumPages(&n);
    for (uint32_t i = 0; pages && i < count; ++i)
      if (pages[i] < n) pages_.insert(pages[i]);
  }

  void StoreStates() {
    states_.clear();
    const auto document = Document();
    if (!document) return;
    for (uint32_t index : pages_) {
      uint8_t flag = 0;
      ZUVI_DOC(PDPageIsModified)(PageOf(document.get(), index).get(), &flag);
      states_[index] = flag != 0;
    }
  }
  void SetStates(bool modified) {
    const auto document = Document();
    if (!document) return;
    for (uint32_t index : pages_) ZUVI_DOC(PDPageSetModified)(PageOf(document.get(), index).get(), modified ? 1 : 0);
  }
  // A save between Do and Undo cleared the flags Do raised; those pages
  // then differ from the file and stay marked (see RestoreModifiedAfterUndo).
  void RestoreStates() {
    const auto document = Document();
    if (document) {
      for (uint32_t index : pages_) {
        const auto stored = states_.find(index);
        bl::RestoreModifiedAfterUndo(PageOf(document.get(), index), stored != states_.end() && stored->second);
      }
    }
    states_.clear();
  }
  const std::set<uint32_t>& Pages() const { return pages_; }
  const std::map<uint32_t, bool>& States() const { return states_; }

 private:
  Ptr<BLDocument> Document() const {
    const auto held = document_.Lock();
    return Ptr<BLDocument>(static_cast<BLDocument*>(held.get()));
  }
  static ZUVI::Page PageOf(BLDocument* document, uint32_t index) {
    _PDPageRec* raw = nullptr;
    document->GetPage(index, &raw);
    return ZUVI::Page(raw, true);
  }

  SODetails::ServiceObjectWeakReference document_;
  std::set<uint32_t> pages_;
  std::map<uint32_t, bool> states_;
};

}  // namespace PagesCmdCommon
