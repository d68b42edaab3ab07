// One annotation of one page while it is selected for editing: the move or
// resize under way, the rectangle it has reached and the page's snap
// targets. The document changes only when the operation ends.
#pragma once

#include <cstdint>
#include <memory>

#include "ZUVI/Page.h"
#include "AnnotWrapper.h"
#include "bl/AnnotTransform.h"
#include "bl/BLDocument.h"
#include "bl/SnapData.h"
#include "support-proxy/SL/Geometry.h"

namespace review {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

// "Top" is the larger y in page space.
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

class AnnotEditObject {
 public:
  // Raises when the page cannot be fetched or the annotation's rectangle or
  // subtype cannot be read.
  AnnotEditObject(Ptr<BLDocument> document, uint32_t pageIndex, const BL::AnnotWrapper& annot,
                  Ptr<BLSnapData> snapData);
  AnnotEditObject(const AnnotEditObject&) = delete;
  AnnotEditObject& operator=(const AnnotEditObject&) = delete;

  Ptr<BLDocument> GetDoc() const { return document_; }
  uint32_t GetPageIndex() const { return pageIndex_; }
  const ZUVI::Page& GetPage() const { return page_; }
  BL::AnnotWrapper GetAnnot() const { return annot_; }
  uint32_t GetAnnotSubtype() const { return subtype_; }
  // The rectangle as the document has it now, not the operation rectangle.
  SL::RectF GetRect() const;
  // Whether the annotation is still among its page's: an undo or another
  // window may have taken it off.
  bool IsOnPage() const;
  bool HitTest(const SL::PointF& point) const;

  void SetOperation(TransformType operation) { operation_ = operation; }
  TransformType GetOperation() const { return operation_; }
  // A rectangle that left the crop box is brought back onto it, its size
  // kept.
  void SetOperationRect(const SL::RectF& rect);
  SL::RectF GetOperationRect() const { return operationRect_; }
  // Commits the operation as one undoable rectangle change, or nothing when
  // the rectangle did not change.
  void EndOperation();
  int32_t Delete();

  Ptr<BLSnapData> GetSnapData() const { return snapData_; }
  void SetSnapInfo(Ptr<BLSnapInfo> info) { snapInfo_ = std::move(info); }
  Ptr<BLSnapInfo> GetSnapInfo() const { return snapInfo_; }

 private:
  int32_t Run(uint32_t command, void* params);

  // Released in reverse order: snap info, snap data, annotation, page,
  // document.
  Ptr<BLDocument> document_;
  uint32_t pageIndex_;
  ZUVI::Page page_;
  BL::AnnotWrapper annot_;
  TransformType operation_ = kTransformNone;
  SL::RectF operationRect_;
  uint32_t subtype_ = 0;
  Ptr<BLSnapData> snapData_;
  Ptr<BLSnapInfo> snapInfo_;
};

using AnnotEditObjectPtr = std::shared_ptr<AnnotEditObject>;

// The rectangle moved back onto the crop box when it does not overlap it.
SL::RectF BringOntoCropBox(const SL::RectF& rect, const SL::RectF& crop);

}  // namespace review
