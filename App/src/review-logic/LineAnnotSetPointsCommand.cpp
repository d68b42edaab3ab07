// "LineAnnot_SetPoints": gives a line new ends. Do and undo are one step:
// the ends the command holds and the line's ends change places, so every
// run leaves the command holding the ends it replaced. The model fits the
// rectangle to new ends; from the second run on the rectangle the line had
// is put back too, so an undo leaves the line as the file had it even when
// the file's rectangle was not the model's fit.
#include <optional>

#include "LineAnnotEditObject.h"
#include "bl/BasicCommandImpl.h"
#include "bl/PageModified.h"
#include "service-common/so_result.h"

namespace {

constexpr unsigned long kTwoRects = 2;

const LineAnnotSetPointsParams& RecordOf(const CommandParams* params) {
  if (!params || !params->params)
    throw ServiceObjectException(SOResult::kInvalidArgument, L"Bad param", "LineAnnotSetPointsCommand", __FILE__,
                                 __LINE__);
  const auto& record = *static_cast<const LineAnnotSetPointsParams*>(params->params);
  if (!record.document || !record.annot)
    throw ServiceObjectException(SOResult::kInvalidArgument, L"Bad param", "LineAnnotSetPointsCommand", __FILE__,
                                 __LINE__);
  return record;
}

}  // namespace

class LineAnnotSetPointsCommand : public BLBasicCommandImpl<LineAnnotSetPointsCommand> {
 public:
  explicit LineAnnotSetPointsCommand(const CommandParams* params)
      : LineAnnotSetPointsCommand(params, RecordOf(params)) {}

 private:
  LineAnnotSetPointsCommand(const CommandParams* params, const LineAnnotSetPointsParams& record)
      : BLBasicCommandImpl(params),
        document_(record.document),
        pageIndex_(record.pageIndex),
        annot_(record.annot, false),
        start_(record.start),
        end_(record.end) {
    _PDPageRec* raw = nullptr;
    document_->GetPage(pageIndex_, &raw);
    page_ = ZUVI::Page(raw, true);
    uint8_t flag = 0;
    pageWasModified_ = ZUVI_DOC(PDPageIsModified)(page_.get(), &flag) == PDResultOK && flag != 0;
  }

 public:
  int Do(TaskController*) {
    Exchange();
    ZUVI_DOC(PDPageSetModified)(page_.get(), 1);
    return SOResult::kOk;
  }

  int Undo(TaskController*) {
    Exchange();
    bl::RestoreModifiedAfterUndo(page_, pageWasModified_);
    return SOResult::kOk;
  }

 private:
  void Exchange() {
    // Held to the end: the page's elements stay locked for writing meanwhile.
    const ZUVI::ContentWrapper content = page_.GetContent();
    SLRectF rects[kTwoRects] = {};
    ZUVI_DOC(PDAnnotGetRect)(annot_.get(), &rects[0]);
    SLPointF oldStart{0.0f, 0.0f}, oldEnd{0.0f, 0.0f};
    const bool known = ZUVI_DOC(PDLineAnnotGetBoundaryPoints)(annot_.get(), &oldStart, &oldEnd) == PDResultOK;
    ZUVI_DOC(PDLineAnnotSetBoundaryPoints)(annot_.get(), &start_, &end_);
    if (rect_) ZUVI_DOC(PDAnnotSetRect)(annot_.get(), &*rect_);
    ZUVI_DOC(PDAnnotGetRect)(annot_.get(), &rects[1]);
    document_->NotifyPageContentChanged(pageIndex_, rects, kTwoRects);
    // Ends that could not be read are not swapped in: a later run applies
    // the same ends again instead of made-up ones.
    if (known) {
      start_ = oldStart;
      end_ = oldEnd;
      rect_ = rects[0];
    }
  }

  SODetails::BasicServiceObjectPtr<BLDocument> document_;
  uint32_t pageIndex_;
  ZUVI::Page page_;
  review::LineAnnotHandle annot_;
  SLPointF start_;
  SLPointF end_;
  std::optional<SLRectF> rect_;  // none before the first run
  bool pageWasModified_ = false;
};

ORLO_AUTOREG_COMMAND(LineAnnotSetPointsCommand, "LineAnnot_SetPoints");
