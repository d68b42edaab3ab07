/*
 * Saves a document inside a task and turns the save's callbacks into progress notices. The task's
 * constructor checks its parameters and settles on a file system, so ExecuteTask can rely on both.
 * ExecuteTask passes Save a table of static callbacks together with the proxy's address, which
 * each callback receives as its data pointer. SetRange fixes how much one item is worth, and
 * SetCurrentValue adds items up from there. The closing message and the cleared modified state
 * follow only a save that returned kOk.
 */
#include "SaveDocumentTasks.h"

#include "bl/AutoReg.h"
#include "bl/SaveDocumentTask.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atoms.h"
#include "support-proxy/locale/Translate.h"

ORLO_AUTOREG_TASK(SaveDocumentTaskImpl, "SaveDocument");

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

constexpr const char kSourceFile[] = __FILE__;
constexpr const wchar_t kConstructFailed[] = L"Construct 'SaveDocumentTask' is failed.";

// A full rewrite to the new path: neither incremental nor a copy.
constexpr uint32_t kSaveFlags = 0x2 | 0x10;
// Stops the build if either bit is ever added to the flags.
static_assert((kSaveFlags & (PDSaveIncremental | PDSaveCopy)) == 0);

// The progress states the proxy switches.
constexpr unsigned kRunning = 1;
constexpr unsigned kDeterminate = 2;
constexpr unsigned kVisible = 4;
constexpr unsigned kFinished = 8;
constexpr unsigned kPaused = 16;

// At both ends of a range it marks a stage of unknown length, for which item calls are ignored.
constexpr uint32_t kIndeterminate = 0xFFFFFFFF;
constexpr float kNoStep = -1.0f;
constexpr float kWhole = 100.0f;
// The smallest advance, in percent, worth a notice; smaller steps gather in pending_ first.
constexpr float kReportable = 1.0f;

// The atom is looked up on the first call and reused afterwards. Initialisation of a local static
// runs once even when threads arrive together.
uint32_t NameAtom() {
  static const uint32_t atom = [] {
    uint32_t a = SL::kNoAtom;
    SLGetAtomFromString("Task_SaveDocument", &a);
    return a;
  }();
  return atom;
}

// The caller passes its own line, so the exception points at the check that failed and not at this
// helper.
[[noreturn]] void ConstructFailed(uint32_t line) {
  throw ServiceObjectException(SOResult::kFailed, kConstructFailed, "SaveDocumentTaskImpl", kSourceFile, line);
}

// Replaces the first mark only and does not scan the inserted path, so a path containing "%1%"
// stays as it is. A text without the mark comes back unchanged.
std::wstring WithPath(std::wstring text, const std::wstring& path) {
  const std::wstring mark = L"%1%";
  if (const auto at = text.find(mark); at != std::wstring::npos) text.replace(at, mark.size(), path);
  return text;
}

}  // namespace

BLDocumentSaveProxy::BLDocumentSaveProxy(ProgressNotificationController* progress, TaskController* task)
    : monitor_{sizeof(_SLProgressMonitorRec), &BeginOperation, &EndOperation, &SetRange, &GetRange,
               &SetCurrentValue, nullptr, &SetText, &IsCancelled},
      progress_(progress), task_(task) {}

int BLDocumentSaveProxy::BeginOperation(void* data) {
  auto* self = Self(data);
  self->progress_->SetProgressState(kRunning | kVisible, true);
  self->progress_->SetProgressState(kDeterminate | kFinished | kPaused, false);
  return 0;
}

// The result argument is not read; ExecuteTask learns the outcome from Save's return value.
int BLDocumentSaveProxy::EndOperation(void* data, int) {
  auto* self = Self(data);
  self->progress_->SetProgressState(kFinished, true);
  self->progress_->SetProgressState(kRunning | kDeterminate | kPaused, false);
  return 0;
}

int BLDocumentSaveProxy::SetRange(void* data, uint32_t minimum, uint32_t maximum) {
  auto* self = Self(data);
  // Zero to zero also means an unknown length, so it must be caught before the span is computed,
  // where it would pass for a range of one value.
  if ((minimum == 0 && maximum == 0) || (minimum == kIndeterminate && maximum == kIndeterminate)) {
    self->minimum_ = self->maximum_ = kIndeterminate;
    self->step_ = self->current_ = self->pending_ = kNoStep;
    self->progress_->SetProgressState(kDeterminate, false);
    return 0;
  }
  self->minimum_ = minimum;
  self->maximum_ = maximum;
  const uint32_t span = maximum - minimum;
  // A range of one value: every item is the whole stage.
  self->step_ = span == 0 ? kWhole : kWhole / static_cast<float>(span);
  // Each stage starts again from zero, and nothing left pending in the previous one carries over.
  self->current_ = 0;
  self->pending_ = 0;
  self->progress_->SetProgressState(kDeterminate, true);
  return 0;
}

void BLDocumentSaveProxy::GetRange(void* data, SLProgressRangeRec* out) {
  auto* self = Self(data);
  if (!out) return;
  out->min = self->minimum_;
  out->max = self->maximum_;
}

// The value passed in is ignored: every call counts as one item. A range of 20 gives a step of 5,
// reported on each call. A range of 250 gives 0.4: three calls bring pending_ to 1.2, and the
// fourth reports an advance of 1.6.
int BLDocumentSaveProxy::SetCurrentValue(void* data, uint32_t) {
  auto* self = Self(data);
  if (self->minimum_ == kIndeterminate && self->maximum_ == kIndeterminate) return 0;
  if (self->step_ >= kReportable) {
    self->current_ += self->step_;
    self->Report();
  } else if (self->pending_ < kReportable) {
    self->pending_ += self->step_;
  } else {
    // This call's item counts too, or a stage of many small items would end
    // short of its whole.
    self->current_ += self->pending_ + self->step_;
    self->Report();
    self->pending_ = 0;
  }
  return 0;
}

// The model also counts the stage's opening and closing calls as items: the
// share never passes the whole.
void BLDocumentSaveProxy::Report() { progress_->SetProgress(current_ < kWhole ? current_ : kWhole); }

void BLDocumentSaveProxy::SetText(void* data, const wchar_t* text) { Self(data)->progress_->SetProgressText(text); }

bool BLDocumentSaveProxy::IsCancelled(void* data) {
  // Starts as false so that the save goes on if the controller leaves it unwritten.
  bool cancelled = false;
  Self(data)->task_->IsCancel(&cancelled);
  return cancelled;
}

SaveDocumentTaskImpl::SaveDocumentTaskImpl(void* params) {
  const auto* record = static_cast<const SaveDocumentTaskParams*>(params);
  // An empty path is refused just like a null one.
  if (!record || !record->document || !record->path || !*record->path) ConstructFailed(__LINE__);
  document_ = Ptr<BLDocument>(record->document);
  path_ = record->path;
  if (record->fileSystem) {
    fileSystem_ = Ptr<SLFileSystem>(record->fileSystem);
  } else if (auto service = SP::GetServiceAs<SLFileSystemService>("FileSystemService")) {
    SLFileSystem* made = nullptr;
    service->GetDefaultFileSystem(&made);
    // Attach adopts the pointer the service handed out instead of wrapping it as a borrowed one.
    fileSystem_ = Ptr<SLFileSystem>::Attach(made);
  }
  // Covers both a missing service and a service that gave no file system.
  if (!fileSystem_) ConstructFailed(__LINE__);
  // Path and settings are copied, so the task does not depend on the record's own storage for them
  // later.
  if (record->settings) settings_ = *record->settings;
}

int32_t SaveDocumentTaskImpl::GetTaskName(unsigned int* name) {
  if (!name) return SOResult::kInvalidArgument;
  *name = NameAtom();
  return SOResult::kOk;
}

int32_t SaveDocumentTaskImpl::ExecuteTask(TaskController* controller) {
  ProgressNotificationController* raw = nullptr;
  controller->GetProgressController(&raw);
  const auto progress = Ptr<ProgressNotificationController>::Attach(raw);
  if (!progress) return SOResult::kFailed;

  // The save parameters hold bare pointers to this proxy and its table, so it has to stay alive
  // until Save returns.
  BLDocumentSaveProxy proxy(progress.get(), controller);
  const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), kSaveFlags, fileSystem_.get(), path_.c_str(),
                                   proxy.Monitor(), &proxy, settings_ ? &*settings_ : nullptr};
  const int32_t saved = document_->Save(&params);
  // Any other code goes to the caller as it is, and the document keeps its modified state, so
  // unsaved changes are not taken for saved ones.
  if (saved != SOResult::kOk) return saved;

  progress->SetProgressText(WithPath(localization::Translate(L"Document %1% has been saved."), path_).c_str());
  document_->SetModified(false);
  return SOResult::kOk;
}
