// An overview of one page drawn into a rectangle of a view, with a frame
// over the part of the page that is seen elsewhere; the frame can be
// dragged. The page is shown at zoom 1 scaled to fit the rectangle and
// centred in it.
#pragma once

#include <cstdint>

#include "Flipper.h"

class NavigationView {
 public:
  NavigationView(flip::Ptr<BLDocument> document, flip::Ptr<BLPageViewService> pageViews, uint32_t page);

  // In page device space at zoom 1 and 96 dpi.
  void SetVisibleRect(SL::RectF rect) { m_VisibleRect = rect; }
  SL::RectF GetVisibleRect() const { return m_VisibleRect; }
  void SetPosition(SL::RectI rect);
  SL::RectI GetPosition() const { return m_Position; }
  void SetRotate(PDRotate rotation) { m_Rotation = rotation; }
  PDRotate GetRotate() const { return m_Rotation; }
  bool HitTest(SL::PointI point) const;
  SL::RectI GetPageViewRect() const;
  bool HitTestVisibleRect(SL::PointI point) const;
  bool IsDragging() const { return m_Dragging; }
  bool IsHoverVisible() const { return m_HoverVisible; }
  void PointerPressed(SL::PointI point);
  void PointerMoved(SL::PointI point);
  void PointerReleased(SL::PointI point);
  SL::RectI MapRectPageToView(SL::RectF rect) const;
  SL::RectF MapRectViewToPage(SL::RectI rect) const;
  SL::PointI MapPointPageToView(SL::PointF point) const;
  SL::PointF MapPointViewToPage(SL::PointI point) const;
  SL::Matrix GetPageToViewMatrix() const;
  SL::Matrix GetViewToPageMatrix() const;
  void Draw(flip::Ptr<GRenderTarget> target) const;

 private:
  // The crop box at zoom 1, the rotation and 96 dpi, outward rounded.
  SL::RectI PageDeviceBox() const;
  // The page view's size, (0, 0) without one.
  SLSizeI ViewSize() const;

  flip::Ptr<BLDocument> m_Document;
  flip::Ptr<BLPageViewService> m_PageViewService;
  flip::Ptr<BLPageView> m_PageView;
  bool m_Dragging = false;
  SL::PointI m_DragPoint;
  uint32_t m_PageIndex;
  SL::RectI m_Position;
  PDRotate m_Rotation{};
  SL::RectF m_VisibleRect;
  bool m_HoverVisible = false;
  // The fit SetPosition gave the page view; 0 before (nothing maps).
  float m_Scale = 0.0f;
};
