// A counted page handle with the page's geometry as views and renderers use
// it. Every getter reads through the document table; a failing call is thrown
// as ServiceObjectException with the table function's result as code.
#pragma once

#include "ZUVI/PDViewTypes.h"
#include "ZUVI/Wrappers.h"
#include "service-common/service_object.h"
#include "support-proxy/SL/Geometry.h"

namespace ZUVI {

using ContentWrapper = _Detail::WrapperBase<_PDEContentRec*, _Detail::PDEContentTraits>;

class Page : public _Detail::WrapperBase<_PDPageRec*, _Detail::PDPageTraits> {
 public:
  using Base = _Detail::WrapperBase<_PDPageRec*, _Detail::PDPageTraits>;

  Page() = default;
  Page(_PDPageRec* page, bool takeOver) : Base(page, takeOver) {}
  Page(const Page&) = default;
  Page(Page&&) = default;
  Page& operator=(const Page&) = default;
  Page& operator=(Page&&) = default;
  ~Page() override = default;

  // The page's content, loaded when needed. The wrapper holds the page's
  // content lock (shared for reading, exclusive for writing) while it lives:
  // keep it only as long as the content is needed.
  ContentWrapper GetReadContent() const;
  ContentWrapper GetContent() const;

  // The page's own rotation, 0 to 359.
  PDRotate GetRotate() const;
  // Boxes as (left, top, right, bottom) in page space, top above bottom.
  SL::RectF GetCropBox() const;
  SL::RectF GetMediaBox() const;
  // The visible part: crop box within media box (all zero when they do not
  // overlap).
  SL::RectF GetPageBox() const;
  float GetUserUnitSize() const;

  // Page space to device pixels at `zoom`, turned by the page's and the
  // view's rotation, at `resolution` pixels per inch; device y grows down.
  SL::Matrix GetPageToDevSpaceMatrix(float zoom, PDRotate viewRotation, float resolution) const;
  // The page box in device pixels under that matrix.
  SL::RectF GetDevSpacePageBox(float zoom, PDRotate viewRotation, float resolution) const;
};

}  // namespace ZUVI
