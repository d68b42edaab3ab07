// "AddWidget": puts a new widget of a form field on its page as one undoable
// step. The field itself is the form's from the moment the tool made it;
// undo only takes the widget off the page again and gives the page back the
// modified flag it had, redo puts the same widget back. A page that left the
// document in between makes either step fail and change nothing.
#include "AddWidgetParams.h"
#include "ZUVI/Page.h"
#include "bl/AnnotCommands.h"
#include "bl/BasicCommandImpl.h"
#include "bl/CommandPage.h"
#include "bl/PageModified.h"
#include "service-common/so_result.h"

namespace {

constexpr unsigned long kOneRect = 1;

const AddWidgetParams& RecordOf(const CommandParams* params) {
  const auto* record = params ? static_cast<const AddWidgetParams*>(params->params) : nullptr;
  if (!record || !record->document || !record->widget.get())
    throw ServiceObjectException(SOResult::kInvalidArgument, L"Bad param", "AddWidgetCommand", __FILE__, __LINE__);
  return *record;
}

}  // namespace

class AddWidgetCommand : public BLBasicCommandImpl<AddWidgetCommand> {
 public:
  explicit AddWidgetCommand(const CommandParams* params) : AddWidgetCommand(params, RecordOf(params)) {}

  int Do(TaskController*) {
    if (!bl::FindCommandPage(page_, &pageIndex_)) return bl::kCommandPageGone;
    int32_t count = 0;
    ZUVI_DOC(PDPageGetNumAnnots)(page_.get(), &count);
    ZUVI_DOC(PDPageAddAnnot)(page_.get(), count, widget_.get());
    Report(kAnnotOperationAdded);
    ZUVI_DOC(PDPageSetModified)(page_.get(), 1);
    return SOResult::kOk;
  }

  int Undo(TaskController*) {
    if (!bl::FindCommandPage(page_, &pageIndex_)) return bl::kCommandPageGone;
    // The rectangle is read while the widget is still on the page.
    SLRectF rect{};
    ZUVI_DOC(PDAnnotGetRect)(widget_.get(), &rect);
    ZUVI_DOC(PDPageRemoveAnnot)(page_.get(), widget_.get());
    Notify(kAnnotOperationRemoved, rect);
    bl::RestoreModifiedAfterUndo(page_, pageWasModified_);
    return SOResult::kOk;
  }

 private:
  AddWidgetCommand(const CommandParams* params, const AddWidgetParams& record)
      : BLBasicCommandImpl(params),
        document_(record.document),
        pageIndex_(record.pageIndex),
        widget_(record.widget.get(), false) {
    _PDPageRec* raw = nullptr;
    document_->GetPage(pageIndex_, &raw);
    page_ = ZUVI::Page(raw, true);
    uint8_t flag = 0;
    pageWasModified_ = ZUVI_DOC(PDPageIsModified)(page_.get(), &flag) == PDResultOK && flag != 0;
  }

  void Report(PDAnnotOperation operation) {
    SLRectF rect{};
    ZUVI_DOC(PDAnnotGetRect)(widget_.get(), &rect);
    Notify(operation, rect);
  }

  void Notify(PDAnnotOperation operation, const SLRectF& rect) {
    document_->NotifyAnnotChanged(operation, pageIndex_, widget_.get());
    document_->NotifyPageContentChanged(pageIndex_, &rect, kOneRect);
  }

  // Released in reverse: the widget, the page, the document.
  SODetails::BasicServiceObjectPtr<BLDocument> document_;
  uint32_t pageIndex_;
  ZUVI::Page page_;
  bool pageWasModified_ = false;
  forms::AnnotHolder widget_;
};

ORLO_AUTOREG_COMMAND(AddWidgetCommand, "AddWidget");
