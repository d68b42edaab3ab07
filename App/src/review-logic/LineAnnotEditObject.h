// One line annotation while the user edits it on a view: where its ends
// would go if the move under way ended now, kept on the page, and the
// commit of that move as one undoable command. The selection that draws the
// line and the tool that moves it share one of these.
#pragma once

#include <cstdint>
#include <memory>

#include "ZUVI/Page.h"
#include "ZUVI/Wrappers.h"
#include "bl/AnnotTransform.h"
#include "bl/BLDocument.h"
#include "support-proxy/SL/Geometry.h"

// The record of "LineAnnot_SetPoints": the line and its new ends in page
// space. It lives on the sender's stack for the length of the call.
struct LineAnnotSetPointsParams {
  BLDocument* document;
  uint32_t pageIndex;
  _PDAnnotRec* annot;
  SLPointF start;
  SLPointF end;
};

namespace review {

using LineAnnotHandle = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;

class LineAnnotEditObject {
 public:
  // Raises when the document has no such page.
  LineAnnotEditObject(SODetails::BasicServiceObjectPtr<BLDocument> document, uint32_t pageIndex, _PDAnnotRec* annot);
  virtual ~LineAnnotEditObject() = default;
  LineAnnotEditObject(const LineAnnotEditObject&) = delete;
  LineAnnotEditObject& operator=(const LineAnnotEditObject&) = delete;

  SODetails::BasicServiceObjectPtr<BLDocument> GetDoc() const { return document_; }
  uint32_t GetPageIndex() const { return pageIndex_; }
  LineAnnotHandle GetAnnot() const { return annot_; }
  // The ends and the rectangle as the document has them now.
  SL::PointF GetStartPoint() const;
  SL::PointF GetEndPoint() const;
  SL::RectF GetRect() const;
  bool HitTest(const SL::PointF& point) const { return GetRect().Contains(point); }

  void SetOperation(TransformType operation) { operation_ = operation; }
  TransformType GetOperation() const { return operation_; }
  // An end may leave the crop box while the other end stays on it; an end
  // that would leave it together with the other keeps its stored position.
  void SetOperationStartPoint(const SL::PointF& point);
  SL::PointF GetOperationStartPoint() const { return operationStart_; }
  void SetOperationEndPoint(const SL::PointF& point);
  SL::PointF GetOperationEndPoint() const { return operationEnd_; }
  // Commits changed ends as one undoable step and ends the operation.
  void EndOperation();
  // Removes the line from its page as one undoable step.
  void Delete();

 private:
  // Both stored ends; a line the model cannot read stays at (0, 0), which
  // is reported once.
  void ReadPoints(SL::PointF* start, SL::PointF* end) const;
  void ReportFailedRead(const char* what, int32_t code) const;

  SODetails::BasicServiceObjectPtr<BLDocument> document_;
  uint32_t pageIndex_;
  ZUVI::Page page_;
  LineAnnotHandle annot_;
  TransformType operation_ = kTransformNone;
  SL::PointF operationStart_;
  SL::PointF operationEnd_;
  mutable bool reported_ = false;
};

using LineAnnotEditObjectPtr = std::shared_ptr<LineAnnotEditObject>;

}  // namespace review
