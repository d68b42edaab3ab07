// The page overview with its draggable frame, and the zoomer that keeps a
// page covering its view, over the eight-page fixture (pages of 300 x 150
// points: 400 x 200 pixels at 96 dpi).
#include <gtest/gtest.h>

#include <limits>

#include "FlipSupport.h"
#include "NavigationView.h"
#include "Zoomer.h"

namespace {

using namespace ft;

struct Opened {
  Opened() : doc(TestDocument::Open(Fixture("book8.pdf"))) {
    if (!doc || !doc->ok()) return;
    auto made = BLPageViewService_Create(Ptr<BLDocument>(doc.get()));
    views = Ptr<BLPageViewService>::Attach(static_cast<BLPageViewService*>(made.Detach()));
  }
  ~Opened() {
    if (views) pdview::StopPageViewDrawings(views.get());
  }
  Ptr<TestDocument> doc;
  Ptr<BLPageViewService> views;
};

constexpr float kPageW = 400, kPageH = 200;

TEST(Zoomer, ZoomIsLimitedBelowByCoveringTheViewAndPansArePulledBack) {
  lt::RendererScope renderer;
  Opened o;
  ASSERT_TRUE(o.views);
  Zoomer z(Ptr<BLDocument>(o.doc.get()), o.views);
  z.Resize({800, 300});
  // 800 / 400 = 2 across, 300 / 200 = 1.5 down: 2 covers both.
  EXPECT_FLOAT_EQ(z.GetMinZoom(), 2.0f);
  struct Case {
    float asked, stored;
  };
  for (const Case c : {Case{0.5f, 2.0f}, Case{-3.0f, 2.0f}, Case{2.5f, 2.5f},
                       Case{std::numeric_limits<float>::max(), std::numeric_limits<float>::max()},
                       Case{std::numeric_limits<float>::quiet_NaN(), 2.0f}}) {
    SCOPED_TRACE(c.asked);
    z.SetZoom(c.asked);
    EXPECT_EQ(z.GetZoom(), c.stored);
  }
  z.SetZoom(3.0f);  // 1200 x 600 over 800 x 300
  z.SetPosition({0, 0});

  // A move without a press pans nothing.
  z.MouseMove({50, 50});
  EXPECT_EQ(z.GetPosition(), SL::PointF(0, 0));
  // Panning right would uncover the left edge: pulled back to 0.
  z.MouseDown({100, 100});
  z.MouseMove({150, 120});
  EXPECT_EQ(z.GetPosition(), SL::PointF(0, 0));
  // Left and up within the page, then past its right and bottom ends.
  z.MouseMove({50, 60});
  EXPECT_EQ(z.GetPosition(), SL::PointF(-100, -60));
  z.MouseMove({-1000, -1000});
  EXPECT_EQ(z.GetPosition(), SL::PointF(800 - 3 * kPageW, 300 - 3 * kPageH));
  z.MouseUp({0, 0});
  z.MouseMove({500, 500});
  EXPECT_EQ(z.GetPosition(), SL::PointF(800 - 3 * kPageW, 300 - 3 * kPageH));

  EXPECT_FALSE(z.GoToPage(-1));
  EXPECT_FALSE(z.GoToPage(8));
  EXPECT_EQ(z.GetPageIndex(), 0);
  EXPECT_TRUE(z.GoToPage(7));
  EXPECT_FALSE(z.GoToNextPage());
  EXPECT_TRUE(z.GoToPrevPage());
  EXPECT_EQ(z.GetPageIndex(), 6);
}

TEST(NavigationView, FitsThePageDragsTheFrameOnlyFromInsideIt) {
  lt::RendererScope renderer;
  Opened o;
  ASSERT_TRUE(o.views);
  NavigationView nav(Ptr<BLDocument>(o.doc.get()), o.views, 0);
  // A 200 x 200 place: the page at half size, centred down.
  nav.SetPosition({10, 20, 210, 220});
  // The fixture's page height at 96 dpi is 200 less float noise: rounded
  // outward it may gain a pixel.
  const SL::RectI page = nav.GetPageViewRect();
  EXPECT_EQ(page.left, 10);
  EXPECT_EQ(page.right, 210);
  EXPECT_NEAR(page.top, 70, 1);
  EXPECT_NEAR(page.bottom, 170, 1);
  EXPECT_TRUE(nav.HitTest({10, 70}));
  EXPECT_FALSE(nav.HitTest({210, 100}));  // the right edge is outside
  EXPECT_FALSE(nav.HitTest({100, 60}));
  // The mappings undo each other.
  const SL::PointF back = nav.MapPointViewToPage(nav.MapPointPageToView({100, 50}));
  EXPECT_NEAR(back.x, 100, 2);
  EXPECT_NEAR(back.y, 50, 2);

  // The same rectangle again changes nothing: the fit is not taken anew
  // for a rotation set since.
  {
    NavigationView turned(Ptr<BLDocument>(o.doc.get()), o.views, 1);
    turned.SetPosition({0, 0, 200, 100});  // fit 0.5
    turned.SetRotate(90);                   // 200 x 400 turned: a new fit would be 0.25
    turned.SetPosition({0, 0, 200, 100});
    const SL::RectI kept = turned.GetPageViewRect();
    EXPECT_NEAR(kept.right - kept.left, 100, 1);
    turned.SetPosition({0, 0, 200, 101});
    const SL::RectI refit = turned.GetPageViewRect();
    EXPECT_NEAR(refit.right - refit.left, 50, 1);
  }

  nav.SetVisibleRect({0, 0, 200, 100});  // the page's top-left quarter: (10, 70) to (110, 120)
  nav.PointerPressed({150, 150});
  EXPECT_FALSE(nav.IsDragging());
  nav.PointerMoved({60, 90});
  EXPECT_TRUE(nav.IsHoverVisible());
  nav.PointerPressed({60, 90});
  ASSERT_TRUE(nav.IsDragging());
  // 20 view pixels right, 10 down: 40 and 20 page pixels, give or take the
  // frame's outward rounding.
  nav.PointerMoved({80, 100});
  const SL::RectF moved = nav.GetVisibleRect();
  constexpr float kRounding = 1.01f;
  EXPECT_NEAR(moved.x1, 40, kRounding);
  EXPECT_NEAR(moved.y1, 20, kRounding);
  EXPECT_NEAR(moved.x2, 240, kRounding);
  EXPECT_NEAR(moved.y2, 120, kRounding);
  nav.PointerReleased({300, 300});
  EXPECT_FALSE(nav.IsDragging());
  EXPECT_FALSE(nav.IsHoverVisible());
  // The frame is not held within the page.
  nav.PointerPressed({100, 100});
  ASSERT_TRUE(nav.IsDragging());
  nav.PointerMoved({400, 100});
  EXPECT_GT(nav.GetVisibleRect().x1, kPageW);

  // It draws without a fault (and a null target is refused).
  dt::Canvas canvas(240, 240);
  nav.Draw(canvas.target);
  nav.Draw(nullptr);
}

}  // namespace
