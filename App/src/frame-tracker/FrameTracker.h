// A rubber-band frame on one page of a document view, for the tools that
// place a new rectangle (form fields, signature fields): a drag gives the
// dragged rectangle, a click or a drag too small to mean a size gives a
// frame of the default size at the pointer, moved onto the snapping guides
// of the page. The frame and the guides are drawn over the page through the
// view's page-drawing event. Owned by its tool, which keeps the view alive.
#pragma once

#include <cstdint>

#include "bl/BLDocumentView.h"
#include "bl/SnapData.h"
#include "graphics/internal/RenderService.h"
#include "service-common/service_object.h"
#include "service-common/so_event.h"
#include "support-proxy/SL/Geometry.h"

namespace BL {

struct FrameSize {
  float width = 0.0f;
  float height = 0.0f;
};

class FrameTracker {
 public:
  static constexpr uint32_t kNoPage = 0xFFFFFFFFu;
  // Draw the default frame under the pointer also while not dragging.
  static constexpr uint32_t kShowHoverFrame = 1;
  static constexpr uint32_t kShowSnapGuides = 2;
  static constexpr uint32_t kOutline = 4;
  static constexpr uint32_t kFill = 8;
  // A frame narrower or lower than this, in device pixels, is a click.
  static constexpr int32_t kMinDragPixels = 5;

  FrameTracker(BLDocumentView* view, uint32_t frameColor, uint32_t fillColor, FrameSize defaultSize, uint32_t flags);
  FrameTracker(const FrameTracker&) = delete;
  FrameTracker& operator=(const FrameTracker&) = delete;
  ~FrameTracker();

  bool MouseDown(const SLPointI& point);
  bool MouseMove(const SLPointI& point);
  bool MouseUp(const SLPointI& point);
  // The frame in the space of the tracked page, normalised.
  SL::RectF GetRect();
  void Draw(unsigned page, GRenderTarget* target);
  // Forgets the hover and any drag: nothing is drawn until the next move.
  void Hide();

  uint32_t GetPageIndex() const { return page_; }
  bool IsTracking() const { return tracking_; }

 private:
  template <class I>
  using Ptr = SODetails::BasicServiceObjectPtr<I>;

  SL::PointF ToPage(const SLPointI& point) const;
  void RefreshSnapData();
  int32_t Rotation() const;

  BLDocumentView* view_;
  SOEvent::Subscriptions subscriptions_;
  uint32_t page_ = kNoPage;
  SL::PointF start_;
  SL::PointF current_;
  FrameSize defaultSize_;
  uint32_t flags_;
  bool tracking_ = false;
  Ptr<RenderService> render_;
  Ptr<GBrush> outline_;
  Ptr<GBrush> fill_;
  Ptr<BLSnapData> snapData_;
  bool snapDataStale_ = false;
  Ptr<BLSnapInfo> snapInfo_;
};

}  // namespace BL
