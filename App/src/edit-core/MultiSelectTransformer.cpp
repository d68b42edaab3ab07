/*
 * Applies one matrix to a group of page objects and writes the result into each object as one undo
 * step. The constructor measures the union of the objects' boxes as the base rectangle, and the
 * frames are that rectangle mapped through the committed or the running transform. A gesture calls
 * StartOperation, then SetOperationTransform for each movement, then EndOperation, which hands the
 * objects only the difference between the two transforms. The object list is shared with its other
 * holders, so loops that call into objects walk a copy.
 */
#include "MultiSelectTransformer.h"

#include <boost/make_shared.hpp>
#include <algorithm>
#include <cmath>
#include <utility>

#include "logger/Logger.h"
#include "service-common/so_result.h"

namespace edit {

namespace {

bool Finite(const SL::Matrix& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.h) && std::isfinite(m.v);
}

// Takes in all four corners, because the extremes of a rotated quad can lie at any of them.
SL::RectF BoundsOf(const SL::Quad& q) {
  const SLPointF points[] = {q.p1, q.p2, q.p3, q.p4};
  return SL::RectF(points, 4);
}

SL::PointF Midpoint(const SL::PointF& a, const SL::PointF& b) {
  return SL::PointF(a.x + (b.x - a.x) * 0.5f, a.y + (b.y - a.y) * 0.5f);
}

}  // namespace

_MatrixDecompose::_MatrixDecompose(const SL::Matrix& m) : translateX(m.h), translateY(m.v) {
  scaleX = std::sqrt(m.a * m.a + m.b * m.b);
  // A group scaled to nothing has no direction: everything but the
  // translation reads 0 instead of dividing by zero.
  if (scaleX == 0.0f) {
    scaleY = 0.0f;
    rotation = 0.0f;
    shear = 0.0f;
    return;
  }
  const float a = m.a / scaleX;
  const float b = m.b / scaleX;
  // With the first row scaled to length 1, this is the determinant divided by scaleX, so a
  // mirrored matrix gives a negative scaleY. For a=0, b=2, c=-3, d=0 the scales are 2 and 3 and
  // the rotation is a quarter turn.
  scaleY = a * m.d - b * m.c;
  rotation = std::atan2(b, a);
  shear = scaleY == 0.0f ? 0.0f : (a + b) * ((m.c + m.d - (a - b) * scaleY) / scaleY);
}

CommandTransactionScope::CommandTransactionScope(Ptr<BLDocument> document) : document_(std::move(document)) {
  // Thrown before the transaction begins. The destructor does not run after a throwing
  // constructor, so no end call is made without its begin.
  if (!document_) {
    throw ServiceObjectException(SOResult::kFailed, L"Not initialized", "CommandTransactionScope", __FILE__, __LINE__);
  }
  document_->BeginCommandTransaction();
}

CommandTransactionScope::~CommandTransactionScope() {
  try {
    document_->EndCommandTransaction();
  } catch (const ServiceObjectException& e) {
    ORLO_LOG(1) << L"Closing a command transaction failed, code: " << e.GetCode() << L", " << e.GetMessage();
  } catch (const std::exception& e) {
    ORLO_LOG(1) << L"Closing a command transaction failed: " << e.what();
  }
}

// A null list becomes an empty one, since the other methods dereference objects_ unchecked. A null
// document is accepted here, but Delete, or a commit that has objects, then throws from
// CommandTransactionScope.
MultiSelectTransformer::MultiSelectTransformer(Ptr<BLDocument> document, uint32_t pageIndex, EditObjectsPtr objects,
                                               Ptr<BLSnapData> snapData)
    : document_(std::move(document)),
      pageIndex_(pageIndex),
      objects_(objects ? std::move(objects) : boost::make_shared<EditObjects>()),
      snapData_(std::move(snapData)) {
  _PDPageRec* page = nullptr;
  if (document_) document_->GetPage(pageIndex_, &page);
  page_ = ZUVI::Page(page, true);
  ResetUserSpaceRect();
}

void MultiSelectTransformer::ResetUserSpaceRect() {
  // The first box replaces the old rectangle instead of joining it, so stale extents drop out.
  // With no objects the old rectangle stays.
  bool first = true;
  for (const auto& object : EditObjects(*objects_)) {
    SLQuad quad{};
    object->GetBounds(&quad);
    const SL::RectF box = BoundsOf(quad);
    userSpaceRect_ = first ? box : SL::RectF::Union(userSpaceRect_, box);
    first = false;
  }
}

void MultiSelectTransformer::RemoveObject(const Ptr<EditCoreObject>& object) {
  auto found = std::find_if(objects_->begin(), objects_->end(),
                            [&](const Ptr<EditCoreObject>& o) { return o.get() == object.get(); });
  if (found == objects_->end()) return;
  objects_->erase(found);
  ResetUserSpaceRect();
}

void MultiSelectTransformer::StartOperation(BL::TransformType type) {
  operation_ = type;
  // Starting from the committed transform makes an operation that never sets a new one end without
  // touching the document.
  operationTransform_ = transform_;
}

void MultiSelectTransformer::SetOperationTransform(const SL::Matrix& transform) {
  // This is the whole transform from the base rectangle, not a step since the previous call;
  // EndOperation works out the step.
  operationTransform_ = transform;
  changed_();
}

void MultiSelectTransformer::EndOperation() {
  snapInfo_ = nullptr;
  if (transform_ == operationTransform_) {
    operation_ = BL::kTransformNone;
    return;
  }
  SL::Matrix inverse;
  if (!transform_.Invert(&inverse)) inverse = SL::Matrix();
  // The objects already carry transform_, so only the rest may be applied. If 10 units of shift
  // are committed and the operation stands at 25, each object moves by 15.
  const SL::Matrix delta = inverse * operationTransform_;
  // A transform with an infinite or undefined entry (a damaged gesture)
  // would write it into the page: nothing is committed.
  if (!Finite(delta) || !Finite(operationTransform_)) {
    operation_ = BL::kTransformNone;
    return;
  }
  bool corrected = false;
  // Holds references to the objects and keeps the loop valid even if a call below changes the
  // shared list.
  const EditObjects objects(*objects_);
  if (!objects.empty()) {
    CommandTransactionScope transaction(document_);
    for (const auto& object : objects) {
      SL::Matrix matrix;
      object->GetCTM(&matrix);
      const SL::Matrix next = matrix * delta;
      if (!Finite(next)) continue;
      bool changed = false;
      object->SetEditCTM(&next, &changed);
      corrected = corrected || changed;
      object->ApplyEdit();
    }
  }
  if (corrected) {
    // The rectangle is measured again from where the objects now are, so the transform restarts
    // from the default matrix; keeping it would count the movement twice in the frame.
    ResetUserSpaceRect();
    operationTransform_ = SL::Matrix();
  }
  transform_ = operationTransform_;
  // Listeners run while operation_ is still set, but both transforms are equal by now, so either
  // frame gives them the same answer.
  changed_();
  operation_ = BL::kTransformNone;
}

SL::Quad MultiSelectTransformer::FrameUnder(const SL::Matrix& m) const {
  const SL::RectF& r = userSpaceRect_;
  return m.MapQuad(SL::Quad(SL::PointF(r.x1, r.y1), SL::PointF(r.x2, r.y1), SL::PointF(r.x1, r.y2),
                            SL::PointF(r.x2, r.y2)));
}

SL::Quad MultiSelectTransformer::GetBounds() const { return FrameUnder(transform_); }

SL::Quad MultiSelectTransformer::GetOperationBounds() const { return FrameUnder(operationTransform_); }

SL::PointF MultiSelectTransformer::GetRotationOrigin() const {
  const SL::Quad q = GetBounds();
  // The corners run p1, p2 along one edge and p3, p4 along the opposite one, so p1-p4 and p2-p3
  // are the diagonals.
  return Midpoint(Midpoint(q.p1, q.p4), Midpoint(q.p2, q.p3));
}

bool MultiSelectTransformer::HitTest(const SL::PointF& point) const {
  // Asks the objects, not the frame: a point in a gap between two objects is a miss.
  for (const auto& object : EditObjects(*objects_)) {
    bool hit = false;
    object->HitTestPoint(&point, &hit);
    if (hit) return true;
  }
  return false;
}

void MultiSelectTransformer::Delete() {
  const EditObjects objects(*objects_);
  CommandTransactionScope transaction(document_);
  for (const auto& object : objects) object->Delete();
}

SL::PointF MultiSelectTransformer::GetPosition_PropertyTest() const {
  const _MatrixDecompose d(CurrentTransform());
  return SL::PointF(d.translateX, d.translateY);
}

float MultiSelectTransformer::GetRotation_PropertyTest() const { return _MatrixDecompose(CurrentTransform()).rotation; }

SL::PointF MultiSelectTransformer::GetScaling_PropertyTest() const {
  const _MatrixDecompose d(CurrentTransform());
  return SL::PointF(d.scaleX, d.scaleY);
}

}  // namespace edit
