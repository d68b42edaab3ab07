// The model of one page element while the user moves, resizes or turns it:
// the element, its committed matrix and the matrix a running operation
// proposes, kept on the page's crop box. A changed matrix reaches the
// document as one undoable "ChangeElementMatrix".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "InsertCommon.h"
#include "bl/SnapData.h"
#include "bl/SnapInfo.h"
#include "bl/detail/EditCoreObject.h"

struct BLDocumentView;
struct BLSelection;

namespace BL {

// A matrix as scale, rotation (radians, counter-clockwise), skew and
// translation.
struct _Transform2D {
  float scaleX;
  float scaleY;
  float rotation;
  float skew;
  float translateX;
  float translateY;
};

_Transform2D _MatrixDecompose(const SL::Matrix& m);
// Scale, then rotation, then translation; the skew is not used.
SL::Matrix _MatrixCompose(const _Transform2D& t);

class Transformer {
 public:
  Transformer(insert::Ptr<BLDocument> document, uint32_t pageIndex, insert::ElementRef element,
              insert::Ptr<BLSnapData> snapData);

  boost::signals2::signal<void()>& Changed() { return changed_; }

  insert::Ptr<BLDocument> GetDocument() const { return document_; }
  uint32_t GetPageIndex() const { return pageIndex_; }
  insert::ElementRef GetElement() const { return element_; }

  SL::RectF GetBBox() const;
  SL::Quad GetBounds() const;
  SL::Quad GetOperationBounds() const;
  SL::RectF GetUserSpaceRect() const;
  SL::Matrix GetTransform() const { return committed_; }
  SL::Matrix GetOperationTransform() const { return operation_; }
  bool IsPerformingOperation() const { return operationType_ != kTransformNone; }
  TransformType GetOperationType() const { return operationType_; }

  // Takes the element's matrix anew when no operation runs: an undo or a
  // redo may have placed the element since the last look.
  void UpdateTransform();
  void StartOperation(TransformType type);
  void SetOperationTransform(const SL::Matrix& matrix);
  void EndOperation();

  SL::PointF GetRotationOrigin() const;
  bool HitTest(const SL::PointF& point) const;
  void DeleteElement();
  // Clears the clipboard, then puts the element on it as a one-page PDF
  // under "EditCorePDFData", and an image's pixels as its bitmap.
  void CopyToClipboard();
  bool CanCopyToClipboard() const { return static_cast<bool>(element_); }

  SL::PointF GetPosition_PropertyTest() const;
  float GetRotation_PropertyTest() const;
  SL::PointF GetScaling_PropertyTest() const;
  void SetRotation(float radians);

  void SetSnapData(insert::Ptr<BLSnapData> data) { snapData_ = std::move(data); }
  insert::Ptr<BLSnapData> GetSnapData() const { return snapData_; }
  void SetSnapInfo(insert::Ptr<BLSnapInfo> info) { snapInfo_ = std::move(info); }
  insert::Ptr<BLSnapInfo> GetSnapInfo() const { return snapInfo_; }

 private:
  SL::Quad ElementQuad() const;
  SL::Matrix Current() const { return IsPerformingOperation() ? operation_ : committed_; }
  // Runs the matrix command for the committed matrix; when it fails, the
  // committed matrix goes back to `previous` before the failure passes on.
  void Commit(const SL::Matrix& previous);

  boost::signals2::signal<void()> changed_;
  insert::Ptr<BLDocument> document_;
  uint32_t pageIndex_;
  ZUVI::Page page_;
  insert::ElementRef element_;
  SL::Matrix committed_;
  TransformType operationType_ = kTransformNone;
  SL::Matrix operation_;
  insert::Ptr<BLSnapData> snapData_;
  insert::Ptr<BLSnapInfo> snapInfo_;
};

using TransformerPtr = std::shared_ptr<Transformer>;

// The bytes of a one-page PDF whose page holds the elements (of one page of
// `source`, not empty) at their places, the last one drawn first, with
// their resources; its media box is the union of their boxes, unmoved.
std::string CopyElementsToDocInMemory(_PDDocRec* source, const std::vector<insert::ElementRef>& elements);

// The transformer behind a "Transform" selection; empty for a selection of
// another name or without data.
TransformerPtr TransformerOfSelection(BLSelection* selection);
TransformerPtr TransformerOfView(BLDocumentView* view);

}  // namespace BL
