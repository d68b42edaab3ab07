/*
 * Prepares changes to the clip of a page element as commands that can be reversed. Each
 * constructor records its target through Keep and builds the new clip in kept_, leaving the
 * element as it is. Swap then exchanges kept_ with the element's clip, so a second Swap puts the
 * former clip back.
 */
#include "ClipCommands.h"

#include "service-common/so_result.h"

namespace insert {

namespace {

constexpr const char kSourceFile[] = __FILE__;

// The cast is unchecked: params must point to the record type that belongs to the command being
// built.
template <class P>
const P& RecordOf(const CommandParams* params) {
  return *static_cast<const P*>(params->params);
}

}  // namespace

template <class X>
void ClipCommandBase<X>::Keep(const Ptr<BLDocument>& document, uint32_t pageIndex, const ElementRef& element,
                              uint32_t clipIndex) {
  document_ = document;
  pageIndex_ = pageIndex;
  page_ = PageOf(document_, pageIndex_);
  // Stays 0 when the page can't be had, so such a page counts as unmodified. The flag is read
  // before the command edits anything.
  uint8_t modified = 0;
  if (page_) ZUVI_DOC(PDPageIsModified)(page_.get(), &modified);
  wasModified_ = modified != 0;
  element_ = element;
  clipIndex_ = clipIndex;
}

template <class X>
ClipRef ClipCommandBase<X>::CurrentClip() const {
  _PDEClipRec* raw = nullptr;
  ZUVI_READ(PDEElementGetClip)(element_.get(), &raw);
  return ClipRef(raw, true);
}

template <class X>
void ClipCommandBase<X>::Swap(bool reportBefore) {
  // The first box is measured under the former clip and the second under the new one, so each must
  // stay on its side of the exchange. With reportBefore the notification also covers the area the
  // element had before.
  SL::RectF boxes[2];
  {
    const ContentRef content = page_.GetContent();
    boxes[0] = BoxOf(element_.get());
    // Taken before the new clip is set, as afterwards the former one could no longer be read from
    // the element.
    ClipRef former = CurrentClip();
    // An empty kept_ passes null here, which is how deleting the last clip element leaves the
    // element unclipped.
    ZUVI_WRITE(PDEElementSetClip)(element_.get(), kept_.get());
    kept_ = std::move(former);
    boxes[1] = BoxOf(element_.get());
  }
  if (reportBefore)
    document_->NotifyPageContentChanged(pageIndex_, boxes, 2);
  else
    document_->NotifyPageContentChanged(pageIndex_, &boxes[1], 1);
}

InsertClipElementCommand::InsertClipElementCommand(const CommandParams* params) : ClipCommandBase(params) {
  const auto& record = RecordOf<InsertClipElementParams>(params);
  Keep(record.document, record.pageIndex, record.element, record.clipIndex);
  clipElement_ = record.clipElement;
  const ClipRef current = CurrentClip();
  // The insertion goes into a copy, or into a new clip if the element has none, so the current
  // clip stays intact for the way back.
  _PDEClipRec* raw = nullptr;
  if (current)
    ZUVI_WRITE(PDEClipCopy)(current.get(), &raw);
  else
    raw = ZUVI_WRITE(PDECreateClip)();
  kept_ = ClipRef(raw, true);
  if (kept_) ZUVI_WRITE(PDEClipInsertElement)(kept_.get(), int32_t(clipIndex_), clipElement_.get());
}

DeleteClipElementCommand::DeleteClipElementCommand(const CommandParams* params) : ClipCommandBase(params) {
  const auto& record = RecordOf<DeleteClipElementParams>(params);
  Keep(record.document, record.pageIndex, record.element, record.clipIndex);
  const ClipRef current = CurrentClip();
  int32_t count = 0;
  if (current) ZUVI_READ(PDEClipGetNumElements)(current.get(), &count);
  // Without its last clip element the element is not clipped at all.
  if (count < 2) return;
  _PDEClipRec* raw = nullptr;
  ZUVI_WRITE(PDEClipCopy)(current.get(), &raw);
  kept_ = ClipRef(raw, true);
  if (kept_) ZUVI_WRITE(PDEClipRemoveElement)(kept_.get(), int32_t(clipIndex_));
}

ChangeClipElementMatrixCommand::ChangeClipElementMatrixCommand(const CommandParams* params)
    : ClipCommandBase(params) {
  const auto& record = RecordOf<ChangeClipElementMatrixParams>(params);
  Keep(record.document, record.pageIndex, record.element, record.clipIndex);
  matrix_ = record.matrix;
  const ClipRef current = CurrentClip();
  if (!current) return;
  _PDEClipRec* rawCopy = nullptr;
  ZUVI_WRITE(PDEClipCopy)(current.get(), &rawCopy);
  kept_ = ClipRef(rawCopy, true);
  if (!kept_) return;
  _PDEElementRec* rawMember = nullptr;
  if (ZUVI_READ(PDEClipGetElement)(kept_.get(), int32_t(clipIndex_), &rawMember) != 0) return;
  const ElementRef member(rawMember, true);
  _PDEElementRec* rawMoved = nullptr;
  // The matrix is set on a copy of the member, because the copied clip may share its members with
  // the clip still on the element. A throw here abandons the command with the element's clip
  // unreplaced.
  const int32_t copied = ZUVI_WRITE(PDEElementCopy)(member.get(), &rawMoved);
  const ElementRef moved(rawMoved, true);
  if (copied != 0 || !moved) {
    // Only paths can be copied; a text clip element is kept whole and the
    // command is not made.
    throw ServiceObjectException(PDResultWrongKind, L"", "ChangeClipElementMatrixCommand", kSourceFile, __LINE__);
  }
  ZUVI_WRITE(PDEElementSetMatrix)(moved.get(), &matrix_);
  // The old member goes out before the moved copy comes in at the same index, so the clip keeps
  // its number of elements.
  ZUVI_WRITE(PDEClipRemoveElement)(kept_.get(), int32_t(clipIndex_));
  ZUVI_WRITE(PDEClipInsertElement)(kept_.get(), int32_t(clipIndex_), moved.get());
}

// Each name fixes the record its caller must supply, such as InsertClipElementParams for this one.
ORLO_AUTOREG_COMMAND(InsertClipElementCommand, "InsertClipElement");
ORLO_AUTOREG_COMMAND(DeleteClipElementCommand, "DeleteClipElement");
ORLO_AUTOREG_COMMAND(ChangeClipElementMatrixCommand, "ChangeClipElementMatrix");

}  // namespace insert
