// The zoom and pan of one page in a view: the page always covers the view
// where it is large enough, and a pan never uncovers the view's left or top.
#pragma once

#include <cstdint>

#include "Flipper.h"

class Zoomer {
 public:
  Zoomer(flip::Ptr<BLDocument> document, flip::Ptr<BLPageViewService> pageViews);

  void MouseDown(SL::PointF point);
  void MouseMove(SL::PointF point);
  void MouseUp(SL::PointF point);
  void Update();
  bool GoToPage(int32_t page);
  bool IsPageExist(int32_t page) const;
  bool GoToPrevPage() { return GoToPage(m_PageIndex - 1); }
  bool GoToNextPage() { return GoToPage(m_PageIndex + 1); }
  void SetZoom(float zoom);
  float GetZoom() const { return m_Zoom; }
  float GetMinZoom() const;
  float GetMaxZoom() const;
  void SetPosition(SL::PointF position);
  SL::PointF GetPosition() const { return m_Position; }
  void Resize(FlipSize size);
  void Draw(flip::Ptr<GRenderTarget> target) const;
  SL::PointF MapPointFromView(SL::PointF point) const { return point; }
  SL::RectF GetVirtualRect() const;
  int32_t GetPageIndex() const { return m_PageIndex; }
  bool IsDragging() const { return m_Dragging; }

 private:
  // The crop box at zoom 1 (or `zoom`), turned by the rotation, at 96 dpi.
  SL::RectF PageBox(float zoom) const;

  flip::Ptr<BLDocument> m_Document;
  flip::Ptr<BLPageViewService> m_PageViewService;
  FlipSize m_ViewSize{0, 0};
  int32_t m_PageIndex = 0;
  float m_Zoom = 1.0f;
  PDRotate m_Rotation{};
  bool m_Dragging = false;
  SL::PointF m_LastPoint;
  SL::PointF m_Position;
};
