// The geometry of one text block for moving, scaling, resizing and rotating
// it with the mouse: its placement as a matrix over the unit frame
// (0, 0)-(1, -1), a second matrix while a gesture runs, the questions the
// tools and painters ask, and the finished gesture written back as one
// undoable command. The frame is the block's text area with a margin of 5 to
// the left and right and 2 above and below. Main thread only.
#pragma once

#include <cstdint>

#include "ZUVI/Page.h"
#include "bl/BLDocument.h"
#include "bl/SnapData.h"
#include "bl/TextCommands.h"
#include "bl/detail/EditCoreObject.h"
#include "support-proxy/SL/Geometry.h"

namespace BL {

// A block's placement: its top-left point, the size of its text area, the
// counter-clockwise rotation in radians and a vertical mirror.
struct _TextBlockTransform {
  float x;
  float y;
  float width;
  float height;
  float angle;
  bool reflected;
};

// A text block's frame can also change size while its text flows anew.
inline constexpr TransformType kTransformResize = TransformType(4);

inline constexpr float kTextBlockFrameMarginX = 5.0f;
inline constexpr float kTextBlockFrameMarginY = 2.0f;
// The longest side a text block may have, in page units: that of the
// largest page a reader accepts. A frame dragged beyond it is no block any
// page shows, and its screen coordinates leave the integer range.
inline constexpr float kTextBlockMaximumExtent = 14400.0f;
// How near an edge, in page units, a point hits the frame.
inline constexpr float kTextBlockEdgeTolerance = 3.0f;

SL::Matrix _TextBlockTransformToMatrix(const _TextBlockTransform& transform);
_TextBlockTransform _MatrixToTextBlockTransform(const SL::Matrix& matrix);
// The images of (x1, y1), (x2, y1), (x1, y2), (x2, y2).
SL::Quad _MapRectToQuad(const SL::Matrix& matrix, const SLRectF& rect);
float _DistanceToEdge(const SL::PointF& a, const SL::PointF& b, const SL::PointF& p);

class TextBlockTransformer {
 public:
  // Throws what the document throws for a page it does not have.
  TextBlockTransformer(SODetails::BasicServiceObjectPtr<BLDocument> document, uint32_t pageIndex,
                       const TextBlockHolder& block);
  TextBlockTransformer(const TextBlockTransformer&) = delete;
  TextBlockTransformer& operator=(const TextBlockTransformer&) = delete;

  // Re-reads the stored placement; keeps the matrix when the model cannot
  // report it.
  void UpdateTransform();
  const TextBlockHolder& GetTextBlock() const { return block_; }
  uint32_t GetPageIndex() const { return pageIndex_; }
  SL::RectF GetBBox() const;
  SL::RectF GetUserSpaceRect() const { return SL::RectF(0, 0, 1, -1); }

  bool IsPerformingOperation() const { return type_ != kTransformNone; }
  TransformType GetOperationType() const { return type_; }
  void StartOperation(TransformType type);
  SL::Matrix GetTransform() const { return current_; }
  // Keeps some of the frame over the page's crop box.
  void SetOperationTransform(const SL::Matrix& matrix);
  SL::Matrix GetOperationTransform() const { return operation_; }
  // Writes a changed placement back as "TransformTextBlock" and ends the
  // gesture; a placement without a finite size between the least and the
  // greatest extent is not written.
  void EndOperation();

  SL::PointF GetRotationOrigin() const;
  SL::Quad GetBounds() const;
  SL::Quad GetOperationBounds() const;
  // The text area, without the frame's margins, under the operation matrix.
  SL::Quad GetSnapOperationBounds() const;
  bool HitTest(const SL::PointF& point) const;

  SL::PointF GetPosition_PropertyTest() const;
  float GetRotation_PropertyTest() const;
  SL::PointF GetScaling_PropertyTest() const;

  void SetSnapData(SODetails::BasicServiceObjectPtr<BLSnapData> data) { snapData_ = std::move(data); }
  SODetails::BasicServiceObjectPtr<BLSnapData> GetSnapData() const { return snapData_; }
  void SetSnapInfo(SODetails::BasicServiceObjectPtr<BLSnapInfo> info) { snapInfo_ = std::move(info); }
  SODetails::BasicServiceObjectPtr<BLSnapInfo> GetSnapInfo() const { return snapInfo_; }

 private:
  _TextBlockTransform Shown() const;

  SODetails::BasicServiceObjectPtr<BLDocument> document_;
  uint32_t pageIndex_;
  ZUVI::Page page_;
  TextBlockHolder block_;
  TransformType type_ = kTransformNone;
  SL::Matrix current_;
  SL::Matrix operation_;
  SODetails::BasicServiceObjectPtr<BLSnapData> snapData_;
  SODetails::BasicServiceObjectPtr<BLSnapInfo> snapInfo_;
};

}  // namespace BL
