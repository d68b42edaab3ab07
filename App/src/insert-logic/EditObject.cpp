#include "EditObject.h"

namespace edit {

EditObject::EditObject(insert::Ptr<BLDocument> document, uint32_t pageIndex)
    : document_(std::move(document)), pageIndex_(pageIndex) {
  // An object of no page has no page to hold.
  if (pageIndex_ != insert::kNoPage) page_ = insert::PageOf(document_, pageIndex_);
}

bool EditObject::SetEditCTM(const SL::Matrix& matrix) {
  const SL::RectF crop = page_.GetCropBox();
  const SL::Quad outline = matrix.MapQuad(insert::QuadOf(GetObjectSpaceRect()));
  const SL::PointF shift = insert::ShiftOntoCropBox(outline, crop);
  edit_ = matrix;
  if (shift.x != 0 || shift.y != 0) edit_ = matrix * SL::Matrix(1, 0, 0, 1, shift.x, shift.y);
  return edit_ != matrix;
}

SL::Quad EditObject::GetBounds() const { return GetCTM().MapQuad(insert::QuadOf(GetObjectSpaceRect())); }

SL::Quad EditObject::GetEditBounds() const { return edit_.MapQuad(insert::QuadOf(GetObjectSpaceRect())); }

bool EditObject::IsEqual(const std::shared_ptr<EditObject>& other) const {
  if (!other || other->GetObjectType() != GetObjectType()) return false;
  return other->document_.get() == document_.get() && other->pageIndex_ == pageIndex_ && CompareInternals(other);
}

}  // namespace edit
