// "RotatePages": sets the rotation of the listed pages as one undoable
// step; undo gives every page the rotation it had before.
#include <cstdint>
#include <vector>

#include "ZUVI/Page.h"
#include "bl/BasicCommandImpl.h"
#include "bl/PageCommands.h"
#include "bl/PageModified.h"
#include "service-common/so_result.h"
#include "task/TaskController.h"

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

constexpr const char kSourceFile[] = "App/src/edit-core/rotate_pages_command";
constexpr const wchar_t kBadParam[] = L"Bad param";
constexpr const wchar_t kProgressText[] = L"Rotating pages...";
constexpr uint32_t kFullTurn = 360;
constexpr uint32_t kQuarterTurn = 90;
constexpr unsigned long kOneRect = 1;
// Pages changed where they stand, their text as it was: the views lay them
// out anew and keep their place, the search keeps its results.
constexpr int32_t kPagesChangedInPlace = 3;

struct PageTurn {
  uint32_t index;
  int32_t before;
  bool wasModified;
};

class RotatePagesCommand : public BLBasicCommandImpl<RotatePagesCommand> {
 public:
  explicit RotatePagesCommand(const CommandParams* params) : BLBasicCommandImpl(params) {
    if (!params || !params->params)
      throw ServiceObjectException(SOResult::kInvalidArgument, kBadParam, "RotatePagesCommand", kSourceFile, __LINE__);
    const auto& record = *static_cast<const RotatePagesCommandParams*>(params->params);
    if (!record.document || (record.pageCount && !record.pageIndexes))
      throw ServiceObjectException(SOResult::kInvalidArgument, kBadParam, "RotatePagesCommand", kSourceFile, __LINE__);
    // A rotation that is no multiple of a quarter turn is not one a page
    // can store.
    if (record.angle % kQuarterTurn != 0)
      throw ServiceObjectException(SOResult::kInvalidArgument, kBadParam, "RotatePagesCommand", kSourceFile, __LINE__);
    document_ = Ptr<BLDocument>(record.document);
    angle_ = static_cast<int32_t>(record.angle % kFullTurn);
    unsigned count = 0;
    document_->GetNumPages(&count);
    // The list is read now: the sender's storage is gone once the call
    // returns, and a repeated index turns its page once.
    std::vector<bool> seen(count, false);
    for (uint32_t i = 0; i < record.pageCount; ++i) {
      const uint32_t index = record.pageIndexes[i];
      if (index >= count || seen[index]) continue;
      seen[index] = true;
      turns_.push_back({index, 0, false});
    }
  }

  // Every page is read before any is changed: a page that cannot be read
  // leaves the document as it was.
  int Do(TaskController* controller) {
    ShowProgress(controller);
    std::vector<ZUVI::Page> pages;
    pages.reserve(turns_.size());
    for (PageTurn& turn : turns_) {
      ZUVI::Page page = PageOf(turn.index);
      if (!page) return PDResultMissingObject;
      if (const int32_t r = ZUVI_DOC(PDPageGetRotate)(page.get(), &turn.before); r != PDResultOK) return r;
      uint8_t modified = 0;
      ZUVI_DOC(PDPageIsModified)(page.get(), &modified);
      turn.wasModified = modified != 0;
      pages.push_back(std::move(page));
    }
    for (size_t i = 0; i < turns_.size(); ++i) {
      if (const int32_t r = ZUVI_DOC(PDPageSetRotate)(pages[i].get(), angle_); r != PDResultOK) {
        // No half-turned document: the pages already set go back.
        for (size_t k = 0; k < i; ++k) ZUVI_DOC(PDPageSetRotate)(pages[k].get(), turns_[k].before);
        return r;
      }
    }
    for (size_t i = 0; i < turns_.size(); ++i) {
      ZUVI_DOC(PDPageSetModified)(pages[i].get(), 1);
      Report(pages[i], turns_[i].index);
    }
    if (!turns_.empty()) document_->SetModified(true);
    ReportLayout();
    return PDResultOK;
  }

  int Undo(TaskController* controller) {
    ShowProgress(controller);
    for (const PageTurn& turn : turns_) {
      ZUVI::Page page = PageOf(turn.index);
      if (!page) return PDResultMissingObject;
      if (const int32_t r = ZUVI_DOC(PDPageSetRotate)(page.get(), turn.before); r != PDResultOK) return r;
      bl::RestoreModifiedAfterUndo(page, turn.wasModified);
      Report(page, turn.index);
    }
    // The document differs from what was saved after the turn.
    if (!turns_.empty()) document_->SetModified(true);
    ReportLayout();
    return PDResultOK;
  }

 private:
  ZUVI::Page PageOf(uint32_t index) {
    _PDPageRec* raw = nullptr;
    try {
      document_->GetPage(index, &raw);
    } catch (const ServiceObjectException&) {
      return ZUVI::Page();
    }
    return ZUVI::Page(raw, true);
  }

  static void ShowProgress(TaskController* controller) {
    if (!controller) return;
    ProgressNotificationController* raw = nullptr;
    controller->GetProgressController(&raw);
    if (const auto progress = Ptr<ProgressNotificationController>::Attach(raw)) progress->SetProgressText(kProgressText);
  }

  // The whole page is drawn anew in its new orientation.
  void Report(const ZUVI::Page& page, uint32_t index) {
    SLRectF box{};
    ZUVI_DOC(PDPageGetMediaBox)(page.get(), &box);
    document_->NotifyPageContentChanged(index, &box, kOneRect);
  }

  // A turned page takes another place in the views' layouts.
  void ReportLayout() {
    if (turns_.empty()) return;
    _PDDocRec* doc = nullptr;
    document_->GetPDDoc(&doc);
    if (!doc) return;
    std::vector<uint32_t> indexes;
    for (const PageTurn& turn : turns_) indexes.push_back(turn.index);
    const _PDPageRange range{indexes.data(), static_cast<uint32_t>(indexes.size())};
    ZUVI_DOC(PDDocNotifyPagesChanged)(doc, kPagesChangedInPlace, &range);
  }

  Ptr<BLDocument> document_;
  int32_t angle_ = 0;
  std::vector<PageTurn> turns_;
};

}  // namespace

ORLO_AUTOREG_COMMAND(RotatePagesCommand, "RotatePages")
