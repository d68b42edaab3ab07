// Twice the pixels per point: the surface, the drawing transformation and
// event locations.
#include <gtest/gtest.h>

#include <cstdlib>

#include "KitTestSupport.h"
#include "pk/Graphics.h"

using kit_test::WindowFixture;

namespace {

// Before the application starts.
const bool kScaled = [] { return setenv("QT_SCALE_FACTOR", "2", 1) == 0; }();

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

struct LineView : pk::View {
  using View::View;
  bool IsFlipped() const override { return true; }
  void DrawRect(const pk::Rect&) override {
    pk::GraphicsContext* c = pk::GraphicsContext::Current();
    c->GetTransform(transform);
    scale = c->BackingScale();
    c->SetStrokeColor(pk::Color::Black());
    c->SetLineWidth(1);
    c->StrokeLine({0, 10}, {100, 10});
    // A device-pixel checker, drawn at the device's own scale.
    c->SaveGraphicsState();
    c->ScaleBy(1 / scale, 1 / scale);
    c->SetFillColor(pk::Color::Black());
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if ((x + y) % 2 == 0) c->FillRect({{100.0 + x, 100.0 + y}, {1, 1}});
    c->RestoreGraphicsState();
  }
  double transform[6] = {};
  double scale = 0;
};

TEST_F(WindowFixture, TwoDevicePixelsPerPoint) {
  ASSERT_TRUE(kScaled);
  EXPECT_EQ(window->BackingScaleFactor(), 2);
  auto v = ui::Ref<LineView>::Adopt(new LineView({{0, 0}, {200, 150}}));
  view->AddSubview(v.get());
  EXPECT_EQ(v->BackingScaleFactor(), 2);
  int w = 0, h = 0;
  const auto px = window->GrabPixels(&w, &h);
  ASSERT_EQ(w, 400);
  ASSERT_EQ(h, 300);
  const auto at = [&](int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; };
  EXPECT_EQ(v->scale, 2);
  EXPECT_EQ(v->transform[0], 2);
  EXPECT_EQ(v->transform[3], 2);
  // The one-point line at y = 10 covers device rows 19 and 20, no more.
  EXPECT_EQ(at(50, 19), kBlack);
  EXPECT_EQ(at(50, 20), kBlack);
  EXPECT_EQ(at(50, 18), kWhite);
  EXPECT_EQ(at(50, 21), kWhite);
  // The checker stays crisp: single device pixels alternate.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(at(100 + x, 100 + y), (x + y) % 2 == 0 ? kBlack : kWhite) << x << "," << y;
  // Events stay in points.
  pk::test::Click(window.get(), {20, 30});
  ASSERT_FALSE(view->events.empty());
  EXPECT_EQ(view->events[0].locationInWindow, (pk::Point{20, 30}));
  // The desktop gets the surface one to one, not scaled by the ratio again.
  int sw = 0, sh = 0;
  const auto shown = pk::test::GrabShownPixels(window.get(), &sw, &sh);
  ASSERT_EQ(sw, w);
  ASSERT_EQ(sh, h);
  int differing = 0;
  for (size_t i = 0; i < px.size(); ++i) differing += (shown[i] | kBlack) != (px[i] | kBlack);
  EXPECT_EQ(differing, 0);
  // Drawn straight into the desktop's backing store, one to one as well.
  window->Display();
  int bw = 0, bh = 0;
  const auto held = pk::test::GrabBackingStorePixels(window.get(), &bw, &bh);
  ASSERT_EQ(bw, w);
  ASSERT_EQ(bh, h);
  differing = 0;
  for (size_t i = 0; i < px.size(); ++i) differing += held[i] != px[i];
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(pk::test::SurfaceBytes(window.get()), 0u);
}

}  // namespace
