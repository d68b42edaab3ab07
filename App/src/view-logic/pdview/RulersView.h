// The rulers, guides and page grid of one document view. The view owns one,
// calls Update whenever its layout, focus, zoom or scroll changes, paints it
// after the layout, offers it every input event first while the rulers are
// on, and asks it for the grid of every page it draws while the grid is on.
//
// Guides are kept in the focus page's own space at zoom 1 (the "guide
// space"), so they stay on the same place of the page as the view zooms and
// scrolls: a vertical guide by its x there, a horizontal guide by the page's
// height there minus its y.
#pragma once

#include <vector>

#include "bl/BLDocumentView.h"
#include "bl/BLInputService.h"
#include "graphics/internal/RenderService.h"
#include "graphics/internal/RenderTarget.h"
#include "service-common/service_object.h"
#include "support-proxy/SL/Geometry.h"

namespace pdview {

class RulersView {
 public:
  template <class I>
  using Ptr = SODetails::BasicServiceObjectPtr<I>;

  static constexpr int kThickness = 15;

  // The view is not held: it owns this object.
  explicit RulersView(BLDocumentView* view);
  RulersView(const RulersView&) = delete;
  RulersView& operator=(const RulersView&) = delete;

  void Update();
  void Draw(Ptr<GRenderTarget> target);
  // The target arrives in the page's space.
  void DrawGridOnPage(Ptr<GRenderTarget> target, unsigned page);
  // True when the rulers took the event.
  bool HandleEvent(const BLInputEvent* event);
  // True when a cursor kind was chosen (set through "BLCursor" when there is
  // one); false leaves the cursor alone.
  bool UpdateCursor(unsigned page, SLPointI point);

  // The resting guides in the order they were dropped: the top ruler's
  // horizontal guides and the left ruler's vertical guides.
  const std::vector<float>& HorzGuides() const { return horizontal_.guides; }
  const std::vector<float>& VertGuides() const { return vertical_.guides; }

 private:
  struct RulerState {
    int pageOrigin = 0;
    bool dragging = false;
    float dragPosition = 0.0f;
    std::vector<float> guides;
  };

  // The focus page's page-to-pixel matrix at zoom 1, its inverse and the
  // height of its box there.
  struct GuideSpace {
    bool valid = false;
    SL::Matrix matrix;
    SL::Matrix inverse;
    float height = 0.0f;
  };

  GuideSpace MakeGuideSpace(unsigned page);
  int HorzGuideToView(const GuideSpace& space, unsigned page, float coordinate);
  int VertGuideToView(const GuideSpace& space, unsigned page, float coordinate);
  // The pointer in guide space.
  SL::PointF PointerToGuide(const GuideSpace& space, unsigned page, SLPointI point);
  // The first resting guide within the pick-up distance of the pointer, or -1.
  long HitHorzGuide(const GuideSpace& space, unsigned page, int y);
  long HitVertGuide(const GuideSpace& space, unsigned page, int x);

  void DrawHorzRuler(const Ptr<GRenderTarget>& target, const SLRectI& rect, float zoom, int pageOrigin);
  void DrawVertRuler(const Ptr<GRenderTarget>& target, const SLRectI& rect, float zoom, int pageOrigin);
  void DrawRuler(const Ptr<GRenderTarget>& target, const SLRectI& rect, float zoom, int pageOrigin, bool horizontal);

  SLSizeI ViewSize();
  float Zoom();
  unsigned FocusPage();

  BLDocumentView* view_;
  RulerState horizontal_;
  RulerState vertical_;
  Ptr<RenderService> renderService_;
  Ptr<GFont> labelFont_;
  Ptr<GBrush> guideBrush_;
  Ptr<GBrush> activeGuideBrush_;
};

}  // namespace pdview
