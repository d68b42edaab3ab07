/*
 * Reads the clip of one page element and changes it through undoable commands. The collection
 * searches the clip elements and hands out objects that hold an index, not the clip element
 * itself, so a box or quad is read afresh from the clip each time. A drag runs BeginOperation,
 * then SetOperationTransform as often as needed, then EndOperation, which runs a command only if
 * the matrix changed. Until that command runs the document is untouched, and GetOperationBounds
 * supplies the preview.
 */
#include "ClipEditObjects.h"

#include <cmath>

#include "ClipCommands.h"
#include "support-proxy/atoms.h"

namespace BL {

namespace {

insert::ClipRef ClipOf(_PDEElementRec* element) {
  _PDEClipRec* raw = nullptr;
  if (element) ZUVI_READ(PDEElementGetClip)(element, &raw);
  return insert::ClipRef(raw, true);
}

int32_t CountOf(const insert::ClipRef& clip) {
  int32_t count = 0;
  if (clip) ZUVI_READ(PDEClipGetNumElements)(clip.get(), &count);
  return count;
}

// A text element has no quad of its own: its box stands for it, so that a
// text clip can be found, framed and picked like a path.
SL::Quad QuadOfElement(_PDEElementRec* element) {
  SLQuad quad{};
  // Status 0 means the quad was read; a null element gives an all-zero quad. The corners run top
  // left, top right, bottom left, bottom right, and the edit tool places its handles by that
  // order.
  if (!element || ZUVI_READ(PDEElementGetQuad)(element, &quad) == 0) return SL::Quad(quad);
  const SL::RectF box = insert::BoxOf(element);
  return SL::Quad(SL::PointF(box.Left(), box.Top()), SL::PointF(box.Right(), box.Top()),
                  SL::PointF(box.Left(), box.Bottom()), SL::PointF(box.Right(), box.Bottom()));
}

}  // namespace

ClipEditCollection::ClipEditCollection(insert::Ptr<BLDocument> document, uint32_t pageIndex,
                                       insert::ElementRef element)
    : document_(std::move(document)),
      pageIndex_(pageIndex),
      page_(insert::PageOf(document_, pageIndex)),
      element_(std::move(element)) {}

SL::RectF ClipEditCollection::GetBound() const {
  const insert::ClipRef clip = ClipOf(element_.get());
  SLRectF box{0, 0, 0, 0};
  if (clip) ZUVI_READ(PDEClipGetBBox)(clip.get(), &box);
  return SL::RectF(box);
}

bool ClipEditCollection::HitTest(const SL::PointF& point) const {
  return static_cast<bool>(GetClipObjectAtPoint(point));
}

std::shared_ptr<ClipEditObject> ClipEditCollection::GetClipObjectAtPoint(const SL::PointF& point) const {
  const insert::ClipRef clip = ClipOf(element_.get());
  if (!clip) return {};
  // Counting down lets the element inserted last win. The object comes back without a collection;
  // callers set one.
  for (int32_t i = CountOf(clip) - 1; i >= 0; --i) {
    auto object = std::make_shared<ClipEditObject>(document_, pageIndex_, element_, uint32_t(i));
    if (object->HitTest(point)) return object;
  }
  return {};
}

std::shared_ptr<ClipEditObject> ClipEditCollection::NewClipObject(const SL::RectF& rect) {
  // The count before the insertion is the index of the new element: with elements 0 and 1 present
  // it is 2, and so is the new index. Read after Do, it would be one too high.
  const uint32_t count = uint32_t(CountOf(ClipOf(element_.get())));
  const insert::ElementRef path(ZUVI_WRITE(PDECreatePath)(), true);
  // The segment takes a corner, a width and a height: (20, 30) to (50, 70) becomes 20, 30, 30, 40.
  // fabs mends only the size, so x1 and y1 must already be the smaller values.
  ZUVI_WRITE(PDEPathAddSegment)(path.get(), PDEPathRect, rect.x1, rect.y1, std::fabs(rect.x2 - rect.x1),
                                std::fabs(rect.y2 - rect.y1), 0, 0);
  InsertClipElementParams record{document_, pageIndex_, element_, count, path};
  document_->Do(insert::AtomOf("InsertClipElement"), &record, nullptr);
  return std::make_shared<ClipEditObject>(document_, pageIndex_, element_, count);
}

ClipEditObject::ClipEditObject(insert::Ptr<BLDocument> document, uint32_t pageIndex, insert::ElementRef element,
                               uint32_t clipIndex)
    : document_(std::move(document)),
      pageIndex_(pageIndex),
      page_(insert::PageOf(document_, pageIndex)),
      element_(std::move(element)),
      clipIndex_(clipIndex) {
  // Read from the clip element once; after this only EndOperation changes it.
  if (const insert::ElementRef member = GetClipElement()) transform_ = insert::MatrixOf(member.get());
}

insert::ElementRef ClipEditObject::GetClipElement() const {
  const insert::ClipRef clip = ClipOf(element_.get());
  if (!clip) return {};
  _PDEElementRec* raw = nullptr;
  if (ZUVI_READ(PDEClipGetElement)(clip.get(), int32_t(clipIndex_), &raw) != 0) return {};
  return insert::ElementRef(raw, true);
}

SL::RectF ClipEditObject::GetBound() const {
  const insert::ElementRef member = GetClipElement();
  return member ? insert::BoxOf(member.get()) : SL::RectF();
}

SL::Quad ClipEditObject::GetBounds() const { return QuadOfElement(GetClipElement().get()); }

SL::RectF ClipEditObject::GetUserSpaceRect() const {
  const insert::ElementRef member = GetClipElement();
  if (!member) return SL::RectF();
  // Taking the matrix off the page quad gives the box in the element's own space, where a scale
  // can work along the axes even if the element is rotated on the page.
  return insert::BoundsOf(insert::InverseOrIdentity(transform_).MapQuad(QuadOfElement(member.get())));
}

bool ClipEditObject::HitTest(const SL::PointF& point) const {
  const insert::ElementRef member = GetClipElement();
  return member && QuadOfElement(member.get()).Contains(point);
}

SL::Quad ClipEditObject::GetOperationBounds() const {
  const insert::ElementRef member = GetClipElement();
  if (!member) return SL::Quad();
  // Swaps the committed matrix for the trial one: with a committed shift of 10 and a trial shift
  // of 30, a corner at x = 110 goes back to 100 and on to 130.
  return operationTransform_.MapQuad(insert::InverseOrIdentity(transform_).MapQuad(QuadOfElement(member.get())));
}

void ClipEditObject::BeginOperation(TransformType type) {
  operationType_ = type;
  // Starting from the present matrix makes a press and release without movement end with both
  // equal, so no command is run.
  operationTransform_ = transform_;
}

void ClipEditObject::EndOperation() {
  // Before any operation the operation matrix is the identity: committing
  // it would undo the clip element's own placement.
  if (operationType_ == kTransformNone) return;
  if (operationTransform_ != transform_) {
    const SL::Matrix was = transform_;
    transform_ = operationTransform_;
    ChangeClipElementMatrixParams record{document_, pageIndex_, element_, clipIndex_, transform_};
    // The operation is over even when the command fails.
    operationType_ = kTransformNone;
    try {
      document_->Do(insert::AtomOf("ChangeClipElementMatrix"), &record, nullptr);
    } catch (...) {
      // Refused (a text clip cannot be copied with a new matrix): the clip
      // element kept its matrix, and the next drag must start from it.
      transform_ = was;
      throw;
    }
  }
  operationType_ = kTransformNone;
}

void ClipEditObject::Delete() {
  DeleteClipElementParams record{document_, pageIndex_, element_, clipIndex_};
  document_->Do(insert::AtomOf("DeleteClipElement"), &record, nullptr);
}

}  // namespace BL
