/*
 * Holds the pending rectangle and angle of a stamp edit and turns them into document commands.
 * Setters change only this object; the annotation changes when EndOperation or Delete sends a
 * command through the document. Between operations the pending rectangle is meant to match the
 * document's, as a difference is what EndOperation takes for a move or resize.
 */
#include "StampAnnotEditObject.h"

#include <cmath>
#include <utility>

#include "bl/AnnotCommands.h"
#include "service-common/so_result.h"
#include "support-proxy/atom_of.h"

namespace review {

namespace {

using SL::AtomOf;

const uint32_t kStampAtom = AtomOf("Stamp");
const uint32_t kRotateAtom = AtomOf("StampAnnot_Rotate");
const uint32_t kSetRectAtom = AtomOf("Annot_SetRect");
const uint32_t kDeleteAtom = AtomOf("Annot_Delete");

constexpr const char* kConstructor = "StampAnnotEditObject";

// Turns a failed read into an exception with the result code and the caller's name, so callers
// never go on with the zero rectangle.
SL::RectF ReadRect(_PDAnnotRec* annot, const char* function) {
  SLRectF rect{0.0f, 0.0f, 0.0f, 0.0f};
  const int32_t r = ZUVI_DOC(PDAnnotGetRect)(annot, &rect);
  if (r != PDResultOK) throw ServiceObjectException(r, L"", function, __FILE__, __LINE__);
  return SL::RectF(rect);
}

bool Finite(const SL::RectF& r) {
  return std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) && std::isfinite(r.y2);
}

}  // namespace

StampAnnotEditObject::StampAnnotEditObject(SODetails::BasicServiceObjectPtr<BLDocument> document, uint32_t pageIndex,
                                           StampAnnotHandle annot, SODetails::BasicServiceObjectPtr<BLSnapData> snap)
    : document_(std::move(document)), pageIndex_(pageIndex), annot_(std::move(annot)), snapData_(std::move(snap)) {
  if (!document_ || !annot_.get())
    throw ServiceObjectException(SOResult::kFailed, L"Not initialized", kConstructor, __FILE__, __LINE__);
  _PDPageRec* raw = nullptr;
  document_->GetPage(pageIndex_, &raw);
  page_ = ZUVI::Page(raw, true);
  // Starting from the document's rectangle lets EndOperation see no difference until an operation
  // sets another one.
  operationRect_ = ReadRect(annot_.get(), kConstructor);
  uint32_t subtype = SL::kNoAtom;
  const int32_t r = ZUVI_DOC(PDAnnotGetSubtype)(annot_.get(), &subtype);
  if (r != PDResultOK) throw ServiceObjectException(r, L"", kConstructor, __FILE__, __LINE__);
  if (subtype != kStampAtom)
    throw ServiceObjectException(SOResult::kFailed, L"Not initialized", kConstructor, __FILE__, __LINE__);
}

// Read afresh on each call, so during a drag it still gives the rectangle from before the drag.
SL::RectF StampAnnotEditObject::GetRect() const { return ReadRect(annot_.get(), "GetRect"); }

void StampAnnotEditObject::SetOperationRect(const SL::RectF& rect) {
  const SL::RectF crop = page_ ? page_.GetCropBox() : SL::RectF();
  // Overlapping the crop box in part is enough; the rectangle is then kept as given, overhang
  // included.
  if (rect.HasIntersection(crop)) {
    operationRect_ = rect;
    return;
  }
  float left = rect.x1, top = rect.y1, right = rect.x2, bottom = rect.y2;
  if (bottom > top) std::swap(top, bottom);
  const float w = std::fabs(right - left), h = top - bottom;
  const float cl = crop.Left(), cr = crop.Right(), ct = crop.Top(), cb = crop.Bottom();
  float dx = 0.0f, dy = 0.0f;
  if (!(left > cl && right < cr)) {
    // Moves the rectangle just inside the edge it has passed: with a crop box from 0 to 600, one
    // from 650 to 700 gets dx = 600 - 650 - 50 = -100 and lands on 550 to 600.
    if (cl > right)
      dx = cl - right + w;
    else if (left > cr)
      dx = cr - left - w;
  }
  if (!(top < ct && bottom > cb)) {
    if (cb > top)
      dy = cb - top + h;
    else if (bottom > ct)
      dy = ct - bottom - h;
  }
  // Touching the crop box from outside, or without area: the overhang.
  if (dx == 0.0f && dy == 0.0f) {
    // With the same crop box, a rectangle from 600 to 650 passes no edge above, but overhangs by
    // 50 and is moved to 550 to 600.
    dx = cl > left ? cl - left : right > cr ? cr - right : 0.0f;
    dy = top > ct ? ct - top : cb > bottom ? cb - bottom : 0.0f;
  }
  operationRect_ = SL::RectF(left + dx, top + dy, right + dx, bottom + dy);
}

void StampAnnotEditObject::EndOperation() {
  snapInfo_ = nullptr;
  const TransformType ended = operation_;
  // Whatever the document answers, the drag is over.
  operation_ = kTransformNone;
  if (ended == kTransformRotate) {
    // The angle is taken out and cleared before the command runs, so an exception cannot carry it
    // into the next operation.
    const float angle = operationRotate_;
    operationRotate_ = 0.0f;
    // A zero angle sends no command and so leaves no undo step.
    if (angle != 0.0f && std::isfinite(angle)) {
      StampAnnotRotateParams params{document_.get(), pageIndex_, annot_.get(), angle};
      try {
        document_->Do(kRotateAtom, &params, nullptr);
      } catch (const ServiceObjectException& e) {
        // A stamp whose appearance cannot turn (none, or an image) is
        // refused: it stays as it was and the user sees it unturned.
        if (e.GetCode() != SOResult::kInvalidArgument) throw;
      }
      // Turning can change the stamp's rectangle. It is read again, also after a refusal, or the
      // next operation could mistake the old one for a resize.
      operationRect_ = GetRect();
    }
  } else if (operationRect_ != GetRect()) {
    SL::RectF ordered = operationRect_;
    // The command gets the larger y first, as top, the order GetRect uses.
    if (ordered.y2 > ordered.y1) std::swap(ordered.y1, ordered.y2);
    // A rectangle without width or height, or one that is no numbers, would
    // leave a stamp nobody can see or a file nobody can read: the drag is
    // dropped instead.
    if (Finite(ordered) && ordered.x1 != ordered.x2 && ordered.y1 != ordered.y2) {
      AnnotSetRectParams params{document_.get(), pageIndex_, annot_.get(), ordered};
      document_->Do(kSetRectAtom, &params, nullptr);
      operationRect_ = ordered;
    } else {
      // Dropping the drag also resets the pending rectangle, so the stamp shows where it really
      // is.
      operationRect_ = GetRect();
    }
  }
}

// An exception from the command reaches the caller, and the pending state is left as it is.
void StampAnnotEditObject::Delete() {
  AnnotCommandParams params{document_.get(), pageIndex_, annot_.get()};
  document_->Do(kDeleteAtom, &params, nullptr);
}

}  // namespace review
