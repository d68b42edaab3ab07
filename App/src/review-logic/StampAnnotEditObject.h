// One stamp annotation while the user moves, resizes or turns it on a view:
// the operation under way, the rectangle or angle it would give the stamp if
// it ended now (kept on the page), and the commit of that operation as one
// undoable command. The selection that draws the stamp and the tool that
// drags it share one of these.
#pragma once

#include <cstdint>
#include <memory>

#include "ZUVI/Page.h"
#include "ZUVI/Wrappers.h"
#include "bl/AnnotTransform.h"
#include "bl/BLDocument.h"
#include "bl/SnapData.h"
#include "bl/SnapInfo.h"
#include "support-proxy/SL/Geometry.h"

// The record of "StampAnnot_Rotate": the stamp and the angle in radians,
// counter-clockwise in page space. It lives on the sender's stack for the
// length of the call.
struct StampAnnotRotateParams {
  BLDocument* document;
  uint32_t pageIndex;
  _PDAnnotRec* annot;
  float angle;
};

namespace review {

using StampAnnotHandle = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;

class StampAnnotEditObject {
 public:
  // Raises ServiceObjectException when the annotation cannot be read (its
  // code) or is no stamp (2).
  StampAnnotEditObject(SODetails::BasicServiceObjectPtr<BLDocument> document, uint32_t pageIndex,
                       StampAnnotHandle annot, SODetails::BasicServiceObjectPtr<BLSnapData> snapData);
  StampAnnotEditObject(const StampAnnotEditObject&) = delete;
  StampAnnotEditObject& operator=(const StampAnnotEditObject&) = delete;

  SODetails::BasicServiceObjectPtr<BLDocument> GetDoc() const { return document_; }
  uint32_t GetPageIndex() const { return pageIndex_; }
  StampAnnotHandle GetAnnot() const { return annot_; }
  // The rectangle as the document has it now (left, top, right, bottom).
  SL::RectF GetRect() const;
  bool HitTest(const SL::PointF& point) const { return GetRect().Contains(point); }

  void SetOperation(TransformType operation) { operation_ = operation; }
  TransformType GetOperation() const { return operation_; }
  // A rectangle that has left the crop box is brought back to its edge.
  void SetOperationRect(const SL::RectF& rect);
  SL::RectF GetOperationRect() const { return operationRect_; }
  void SetOperationRotate(float radians) { operationRotate_ = radians; }
  float GetOperationRotate() const { return operationRotate_; }
  // Commits the operation as one undoable step and ends it.
  void EndOperation();
  // Removes the stamp from its page as one undoable step.
  void Delete();

  SODetails::BasicServiceObjectPtr<BLSnapData> GetSnapData() const { return snapData_; }
  void SetSnapInfo(SODetails::BasicServiceObjectPtr<BLSnapInfo> info) { snapInfo_ = std::move(info); }
  SODetails::BasicServiceObjectPtr<BLSnapInfo> GetSnapInfo() const { return snapInfo_; }

 private:
  SODetails::BasicServiceObjectPtr<BLDocument> document_;
  uint32_t pageIndex_;
  ZUVI::Page page_;
  StampAnnotHandle annot_;
  TransformType operation_ = kTransformNone;
  SL::RectF operationRect_;
  float operationRotate_ = 0.0f;
  SODetails::BasicServiceObjectPtr<BLSnapData> snapData_;
  SODetails::BasicServiceObjectPtr<BLSnapInfo> snapInfo_;
};

using StampAnnotEditObjectPtr = std::shared_ptr<StampAnnotEditObject>;

}  // namespace review
