// What the clipping-path editor works on: all clip elements of one page
// element (the collection), and one of them by its index (the object),
// with the state of a move, scale or rotation in progress.
#pragma once

#include <memory>

#include "InsertCommon.h"
#include "bl/detail/EditCoreObject.h"

namespace BL {

class ClipEditObject;

class ClipEditCollection {
 public:
  ClipEditCollection(insert::Ptr<BLDocument> document, uint32_t pageIndex, insert::ElementRef element);

  insert::ElementRef GetElement() const { return element_; }
  uint32_t GetPageIndex() const { return pageIndex_; }
  // The box of the element's whole clip; zero without a clip.
  SL::RectF GetBound() const;
  bool HitTest(const SL::PointF& point) const;
  // The clip element under the point, the later one where they overlap.
  std::shared_ptr<ClipEditObject> GetClipObjectAtPoint(const SL::PointF& point) const;
  // Adds a rectangle (lower-left corner first) as the last clip element,
  // undoably.
  std::shared_ptr<ClipEditObject> NewClipObject(const SL::RectF& rect);

 private:
  insert::Ptr<BLDocument> document_;
  uint32_t pageIndex_;
  ZUVI::Page page_;
  insert::ElementRef element_;
};

class ClipEditObject {
 public:
  ClipEditObject(insert::Ptr<BLDocument> document, uint32_t pageIndex, insert::ElementRef element,
                 uint32_t clipIndex);

  void SetCollection(std::shared_ptr<ClipEditCollection> collection) { collection_ = std::move(collection); }
  // Fetched anew by index on every call: empty without a clip or beyond it.
  insert::ElementRef GetClipElement() const;
  insert::ElementRef GetElement() const { return element_; }
  uint32_t GetPageIndex() const { return pageIndex_; }
  uint32_t GetClipIndex() const { return clipIndex_; }
  SL::RectF GetBound() const;
  SL::Quad GetBounds() const;
  SL::RectF GetUserSpaceRect() const;
  bool HitTest(const SL::PointF& point) const;
  SL::Quad GetOperationBounds() const;

  SL::Matrix GetTransform() const { return transform_; }
  void SetOperationTransform(const SL::Matrix& m) { operationTransform_ = m; }
  SL::Matrix GetOperationTransform() const { return operationTransform_; }
  bool IsPerformingOperation() const { return operationType_ != kTransformNone; }
  TransformType GetOperationType() const { return operationType_; }
  void BeginOperation(TransformType type);
  // Commits a matrix that changed by more than the matrix tolerance; when
  // the command is refused its exception passes on and the matrix stays.
  void EndOperation();
  void Delete();

 private:
  std::shared_ptr<ClipEditCollection> collection_;
  insert::Ptr<BLDocument> document_;
  uint32_t pageIndex_;
  ZUVI::Page page_;
  insert::ElementRef element_;
  uint32_t clipIndex_;
  SL::Matrix transform_;
  TransformType operationType_ = kTransformNone;
  SL::Matrix operationTransform_;
};

using ClipEditCollectionPtr = std::shared_ptr<ClipEditCollection>;
using ClipEditObjectPtr = std::shared_ptr<ClipEditObject>;

}  // namespace BL
