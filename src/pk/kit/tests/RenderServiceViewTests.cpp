// A pk view as the render service's platform view: the service's view
// target paints into it and the window shows the pixels.
#include <gtest/gtest.h>

#include "KitTestSupport.h"
#include "RenderServiceTestSupport.h"
#include "pk/View.h"

using kit_test::WindowFixture;

namespace {

constexpr uint32_t kFill = 0xFF8C929Bu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// A 50 × 20 point view at (40, 30) in the window, and a software view
// target of a new render service painting into it.
struct PaintedView {
  explicit PaintedView(pk::View* parent)
      : view(ui::Ref<pk::View>::Adopt(new pk::View({{40, 30}, {50, 20}}))), service(rs_test::NewService()) {
    parent->AddSubview(view.get());
    GRenderTarget* raw = nullptr;
    service->CreateNSViewRenderTarget(static_cast<GPlatformView*>(view.get()), GRuntimeMode_Software, &raw);
    target = Ptr<GRenderTarget>::Attach(raw);
  }
  ui::Ref<pk::View> view;
  Ptr<RenderService> service;
  Ptr<GRenderTarget> target;
};

TEST_F(WindowFixture, TheRenderServiceFillShowsInTheViewsRectangle) {
  PaintedView painted(view.get());
  ASSERT_TRUE(painted.target);
  pk::View* target = painted.view.get();
  auto& t = painted.target;
  SLSizeI size{};
  t->GetSize(&size);
  EXPECT_EQ(size.width, 50);
  EXPECT_EQ(size.height, 20);
  t->BeginPaint();
  t->Clear(kFill);
  ASSERT_EQ(t->EndPaint(), 0);
  EXPECT_EQ(target->PresentedWidth(), 50);
  int w = 0, h = 0;
  const auto px = window->GrabPixels(&w, &h);
  ASSERT_EQ(w, 200);
  ASSERT_EQ(h, 150);
  const auto at = [&](int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; };
  // The view's top left is the window's (40, 150 - 50) from the top.
  EXPECT_EQ(at(40, 100), kFill);
  EXPECT_EQ(at(89, 119), kFill);
  EXPECT_EQ(at(39, 100), kWhite);
  EXPECT_EQ(at(90, 110), kWhite);
  EXPECT_EQ(at(60, 99), kWhite);
  EXPECT_EQ(at(60, 120), kWhite);
}

// The view shows the target's own bitmap, not a copy of it: the pixels stay
// alive with the view after the target goes, and each pass's present shows
// what it drew.
TEST_F(WindowFixture, TheViewShowsTheTargetsBitmapWithoutACopyOfItsOwn) {
  constexpr uint32_t kSecondFill = 0xFF204060u;
  PaintedView painted(view.get());
  ASSERT_TRUE(painted.target);
  pk::View* target = painted.view.get();
  auto& t = painted.target;
  const auto shownAt = [&](int x, int y) {
    window->Display();
    int w = 0, h = 0;
    const auto px = window->GrabPixels(&w, &h);
    return px.empty() ? 0u : px[size_t(y) * size_t(w) + size_t(x)];
  };
  for (const uint32_t fill : {kFill, kSecondFill}) {
    t->BeginPaint();
    t->Clear(fill);
    ASSERT_EQ(t->EndPaint(), 0);
    EXPECT_EQ(target->PresentedCopyBytes(), 0u);
    EXPECT_EQ(shownAt(60, 110), fill);
  }
  t = Ptr<GRenderTarget>();
  painted.service = {};
  EXPECT_EQ(shownAt(60, 110), kSecondFill);
  EXPECT_EQ(target->PresentedWidth(), 50);
}

}  // namespace
