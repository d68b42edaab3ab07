// One form widget while it is selected in form design: the move or resize
// under way, the rectangle it has reached and the page's snap targets. The
// selection that paints it and the tool that drives it share one of these;
// the document changes only when the operation ends.
#pragma once

#include <cstdint>
#include <memory>

#include "AddWidgetParams.h"
#include "ZUVI/Page.h"
#include "bl/AnnotTransform.h"
#include "bl/BLDocument.h"
#include "bl/SnapData.h"
#include "support-proxy/SL/Geometry.h"

namespace forms {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;
using review::TransformType;
inline constexpr TransformType kTransformNone = review::kTransformNone;
inline constexpr TransformType kTransformMove = review::kTransformMove;
inline constexpr TransformType kTransformResize = review::kTransformScale;

// The body and the eight handles; "top" is the larger y in page space.
enum HandleType : uint32_t {
  kHandleNone = 0,
  kHandleTopLeft = 1,
  kHandleTopRight = 2,
  kHandleBottomRight = 3,
  kHandleBottomLeft = 4,
  kHandleTop = 5,
  kHandleRight = 6,
  kHandleBottom = 7,
  kHandleLeft = 8,
};

class WidgetEditObject {
 public:
  // Raises when the annotation's rectangle or subtype cannot be read.
  WidgetEditObject(Ptr<BLDocument> document, uint32_t pageIndex, const AnnotHolder& annot, Ptr<BLSnapData> snap);
  WidgetEditObject(const WidgetEditObject&) = delete;
  WidgetEditObject& operator=(const WidgetEditObject&) = delete;

  Ptr<BLDocument> GetDoc() const { return document_; }
  uint32_t GetPageIndex() const { return pageIndex_; }
  const ZUVI::Page& GetPage() const { return page_; }
  AnnotHolder GetAnnot() const { return annot_; }
  uint32_t GetAnnotSubtype() const { return subtype_; }
  // As the document has it now, never the working rectangle.
  SL::RectF GetRect() const;
  bool HitTest(const SL::PointF& point) const;

  void SetOperation(TransformType operation) { operation_ = operation; }
  TransformType GetOperation() const { return operation_; }
  // A rectangle that no longer overlaps the crop box is brought back onto
  // it, its size kept.
  void SetOperationRect(const SL::RectF& rect);
  SL::RectF GetOperationRect() const { return operationRect_; }
  // A changed rectangle becomes one undoable "Annot_SetRect".
  void EndOperation();
  // "Annot_Delete"; its result.
  int32_t Delete();

  Ptr<BLSnapData> GetSnapData() const { return snapData_; }
  void SetSnapInfo(Ptr<BLSnapInfo> info) { snapInfo_ = std::move(info); }
  Ptr<BLSnapInfo> GetSnapInfo() const { return snapInfo_; }

 private:
  // Released in reverse order: snap info, snap data, annotation, page,
  // document.
  Ptr<BLDocument> document_;
  uint32_t pageIndex_;
  ZUVI::Page page_;
  AnnotHolder annot_;
  TransformType operation_ = kTransformNone;
  SL::RectF operationRect_;
  uint32_t subtype_ = 0;
  Ptr<BLSnapData> snapData_;
  Ptr<BLSnapInfo> snapInfo_;
};

using WidgetEditObjectPtr = std::shared_ptr<WidgetEditObject>;

// The rectangle moved back onto the crop box when it does not overlap it.
SL::RectF KeepOnCropBox(const SL::RectF& rect, const SL::RectF& crop);

}  // namespace forms
