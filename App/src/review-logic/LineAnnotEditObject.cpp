/*
 * Holds two sets of ends for one line: the stored ones, which the getters read from the model
 * again on every call, and the operation's own, which begin as a copy and change through the two
 * setters. EndOperation compares the sets, sends a command to the document if they differ, and
 * puts the operation back to kTransformNone. Until then a move leaves the annotation itself
 * untouched.
 */
#include "LineAnnotEditObject.h"

#include <cmath>

#include "bl/AnnotCommands.h"
#include "logger/Logger.h"
#include "service-common/so_result.h"
#include "support-proxy/atom_of.h"

namespace review {

namespace {

using SL::AtomOf;

const uint32_t kSetPointsAtom = AtomOf("LineAnnot_SetPoints");
const uint32_t kDeleteAtom = AtomOf("Annot_Delete");

ZUVI::Page PageOf(const SODetails::BasicServiceObjectPtr<BLDocument>& document, uint32_t index) {
  if (!document)
    throw ServiceObjectException(SOResult::kInvalidArgument, L"Bad param", "LineAnnotEditObject", __FILE__, __LINE__);
  _PDPageRec* raw = nullptr;
  document->GetPage(index, &raw);
  return ZUVI::Page(raw, true);
}

bool Finite(const SL::PointF& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

LineAnnotEditObject::LineAnnotEditObject(SODetails::BasicServiceObjectPtr<BLDocument> document, uint32_t pageIndex,
                                         _PDAnnotRec* annot)
    : document_(std::move(document)), pageIndex_(pageIndex), annot_(annot, false) {
  page_ = PageOf(document_, pageIndex_);
  // Starting on the stored ends means that an operation ended without a move finds nothing changed
  // and sends no command.
  ReadPoints(&operationStart_, &operationEnd_);
}

void LineAnnotEditObject::ReportFailedRead(const char* what, int32_t code) const {
  // The flag is shared by both kinds of read: after failed end points, a failed rectangle is not
  // logged either. Painting reads these values again and again, so without it the log would fill
  // up.
  if (reported_) return;
  reported_ = true;
  ORLO_LOG(1) << L"The line under editing could not be read (" << what << L"), code: " << code;
}

void LineAnnotEditObject::ReadPoints(SL::PointF* start, SL::PointF* end) const {
  SLPointF s{0.0f, 0.0f}, e{0.0f, 0.0f};
  const int32_t r = ZUVI_DOC(PDLineAnnotGetBoundaryPoints)(annot_.get(), &s, &e);
  if (r != PDResultOK) {
    ReportFailedRead("end points", r);
    s = e = SLPointF{0.0f, 0.0f};
  }
  *start = SL::PointF(s);
  *end = SL::PointF(e);
}

SL::PointF LineAnnotEditObject::GetStartPoint() const {
  SL::PointF s, e;
  ReadPoints(&s, &e);
  return s;
}

SL::PointF LineAnnotEditObject::GetEndPoint() const {
  SL::PointF s, e;
  ReadPoints(&s, &e);
  return e;
}

SL::RectF LineAnnotEditObject::GetRect() const {
  SLRectF rect{0.0f, 0.0f, 0.0f, 0.0f};
  const int32_t r = ZUVI_DOC(PDAnnotGetRect)(annot_.get(), &rect);
  if (r != PDResultOK) {
    ReportFailedRead("rectangle", r);
    rect = SLRectF{0.0f, 0.0f, 0.0f, 0.0f};
  }
  return SL::RectF(rect);
}

void LineAnnotEditObject::SetOperationStartPoint(const SL::PointF& point) {
  const SL::RectF crop = page_.GetCropBox();
  // The other end is tested as it stands in the operation, so in a move of both ends the order of
  // the setter calls counts: the one set first is judged against the old position of the other.
  // With a crop box from 0 to 600 and the end at x = 100, a start at x = 700 is accepted; with the
  // end at x = 650 it falls back to the stored start.
  if (crop.Contains(operationEnd_) || crop.Contains(point))
    operationStart_ = point;
  else
    operationStart_ = GetStartPoint();
}

void LineAnnotEditObject::SetOperationEndPoint(const SL::PointF& point) {
  const SL::RectF crop = page_.GetCropBox();
  if (crop.Contains(operationStart_) || crop.Contains(point))
    operationEnd_ = point;
  else
    operationEnd_ = GetEndPoint();
}

void LineAnnotEditObject::EndOperation() {
  SL::PointF s, e;
  ReadPoints(&s, &e);
  // The comparison is exact. An end that is NaN differs from everything, itself included, so it
  // counts as changed and needs the Finite test below to stop it.
  const bool unchanged = operationStart_.x == s.x && operationStart_.y == s.y && operationEnd_.x == e.x &&
                         operationEnd_.y == e.y;
  // Ends that are no numbers (a damaged line, a runaway move) would be
  // written into the file: the move is dropped instead.
  if (!unchanged && Finite(operationStart_) && Finite(operationEnd_)) {
    LineAnnotSetPointsParams params{document_.get(), pageIndex_, annot_.get(), operationStart_, operationEnd_};
    document_->Do(kSetPointsAtom, &params, nullptr);
  }
  // Reached whether or not a command was sent, so a dropped move ends the operation too.
  operation_ = kTransformNone;
}

void LineAnnotEditObject::Delete() {
  AnnotCommandParams params{document_.get(), pageIndex_, annot_.get()};
  document_->Do(kDeleteAtom, &params, nullptr);
}

}  // namespace review
