// The page view and its cell in an offscreen window: the frame colours, the
// band and the inner line, the picture stretched into its rectangle, the
// progress ring, the label and the tracking rectangles, clicks, and the
// pass that starts again once after a lost target.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "PageView.h"
#include "PreviewTestSupport.h"
#include "graphics/internal/RenderService.h"
#include "pk/Event.h"
#include "pk/TestDriver.h"
#include "pk/Window.h"
#include "service-common/ServiceProviderClient.h"

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

// Answers every request with the picture it holds (or nothing), or with
// the error it is told to throw; counts the requests.
class FakeBuilder : public UI::IPagePreviewBuilder {
 public:
  Ptr<GBitmap> GetPageBitmapByIndex(uint32_t, SLSizeI size, std::weak_ptr<UI::IPageViewInvalidator>&&) const override {
    ++requests;
    asked = size;
    if (throwCount > 0) {
      --throwCount;
      throw ServiceObjectException(code, L"lost", "test");
    }
    return picture;
  }
  Ptr<GBitmap> picture;
  mutable int requests = 0;
  mutable int throwCount = 0;
  int32_t code = UI::kRenderTargetLost;
  mutable SLSizeI asked{0, 0};
};

class FakeController : public UI::PageViewControllerProtocol {
 public:
  void mouseDown(const pk::Event&, UI::PageView* v) override { calls.push_back({"down", v}); }
  void mouseUp(const pk::Event&, UI::PageView* v) override { calls.push_back({"up", v}); }
  void rightMouseDown(const pk::Event&, UI::PageView* v) override { calls.push_back({"rdown", v}); }
  void rightMouseUp(const pk::Event&, UI::PageView* v) override { calls.push_back({"rup", v}); }
  uint32_t activePageIndex() const override { return active; }
  struct Call {
    std::string what;
    UI::PageView* view;
  };
  std::vector<Call> calls;
  uint32_t active = UI::kNoPage;
};

// A picture of w x h pixels: its left half red, its right half blue.
Ptr<GBitmap> HalfAndHalf(int w, int h) {
  auto render = SP::GetServiceAs<RenderService>("RenderService");
  const GBitmapAttrs attrs{w, h, GPixelFormat_ARGB8, 96, 96};
  GBitmap* raw = nullptr;
  render->CreateBitmap(&attrs, &raw);
  auto bitmap = Ptr<GBitmap>::Attach(raw);
  const SLRectI left{0, 0, w / 2, h}, right{w / 2, 0, w, h};
  bitmap->ColorFill(&left, 0xFFFF0000u);
  bitmap->ColorFill(&right, 0xFF0000FFu);
  return bitmap;
}

uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFFu; }

class PageViewDrawing : public testing::Test {
 protected:
  void Make(pk::Size size, uint32_t page = 4) {
    window_ = pk::Window::Create({{300, 300}, size});
    auto content = ui::Ref<pk::View>::Adopt(new pk::View({{0, 0}, size}));
    window_->SetContentView(content.get());
    view_ = UI::PageView::initWithPageIdex(page, {{0, 0}, size}, &controller_, &builder_);
    ASSERT_TRUE(view_);
    content->AddSubview(view_.get());
    window_->MakeKeyAndOrderFront();
    view_->SetVisible(true);
  }
  void TearDown() override {
    view_ = {};
    if (window_) window_->Close();
  }
  // Draws the view and answers its pixels (rows from the top).
  std::vector<uint32_t> Draw(int* w, int* h) {
    view_->OnReady2Build();
    window_->DisplayIfNeeded();
    pk::test::RunUntilIdle();
    return window_->GrabPixels(w, h);
  }
  FakeBuilder builder_;
  FakeController controller_;
  ui::Ref<pk::Window> window_;
  ui::Ref<UI::PageView> view_;
};

TEST_F(PageViewDrawing, ThePointerBeatsTheActivePageInTheFrameColour) {
  Make({180, 220});
  auto* impl = view_->impl()->Internal().get();
  struct Case {
    bool focused;
    uint32_t active;
    uint32_t colour;
  } cases[] = {{false, UI::kNoPage, UI::kPageFrame}, {false, 4, UI::kActivePageFrame},
               {true, 4, UI::kPointerPageFrame}, {true, 2, UI::kPointerPageFrame}, {false, 2, UI::kPageFrame}};
  for (const Case& c : cases) {
    controller_.active = c.active;
    EXPECT_EQ(impl->FrameColor(c.focused), c.colour);
    view_->setOnFocus(c.focused);
    builder_.picture = HalfAndHalf(164, 204);
    int w = 0, h = 0;
    const std::vector<uint32_t> px = Draw(&w, &h);
    ASSERT_EQ(w, 180);
    // The band is 7 wide inside the view.
    for (int x : {0, 3, 6}) EXPECT_EQ(Rgb(px[size_t(110) * w + x]), Rgb(c.colour)) << x;
  }
}

TEST_F(PageViewDrawing, ThePictureIsStretchedIntoItsRectangleInsideTheInnerLine) {
  Make({180, 220});
  // A picture of another size than the rectangle fills it all the same.
  builder_.picture = HalfAndHalf(41, 51);
  int w = 0, h = 0;
  const std::vector<uint32_t> px = Draw(&w, &h);
  ASSERT_EQ(h, 220);
  EXPECT_EQ(builder_.asked.width, 164);
  EXPECT_EQ(builder_.asked.height, 204);
  auto at = [&](int x, int y) { return Rgb(px[size_t(y) * w + x]); };
  EXPECT_EQ(at(9, 110), 0xFF0000u);
  EXPECT_EQ(at(60, 10), 0xFF0000u);
  EXPECT_EQ(at(170, 110), 0x0000FFu);
  EXPECT_EQ(at(120, 209), 0x0000FFu);
  // The inner line lies between the band and the picture.
  EXPECT_EQ(at(90, 7), Rgb(UI::kInnerLine));
  EXPECT_EQ(at(173, 110), Rgb(UI::kInnerLine));
}

TEST_F(PageViewDrawing, AWaitingPageShowsTheRingOnWhiteInGrey) {
  Make({180, 220});
  int w = 0, h = 0;
  const std::vector<uint32_t> px = Draw(&w, &h);
  auto at = [&](int x, int y) { return Rgb(px[size_t(y) * w + x]); };
  EXPECT_EQ(at(3, 110), Rgb(UI::kPageFrame));
  EXPECT_EQ(at(10, 10), 0xFFFFFFu);
  // The dots stand where the ring's table puts them for now.
  SLPointF dots[5];
  const int mx = 8 + (172 - 8) / 2, my = 8 + (212 - 8) / 2;
  UI::ProgressRing::DotCentres({float(mx), float(my)}, UI::kRingRadius, UI::ProgressRingClock(), dots);
  int ringPixels = 0;
  for (int y = 8; y < 212; ++y)
    for (int x = 8; x < 172; ++x)
      if (at(x, y) == Rgb(UI::kRingColor)) ++ringPixels;
  EXPECT_GE(ringPixels, 5);
  for (const SLPointF& d : dots) {
    const int x = int(std::lround(d.x + 8)), y = int(std::lround(d.y + 8));
    ASSERT_GE(x, 0);
    ASSERT_LT(x, w);
    int near = 0;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (at(x + dx, y + dy) == Rgb(UI::kRingColor)) ++near;
    EXPECT_GT(near, 0) << d.x << "," << d.y;
  }
}

TEST_F(PageViewDrawing, APictureRectangleUnder81EitherWayHasNoRing) {
  for (pk::Size size : {pk::Size{96, 220}, pk::Size{220, 96}}) {
    Make(size);
    int w = 0, h = 0;
    const std::vector<uint32_t> px = Draw(&w, &h);
    int ringPixels = 0;
    for (uint32_t p : px)
      if (Rgb(p) == Rgb(UI::kRingColor)) ++ringPixels;
    EXPECT_EQ(ringPixels, 0);
    EXPECT_EQ(Rgb(px[size_t(h / 2) * w + 3]), Rgb(UI::kPageFrame));
    TearDown();
  }
}

TEST(ProgressRing, TheDotsComeBackEveryPeriod) {
  for (double t : {0.0, 0.7, 1.3, 2.5}) {
    SLPointF a[5], b[5];
    UI::ProgressRing::DotCentres({50, 50}, 20, t, a);
    UI::ProgressRing::DotCentres({50, 50}, 20, t + UI::kRingPeriod, b);
    for (int i = 0; i < 5; ++i) {
      EXPECT_NEAR(a[i].x, b[i].x, 1e-3) << t;
      EXPECT_NEAR(a[i].y, b[i].y, 1e-3) << t;
      EXPECT_NEAR(std::hypot(a[i].x - 50, a[i].y - 50), 20, 1e-3);
    }
  }
  // At t = 0 the middle dot's angle is (1.5 u + cos 1.2 u) * 0.8 with u = -1.3.
  SLPointF d[5];
  UI::ProgressRing::DotCentres({0, 0}, 20, 0, d);
  const float a = float((1.5 * -1.3 + std::cos(1.2 * -1.3)) * 0.7999999999999999);
  EXPECT_NEAR(d[2].x, -std::cos(a) * 20, 1e-4);
  EXPECT_NEAR(d[2].y, -std::sin(a) * 20, 1e-4);
}

TEST_F(PageViewDrawing, ALostTargetRepeatsThePassOnceAndOtherErrorsEndIt) {
  Make({180, 220});
  auto* impl = view_->impl()->Internal().get();
  builder_.picture = HalfAndHalf(164, 204);
  builder_.throwCount = 1;
  int w = 0, h = 0;
  std::vector<uint32_t> px = Draw(&w, &h);
  EXPECT_EQ(impl->LastPassCount(), 2);
  EXPECT_EQ(builder_.requests, 2);
  EXPECT_EQ(Rgb(px[size_t(110) * w + 20]), 0xFF0000u);
  // A target lost every time still ends after the second pass.
  builder_.requests = 0;
  builder_.throwCount = 100;
  Draw(&w, &h);
  EXPECT_EQ(impl->LastPassCount(), 2);
  EXPECT_EQ(builder_.requests, 2);
  // Another error (an unreadable picture) ends the pass after the frame.
  builder_.requests = 0;
  builder_.throwCount = 1;
  builder_.code = 2;
  px = Draw(&w, &h);
  EXPECT_EQ(impl->LastPassCount(), 1);
  EXPECT_EQ(builder_.requests, 1);
  EXPECT_EQ(Rgb(px[size_t(110) * w + 3]), Rgb(UI::kPageFrame));
  // An invisible view draws nothing and asks for nothing.
  builder_.requests = 0;
  view_->SetVisible(false);
  Draw(&w, &h);
  EXPECT_EQ(builder_.requests, 0);
}

TEST(PageCell, TheLabelAndTheTrackingRectangleSitBelowAndOverThePage) {
  FakeBuilder builder;
  FakeController controller;
  const double L = UI::_PageLableHeight();
  const double pw = 154.5, ph = 200;
  const pk::Rect cellFrame{{10, 16}, {pw + 4, 10 + L + ph}};
  const pk::Rect pageFrame{{2, (cellFrame.size.height - ph) / 2}, {pw, ph}};
  auto page = UI::PageView::initWithPageIdex(6, pageFrame, &controller, &builder);
  auto cell = UI::BackgroundPageView::initWithFrame(cellFrame, page.get(), 7);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->getPageNumber(), 7u);
  EXPECT_EQ(cell->getPageView(), page.get());
  const pk::Rect label = cell->pageLabel()->Frame();
  EXPECT_DOUBLE_EQ(label.origin.x, 0);
  EXPECT_DOUBLE_EQ(label.origin.y, -3);
  EXPECT_DOUBLE_EQ(label.size.width, pw);
  EXPECT_DOUBLE_EQ(label.size.height, L);
  EXPECT_EQ(cell->pageLabel()->StringValue(), u"7");
  const pk::Rect track = cell->trackingArea()->GetRect();
  EXPECT_DOUBLE_EQ(track.origin.y, -3 + L + 4);
  EXPECT_DOUBLE_EQ(track.size.width, pw + 4);
  EXPECT_DOUBLE_EQ(track.size.height, ph - 4);
  EXPECT_EQ(cell->trackingArea()->Options(), 0x83u);

  // Clicks on the cell or the page reach the controller with the page view.
  const pk::Event click = pk::Event::MouseEvent(pk::EventType::LeftMouseDown, {20, 40}, 0, 0, nullptr, 1);
  cell->MouseDown(click);
  page->MouseDown(click);
  cell->MouseUp(click);
  cell->RightMouseDown(click);
  page->RightMouseUp(click);
  ASSERT_EQ(controller.calls.size(), 5u);
  const char* expected[] = {"down", "down", "up", "rdown", "rup"};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(controller.calls[i].what, expected[i]);
    EXPECT_EQ(controller.calls[i].view, page.get());
  }
  // The pointer entering and leaving the page area switches the focus.
  cell->MouseEntered(click);
  EXPECT_TRUE(page->isOnFocus());
  cell->MouseExited(click);
  EXPECT_FALSE(page->isOnFocus());

  EXPECT_FALSE(UI::PageView::initWithPageIdex(UI::kNoPage, pageFrame, &controller, &builder));
  EXPECT_FALSE(UI::PageView::initWithPageIdex(1, pageFrame, nullptr, &builder));
  EXPECT_FALSE(UI::BackgroundPageView::initWithFrame(cellFrame, nullptr, 1));
  EXPECT_FALSE(UI::BackgroundPageView::initWithFrame(cellFrame, page.get(), UI::kNoPage));
}

}  // namespace
