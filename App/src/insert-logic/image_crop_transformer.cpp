/*
 * Reads one image element's pixel size and holds a crop rectangle over it that starts as the whole
 * image. A drag works on a copy: StartOperation takes it from the crop, the setter changes it and
 * EndOperation writes it back, all without touching the document. ApplyCrop then runs the document
 * command and starts afresh on the element it returns. Rectangles are in pixels with y upward, and
 * they become page quads through the element's matrix.
 */
#include "image_crop_transformer.h"

#include <algorithm>

#include "image_crop_commands.h"
#include "service-common/so_result.h"

namespace edit {

namespace {

constexpr const char kSourceFile[] = __FILE__;

_PDEImageAttrs FreshAttrs() {
  _PDEImageAttrs attrs{};
  attrs.size = sizeof(_PDEImageAttrs);
  return attrs;
}

}  // namespace

bool SameRect(const SL::RectI& a, const SL::RectI& b) {
  if (&a == &b) return true;
  return std::min(a.left, a.right) == std::min(b.left, b.right) &&
         std::max(a.left, a.right) == std::max(b.left, b.right) &&
         std::min(a.top, a.bottom) == std::min(b.top, b.bottom) && std::max(a.top, a.bottom) == std::max(b.top, b.bottom);
}

// page_ is built from the member document_, since the parameter has been moved from by then; this
// relies on document_ being declared before page_.
ImageCropTransformer::ImageCropTransformer(insert::Ptr<BLDocument> document, uint32_t pageIndex,
                                           insert::ElementRef element)
    : document_(std::move(document)), pageIndex_(pageIndex), page_(insert::PageOf(document_, pageIndex)) {
  _Initialize(element);
}

void ImageCropTransformer::_Initialize(const insert::ElementRef& element) {
  PDEElementType type = PDEElementOther;
  if (element) ZUVI_READ(PDEElementGetType)(element.get(), &type);
  _PDEImageAttrs attrs = FreshAttrs();
  if (type == PDEElementXObject) {
    _PDEXObjectRec* raw = nullptr;
    ZUVI_READ(PDEXObjectElementGetXObject)(element.get(), &raw);
    const insert::XObjectRef xobject(raw, true);
    int32_t kind = -1;
    if (xobject) ZUVI_READ(PDEXObjectGetType)(xobject.get(), &kind);
    if (kind == insert::kImageXObject) {
      element_ = element;
      ZUVI_READ(PDEImageXObjectGetAttrs)(xobject.get(), &attrs);
    } else {
      // An XObject of another kind is turned into "other" so that the check below refuses it.
      // Testing element_ alone would not do when ApplyCrop calls this again, as it still holds the
      // earlier image.
      type = PDEElementOther;
    }
  } else if (type == PDEElementInlineImage) {
    element_ = element;
    ZUVI_READ(PDEInlineImageGetAttrs)(element.get(), &attrs);
  }
  if (!element_ || (type != PDEElementXObject && type != PDEElementInlineImage)) {
    throw ServiceObjectException(PDResultWrongKind, L"Invalid object type for crop", "_Initialize", kSourceFile,
                                 __LINE__);
  }
  width_ = attrs.width;
  height_ = attrs.height;
  crop_ = SL::RectI(0, 0, width_, height_);
}

// Pixels are divided by the image size because the element's matrix maps the unit square to the
// page: pixel 100 of 400 becomes 0.25.
SL::Quad ImageCropTransformer::QuadOfPixels(const SL::RectI& r) const {
  const float w = float(width_), h = float(height_);
  // The fields hold x0, y0, x1, y1 of pixel space, whose y grows upward.
  const float x0 = float(r.left) / w, y0 = float(r.top) / h, x1 = float(r.right) / w, y1 = float(r.bottom) / h;
  const SL::Matrix m = GetTransform();
  return SL::Quad(m.MapPoint(SL::PointF(x0, y1)), m.MapPoint(SL::PointF(x1, y1)), m.MapPoint(SL::PointF(x0, y0)),
                  m.MapPoint(SL::PointF(x1, y0)));
}

SL::Quad ImageCropTransformer::GetImageBounds() const {
  SLQuad quad{};
  if (ZUVI_READ(PDEElementGetQuad)(element_.get(), &quad) != 0) return SL::Quad();
  return SL::Quad(quad);
}

SL::RectF ImageCropTransformer::GetBBox() const {
  const insert::ContentRef content = page_.GetContent();
  return insert::BoxOf(element_.get());
}

void ImageCropTransformer::StartOperation(TransformType type) {
  operationType_ = type;
  operationCrop_ = crop_;
}

void ImageCropTransformer::EndOperation() {
  // A rectangle that differs in corner order alone leaves crop_ as it was.
  if (!SameRect(operationCrop_, crop_)) crop_ = operationCrop_;
  operationType_ = BL::kTransformNone;
}

void ImageCropTransformer::ApplyCrop() {
  if (SameRect(crop_, SL::RectI(0, 0, width_, height_))) return;
  const int32_t x0 = std::min(crop_.left, crop_.right), x1 = std::max(crop_.left, crop_.right);
  const int32_t y0 = std::min(crop_.top, crop_.bottom), y1 = std::max(crop_.top, crop_.bottom);
  // The command's record gets y counted from the top edge: with height 100, a crop from 20 to 70
  // is passed as 30 to 80.
  ImageCropParams record{document_, pageIndex_, x0, height_ - y1, x1, height_ - y0, element_};
  ResultHolder* raw = nullptr;
  document_->Do(insert::AtomOf("ImageCrop"), &record, &raw);
  const auto holder = insert::Ptr<ResultHolder>::Attach(raw);
  insert::ElementRef cropped;
  if (holder) holder->GetResult(&cropped);
  // Without a returned element the old image and its crop stay; with one, the crop becomes the
  // whole of the new image.
  if (cropped) _Initialize(cropped);
}

}  // namespace edit
