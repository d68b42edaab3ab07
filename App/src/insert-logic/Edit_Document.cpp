// The undoable commands that add pages to a document: pages of another PDF,
// copies of open pages and blank pages. The first run inserts them; undo
// takes them out and keeps the page objects, so that a redo puts the very
// same pages back without reading the file or the source again.
#include <map>
#include <string>
#include <vector>

#include "InsertCommon.h"
#include "bl/BLService.h"
#include "bl/BasicCommandImpl.h"
#include "bl/DocManager.h"
#include "bl/InsertPageCommands.h"
#include "bl/internal/PagesCmdCommon.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "support-proxy/locale/Translate.h"
#include "task/TaskController.h"

namespace insert {
namespace {

using PagesCmdCommon::ProgressMonitorProxy;
using PagesCmdCommon::ProgressProxy;
using WeakDocument = SODetails::ServiceObjectWeakReference;

constexpr const char kSourceFile[] = __FILE__;
constexpr const wchar_t kBadParam[] = L"Bad param";
constexpr const wchar_t kOutOfRange[] = L"Page index out of range";
constexpr int32_t kTargetGone = SOResult::kFailed;
constexpr int32_t kNoSourceDocument = PDResultOpenFailed;

constexpr const wchar_t kInserting[] = L"Inserting pages...";
constexpr const wchar_t kInserted[] = L"Pages have been inserted.";
constexpr const wchar_t kCanceling[] = L"Canceling insert pages...";
constexpr const wchar_t kCanceled[] = L"Insert pages has been canceled.";

[[noreturn]] void Refuse(int32_t code, const wchar_t* message, const char* function, int line) {
  throw ServiceObjectException(code, message, function, kSourceFile, line);
}

unsigned PageCountOf(BLDocument* document) {
  unsigned n = 0;
  document->GetNumPages(&n);
  return n;
}

_PDDocRec* PDDocOf(BLDocument* document) {
  _PDDocRec* doc = nullptr;
  document->GetPDDoc(&doc);
  return doc;
}

// Whether position is a page of a document with n pages, or the front.
bool PositionFits(uint32_t position, unsigned n) { return position == kInsertBeforeFirstPage || position < n; }

template <class R>
const R& RecordOf(const CommandParams* params, const char* function) {
  if (!params || !params->params) Refuse(SOResult::kInvalidArgument, kBadParam, function, __LINE__);
  return *static_cast<const R*>(params->params);
}

// What the three commands share: the target held weakly, the position, and
// undo and redo over the pages position+1 … position+n.
template <class X>
class InsertScheme : public BLBasicCommandImpl<X> {
 public:
  using BLBasicCommandImpl<X>::BLBasicCommandImpl;

  int Do(TaskController* controller) {
    X* self = static_cast<X*>(this);
    if (!undone_) return self->FirstRun(controller);
    const auto target = Target();
    if (!target) return kTargetGone;
    ProgressProxy progress{Ptr<TaskController>(controller)};
    progress.SetText(localization::Translate(kInserting));
    _PDDocRec* doc = PDDocOf(target.get());
    const uint32_t n = self->Inserted();
    // One after the other, each behind the one before: with the front as
    // position the first goes before page 0.
    for (uint32_t k = 1; k <= n; ++k) {
      const auto held = held_.find(position_ + k);
      if (held == held_.end()) continue;
      Check(ZUVI_DOC(PDDocInsertPage)(doc, held->second.get(), static_cast<int32_t>(position_ + k - 1)), "Do",
            kSourceFile, __LINE__);
    }
    held_.clear();
    std::vector<uint32_t> range = Range(n);
    const _PDPageRange pages{range.data(), static_cast<uint32_t>(range.size())};
    ZUVI_DOC(PDDocNotifyPagesChanged)(doc, PDPagesInserted, &pages);
    // Put back page by page, the pages raise no modified state of their own.
    if (n) target->SetModified(true);
    progress.SetText(localization::Translate(kInserted));
    return SOResult::kOk;
  }

  int Undo(TaskController* controller) {
    const auto target = Target();
    if (!target) return kTargetGone;
    ProgressProxy progress{Ptr<TaskController>(controller)};
    progress.SetText(localization::Translate(kCanceling));
    std::vector<uint32_t> range = Range(static_cast<X*>(this)->Inserted());
    for (uint32_t index : range) held_[index] = PageOf(target, index);
    ProgressMonitorProxy monitor(controller);
    const _PDPageRange pages{range.data(), static_cast<uint32_t>(range.size())};
    target->DeletePages(&pages, monitor.Monitor(), monitor.Data());
    undone_ = true;
    progress.SetText(localization::Translate(kCanceled));
    return SOResult::kOk;
  }

 protected:
  // Keeps the target weakly and checks the position against its pages.
  void KeepTarget(BLDocument* target, uint32_t position, const char* function) {
    position_ = position;
    if (!target) return;
    target_ = WeakDocument(static_cast<ServiceObject*>(target));
    targetPages_ = PageCountOf(target);
    if (!PositionFits(position, targetPages_)) Refuse(SOResult::kIndexOutOfRange, kOutOfRange, function, __LINE__);
  }
  Ptr<BLDocument> Target() const {
    const auto held = target_.Lock();
    return Ptr<BLDocument>(static_cast<BLDocument*>(held.get()));
  }
  void InsertFrom(BLDocument* target, BLDocument* source, std::vector<uint32_t>& pages, TaskController* controller) {
    ProgressMonitorProxy monitor(controller);
    const _PDPageRange range{pages.data(), static_cast<uint32_t>(pages.size())};
    target->InsertPages(position_, PDDocOf(source), &range, monitor.Monitor(), monitor.Data());
  }

  uint32_t position_ = kInsertBeforeFirstPage;
  unsigned targetPages_ = 0;

 private:
  std::vector<uint32_t> Range(uint32_t n) const {
    std::vector<uint32_t> out;
    for (uint32_t k = 1; k <= n; ++k) out.push_back(position_ + k);
    return out;
  }

  WeakDocument target_;
  bool undone_ = false;
  std::map<uint32_t, ZUVI::Page> held_;
};

}  // namespace

class InsertPagesFromFileImpl : public InsertScheme<InsertPagesFromFileImpl> {
 public:
  explicit InsertPagesFromFileImpl(const CommandParams* params) : InsertScheme(params) {
    const auto& record = RecordOf<InsertPagesFromFileParams>(params, "InsertPagesFromFileImpl");
    if (!record.pages || !record.count)
      Refuse(SOResult::kInvalidArgument, kBadParam, "InsertPagesFromFileImpl", __LINE__);
    allPages_ = record.allPages;
    if (record.source) source_ = Ptr<BLDocument>(record.source);
    path_ = record.path ? record.path : L"";
    pages_.assign(record.pages, record.pages + record.count);
    // Without a target only the front fits: a document of no pages.
    KeepTarget(record.target, record.position, "InsertPagesFromFileImpl");
  }

  int FirstRun(TaskController* controller) {
    const auto target = Target();
    if (!target) return kTargetGone;
    ProgressProxy progress{Ptr<TaskController>(controller)};
    progress.SetText(localization::Translate(kInserting));
    const auto hub = SP::GetServiceAs<BLService>("BLService");
    if (!hub) Refuse(SOResult::kNotPresent, L"No BLService", "InsertPagesFromFileImpl::Do", __LINE__);
    BLDocManager* rawManager = nullptr;
    hub->GetDocManager(&rawManager);
    const auto manager = Ptr<BLDocManager>::Attach(rawManager);
    if (!manager) Refuse(SOResult::kNotPresent, L"No document manager", "InsertPagesFromFileImpl::Do", __LINE__);
    Ptr<BLDocument> source = std::move(source_);
    if (!source) {
      BLDocument* opened = nullptr;
      const _BLDocManagerOpenDocumentExCtx ctx{path_.c_str(), L"", BLDocOpen_NoProgress, nullptr, nullptr, &opened,
                                               nullptr};
      manager->OpenDocumentEx(&ctx);
      source = Ptr<BLDocument>::Attach(opened);
      if (!source) return kNoSourceDocument;
    }
    if (allPages_) {
      pages_.clear();
      for (uint32_t i = 0, n = PageCountOf(source.get()); i < n; ++i) pages_.push_back(i);
    }
    InsertFrom(target.get(), source.get(), pages_, controller);
    progress.SetText(localization::Translate(kInserted));
    return SOResult::kOk;
  }
  uint32_t Inserted() const { return static_cast<uint32_t>(pages_.size()); }

 private:
  bool allPages_ = false;
  Ptr<BLDocument> source_;
  std::wstring path_;
  std::vector<uint32_t> pages_;
};

class InsertDuplicatePagesImpl : public InsertScheme<InsertDuplicatePagesImpl> {
 public:
  explicit InsertDuplicatePagesImpl(const CommandParams* params) : InsertScheme(params) {
    const auto& record = RecordOf<InsertDuplicatePagesParams>(params, "InsertDuplicatePagesImpl");
    if (!record.pages || !record.count)
      Refuse(SOResult::kInvalidArgument, kBadParam, "InsertDuplicatePagesImpl", __LINE__);
    // Without a source a first run would insert nothing, and its undo take
    // out pages it never put in.
    if (!record.source) Refuse(SOResult::kInvalidArgument, kBadParam, "InsertDuplicatePagesImpl", __LINE__);
    source_ = Ptr<BLDocument>(record.source);
    if (!record.target) return;
    const unsigned n = PageCountOf(record.target);
    for (uint32_t i = 0; i < record.count; ++i)
      if (record.pages[i] < n) pages_.push_back(record.pages[i]);
    KeepTarget(record.target, record.position, "InsertDuplicatePagesImpl");
  }

  int FirstRun(TaskController* controller) {
    ProgressProxy progress{Ptr<TaskController>(controller)};
    progress.SetText(localization::Translate(kInserting));
    const auto target = Target();
    if (!target) return kTargetGone;
    const Ptr<BLDocument> source = std::move(source_);
    if (source) InsertFrom(target.get(), source.get(), pages_, controller);
    progress.SetText(localization::Translate(kInserted));
    return SOResult::kOk;
  }
  uint32_t Inserted() const { return static_cast<uint32_t>(pages_.size()); }

 private:
  Ptr<BLDocument> source_;
  std::vector<uint32_t> pages_;
};

class InsertBlankPagesImpl : public InsertScheme<InsertBlankPagesImpl> {
 public:
  explicit InsertBlankPagesImpl(const CommandParams* params) : InsertScheme(params) {
    const auto& record = RecordOf<InsertBlankPagesParams>(params, "InsertBlankPagesImpl");
    rect_ = record.rect;
    count_ = record.count;
    KeepTarget(record.target, record.position, "InsertBlankPagesImpl");
  }

  int FirstRun(TaskController* controller) {
    ProgressProxy progress{Ptr<TaskController>(controller)};
    progress.SetText(localization::Translate(kInserting));
    const auto target = Target();
    if (!target) return kTargetGone;
    target->CreatePages(position_, count_, &rect_);
    progress.SetText(localization::Translate(kInserted));
    return SOResult::kOk;
  }
  uint32_t Inserted() const { return count_; }

 private:
  SLRectF rect_{};
  uint32_t count_ = 0;
};

ORLO_AUTOREG_COMMAND(InsertBlankPagesImpl, "InsertBlankPages");
ORLO_AUTOREG_COMMAND(InsertDuplicatePagesImpl, "InsertDuplicatePages");
ORLO_AUTOREG_COMMAND(InsertPagesFromFileImpl, "InsertPagesFromFile");

}  // namespace insert
