// The model of cropping one image of a page: the image element, its size
// in pixels and the crop rectangle chosen so far (pixels, y up from the
// image's bottom edge). Nothing reaches the document before ApplyCrop.
#pragma once

#include <memory>

#include "InsertCommon.h"
#include "bl/detail/EditCoreObject.h"

namespace edit {

using TransformType = BL::TransformType;
using AnchorPlace = BL::AnchorPlace;

// Equal when their normalised edges are; corner order does not count.
bool SameRect(const SL::RectI& a, const SL::RectI& b);

class ImageCropTransformer {
 public:
  // Throws 0x2000A for an element that is no image.
  ImageCropTransformer(insert::Ptr<BLDocument> document, uint32_t pageIndex, insert::ElementRef element);

  uint32_t GetPageIndex() const { return pageIndex_; }
  insert::ElementRef GetElement() const { return element_; }
  int32_t GetImageWidth() const { return width_; }
  int32_t GetImageHeight() const { return height_; }
  SL::RectI GetCropRect() const { return crop_; }
  SL::Matrix GetTransform() const { return insert::MatrixOf(element_.get()); }
  SL::Quad GetBounds() const { return QuadOfPixels(crop_); }
  SL::Quad GetOperationBounds() const { return QuadOfPixels(operationCrop_); }
  SL::Quad GetImageBounds() const;
  SL::RectF GetBBox() const;
  bool HitTest(const SL::PointF& point) const { return GetBounds().Contains(point); }
  bool IsPerformingOperation() const { return operationType_ != BL::kTransformNone; }
  TransformType GetOperationType() const { return operationType_; }
  void StartOperation(TransformType type);
  void SetOperationCropRect(const SL::RectI& rect) { operationCrop_ = rect; }
  void EndOperation();
  // Runs "ImageCrop" when less than the whole image is kept, then follows
  // the cropped element.
  void ApplyCrop();

 private:
  void _Initialize(const insert::ElementRef& element);
  SL::Quad QuadOfPixels(const SL::RectI& r) const;

  insert::Ptr<BLDocument> document_;
  uint32_t pageIndex_;
  ZUVI::Page page_;
  insert::ElementRef element_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  SL::RectI crop_;
  TransformType operationType_ = BL::kTransformNone;
  SL::RectI operationCrop_;
};

using ImageCropTransformerPtr = std::shared_ptr<ImageCropTransformer>;

}  // namespace edit
