/*
 * Holds one widget of a page while it is moved, resized or deleted. The constructor reads its
 * rectangle and subtype and raises if the library fails; SetOperationRect then changes a proposed
 * rectangle in memory, and EndOperation writes it to the document by a command if it differs from
 * the stored one. GetRect and HitTest go by the stored rectangle, so they do not follow a drag
 * before it ends.
 */
#include "WidgetEditObject.h"

#include <cmath>
#include <utility>

#include "bl/AnnotCommands.h"
#include "service-common/so_result.h"
#include "support-proxy/atoms.h"

namespace forms {

namespace {

constexpr const char kSourceFile[] = __FILE__;

uint32_t Atom(const char* name) {
  uint32_t atom = SL::kNoAtom;
  SLGetAtomFromString(name, &atom);
  return atom;
}

const uint32_t kSetRectAtom = Atom("Annot_SetRect");
const uint32_t kDeleteAtom = Atom("Annot_Delete");

void Check(int32_t result, const char* function) {
  if (result != PDResultOK) throw ServiceObjectException(result, L"", function, kSourceFile, __LINE__);
}

ZUVI::Page PageOf(const Ptr<BLDocument>& document, uint32_t index) {
  if (!document) Check(SOResult::kInvalidArgument, "WidgetEditObject");
  _PDPageRec* raw = nullptr;
  document->GetPage(index, &raw);
  return ZUVI::Page(raw, true);
}

SL::RectF TopFirst(SL::RectF r) {
  if (r.y2 > r.y1) std::swap(r.y1, r.y2);
  return r;
}

bool Finite(const SL::RectF& r) {
  return std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) && std::isfinite(r.y2);
}

}  // namespace

// PageOf reads document_, as the parameter has been moved from; document_ must therefore be
// declared before page_ in the class.
WidgetEditObject::WidgetEditObject(Ptr<BLDocument> document, uint32_t pageIndex, const AnnotHolder& annot,
                                   Ptr<BLSnapData> snap)
    : document_(std::move(document)),
      pageIndex_(pageIndex),
      page_(PageOf(document_, pageIndex)),
      annot_(annot),
      snapData_(std::move(snap)) {
  SLRectF rect{0, 0, 0, 0};
  Check(ZUVI_DOC(PDAnnotGetRect)(annot_.get(), &rect), "WidgetEditObject");
  operationRect_ = SL::RectF(rect);
  Check(ZUVI_DOC(PDAnnotGetSubtype)(annot_.get(), &subtype_), "WidgetEditObject");
}

SL::RectF WidgetEditObject::GetRect() const {
  SLRectF rect{0, 0, 0, 0};
  Check(ZUVI_DOC(PDAnnotGetRect)(annot_.get(), &rect), "GetRect");
  return SL::RectF(rect);
}

bool WidgetEditObject::HitTest(const SL::PointF& point) const { return GetRect().Contains(point); }

// A rectangle that still overlaps the box may hang over its edge. One fully outside is moved back
// by the gap plus its own size, until it lies inside against that edge: with a box from 0 to 600,
// x from -150 to -50 moves by 150 and becomes 0 to 100.
SL::RectF KeepOnCropBox(const SL::RectF& proposed, const SL::RectF& crop) {
  const float cL = crop.x1, cT = crop.y1, cR = crop.x2, cB = crop.y2;
  if (proposed.HasIntersection(crop)) return proposed;
  const SL::RectF r = TopFirst(proposed);
  const float left = r.x1, right = r.x2, top = r.y1, bottom = r.y2;
  const float w = std::fabs(right - left), h = top - bottom;
  float dx = 0.0f, dy = 0.0f;
  if (cR > right && left > cL)
    dx = 0.0f;
  else if (cL > right)
    dx = cL - right + w;
  else if (left > cR)
    dx = cR - left - w;
  if (cT > top && bottom > cB)
    dy = 0.0f;
  else if (cB > top)
    dy = cB - top + h;
  else if (bottom > cT)
    dy = cT - bottom - h;
  // Only touching the box: pushed in by the overshoot.
  if (dx == 0.0f && dy == 0.0f) {
    // With the box's left edge at 0, x from -100 to 0 meets none of the branches above, and the
    // shift of 100 comes from here.
    dx = cL > left ? cL - left : (right > cR ? cR - right : 0.0f);
    dy = top > cT ? cT - top : (cB > bottom ? cB - bottom : 0.0f);
  }
  return SL::RectF(left + dx, top + dy, right + dx, bottom + dy);
}

void WidgetEditObject::SetOperationRect(const SL::RectF& rect) {
  operationRect_ = KeepOnCropBox(rect, page_.GetCropBox());
}

// An unchanged rectangle runs no command, but the snap information and the operation are reset all
// the same.
void WidgetEditObject::EndOperation() {
  snapInfo_ = nullptr;
  // A rectangle that is not a number everywhere (a damaged widget, a
  // runaway step) would be written into the file: it is dropped instead.
  if (Finite(operationRect_) && GetRect() != operationRect_) {
    operationRect_ = TopFirst(operationRect_);
    AnnotSetRectParams params{document_.get(), pageIndex_, annot_.get(), operationRect_};
    document_->Do(kSetRectAtom, &params, nullptr);
  }
  operation_ = kTransformNone;
}

int32_t WidgetEditObject::Delete() {
  AnnotCommandParams params{document_.get(), pageIndex_, annot_.get()};
  // The command's result is returned and not raised, unlike the failures that Check handles.
  return document_->Do(kDeleteAtom, &params, nullptr);
}

}  // namespace forms
