/*
 * Holds the proposed rectangle of one annotation during a move or resize and writes it through
 * document commands. SetOperationRect can run many times and changes only operationRect_; the
 * annotation itself changes when EndOperation or Delete runs a command. Until then GetRect and
 * HitTest answer from the annotation's old place. Failed reads of the annotation's rectangle or
 * subtype throw, while a command's ServiceObjectException comes back as a result code.
 */
#include "AnnotEditObject.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "bl/AnnotCommands.h"
#include "service-common/so_result.h"
#include "support-proxy/atom_of.h"

namespace review {

namespace {

constexpr const char kSourceFile[] = __FILE__;

using SL::AtomOf;

const uint32_t kSetRectAtom = AtomOf("Annot_SetRect");
const uint32_t kDeleteAtom = AtomOf("Annot_Delete");

void Check(int32_t result, const char* function) {
  if (result != PDResultOK) throw ServiceObjectException(result, L"", function, kSourceFile, __LINE__);
}

ZUVI::Page PageOf(const Ptr<BLDocument>& document, uint32_t index) {
  if (!document) Check(SOResult::kInvalidArgument, "AnnotEditObject");
  _PDPageRec* raw = nullptr;
  document->GetPage(index, &raw);
  return ZUVI::Page(raw, true);
}

// Only the vertical pair is put in order; the horizontal one stays as given.
SL::RectF TopFirst(SL::RectF r) {
  if (r.y2 > r.y1) std::swap(r.y1, r.y2);
  return r;
}

}  // namespace

// page_ is read through the document_ member because the parameter has been moved from by then.
// The proposed rectangle starts equal to the annotation's own, so a click without a drag writes
// nothing.
AnnotEditObject::AnnotEditObject(Ptr<BLDocument> document, uint32_t pageIndex, const BL::AnnotWrapper& annot,
                                 Ptr<BLSnapData> snapData)
    : document_(std::move(document)),
      pageIndex_(pageIndex),
      page_(PageOf(document_, pageIndex)),
      annot_(annot),
      snapData_(std::move(snapData)) {
  SLRectF rect{0, 0, 0, 0};
  Check(ZUVI_DOC(PDAnnotGetRect)(annot_.get(), &rect), "AnnotEditObject");
  operationRect_ = SL::RectF(rect);
  Check(ZUVI_DOC(PDAnnotGetSubtype)(annot_.get(), &subtype_), "AnnotEditObject");
}

SL::RectF AnnotEditObject::GetRect() const {
  SLRectF rect{0, 0, 0, 0};
  Check(ZUVI_DOC(PDAnnotGetRect)(annot_.get(), &rect), "GetRect");
  return SL::RectF(rect);
}

// A failed lookup counts as not on the page, which makes the tool finish.
bool AnnotEditObject::IsOnPage() const {
  int32_t index = -1;
  return ZUVI_DOC(PDPageGetAnnotIndex)(page_.get(), annot_.get(), &index) == PDResultOK && index >= 0;
}

bool AnnotEditObject::HitTest(const SL::PointF& point) const { return GetRect().Contains(point); }

SL::RectF BringOntoCropBox(const SL::RectF& proposed, const SL::RectF& given) {
  // A file may give its crop box from any corner.
  const float cL = std::min(given.x1, given.x2), cR = std::max(given.x1, given.x2);
  const float cT = std::max(given.y1, given.y2), cB = std::min(given.y1, given.y2);
  const SL::RectF crop(cL, cT, cR, cB);
  // Any overlap is enough: a rectangle partly outside the box is left where it is.
  if (proposed.HasIntersection(crop)) return proposed;
  const SL::RectF r = TopFirst(proposed);
  const float left = r.x1, right = r.x2, top = r.y1, bottom = r.y2;
  // The size is kept and only the position changes. With a box from 0 to 600, a rectangle from 650
  // to 700 gets dx = 600 - 650 - 50 = -100 and ends at 550 to 600, just inside.
  const float w = std::fabs(right - left), h = std::fabs(top - bottom);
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
    // With the same box, a rectangle from 600 to 650 overshoots by 50 and also ends at 550 to 600.
    dx = cL > left ? cL - left : (right > cR ? cR - right : 0.0f);
    dy = top > cT ? cT - top : (cB > bottom ? cB - bottom : 0.0f);
  }
  return SL::RectF(left + dx, top + dy, right + dx, bottom + dy);
}

void AnnotEditObject::SetOperationRect(const SL::RectF& rect) {
  operationRect_ = BringOntoCropBox(rect, page_.GetCropBox());
}

void AnnotEditObject::EndOperation() {
  snapInfo_ = nullptr;
  // A rectangle that is not a number everywhere (a damaged annotation, a
  // runaway step) would be written into the file: it is dropped instead.
  const bool finite = std::isfinite(operationRect_.x1) && std::isfinite(operationRect_.y1) &&
                      std::isfinite(operationRect_.x2) && std::isfinite(operationRect_.y2);
  // An unchanged rectangle runs no command, so the document is not touched.
  if (finite && GetRect() != operationRect_) {
    operationRect_ = TopFirst(operationRect_);
    AnnotSetRectParams params{document_.get(), pageIndex_, annot_.get(), operationRect_};
    Run(kSetRectAtom, &params);
  }
  // Reached after a dropped or failed write too, so the next pointer move does not continue the
  // old drag.
  operation_ = kTransformNone;
}

int32_t AnnotEditObject::Delete() {
  AnnotCommandParams params{document_.get(), pageIndex_, annot_.get()};
  return Run(kDeleteAtom, &params);
}

// A command that fails (the annotation's page left the document, say)
// changes nothing; its result is the answer, never an exception out of the
// tool that asked.
int32_t AnnotEditObject::Run(uint32_t command, void* params) {
  try {
    return document_->Do(command, params, nullptr);
  } catch (const ServiceObjectException& e) {
    return e.GetCode();
  }
}

}  // namespace review
