// The single-page layout through its BLLayout slots, on the test document
// over hand-made PDFs, with real page views on the deferred renderer.
#include "LayoutTestSupport.h"

namespace {

using namespace lt;

using Events = std::vector<std::string>;

struct Single : Shown {
  explicit Single(const std::string& pdf, SLSizeI viewport = {1000, 1200})
      : Shown(pdf, viewport, "Single") {}
};

TEST(SingleLayout, CentresAPageSmallerThanTheView) {
  RendererScope renderer;
  Single s(PagesPdf(Letters(3)));
  ASSERT_TRUE(s.ok());
  // Both bars hidden; scrolled to ((816 + 12 - 1000) / 2, (1056 + 12 - 1200) / 2)
  // = (-86, -66), which shows the page at (6, 6) of its extent centred.
  const Seen snap = s.Snap();
  EXPECT_EQ(snap.scroll.x, kHidden);
  EXPECT_EQ(snap.scroll.y, kHidden);
  const SLRectI centred{6 + 86, 6 + 66, 822 + 86, 1062 + 66};
  ASSERT_EQ(snap.nodes.size(), 1u);
  EXPECT_EQ(snap.nodes[0].page, 0u);
  EXPECT_TRUE(SameRect(snap.nodes[0].rect, centred));
  const auto pages = s.Pages();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_TRUE(SameRect(pages[0], centred));
  EXPECT_TRUE(SameRect(pages[1], kUnmapped));
  EXPECT_TRUE(SameRect(pages[2], kUnmapped));
  // Each page, once shown, lies at (6, 6) of an extent of its own size.
  {
    Single each(PagesPdf(Letters(3)));
    ASSERT_TRUE(each.ok());
    for (unsigned page = 0; page < 3; ++page) {
      EXPECT_EQ(each.layout->GoToPageRect(page, nullptr, 0), 0);
      const auto laid = each.Laid();
      EXPECT_TRUE(SameRect(laid.pages[page], SLRectI{6, 6, 822, 1062})) << page;
      EXPECT_EQ(laid.extent.width, 828) << page;
      EXPECT_EQ(laid.extent.height, 1068) << page;
    }
  }
  // Resizing announces both bars hidden, after the range and the redraw.
  s.Take();
  const SLSizeI bigger{1100, 1300};
  s.layout->ResizeView(&bigger);
  EXPECT_EQ(s.Take(), (Events{"range 0 0", "draw", "visible 0 0", "visible 1 0"}));
  _BLPageRange range{};
  s.layout->GetVisibleRange(&range);
  EXPECT_EQ(range.first, 0u);
  EXPECT_EQ(range.last, 0u);
  bool byRange = true;
  EXPECT_EQ(s.layout->IsUsingVisibleRangeNavigation(&byRange), 0);
  EXPECT_FALSE(byRange);
}

TEST(SingleLayout, TurnsPagesAtEitherEndWithItsEventOrders) {
  RendererScope renderer;
  {
    // The view is larger than the page: line steps turn straight away.
    Single s(PagesPdf(Letters(3)));
    ASSERT_TRUE(s.ok());
    s.Take();
    s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollLineBack, 0);
    EXPECT_TRUE(s.Take().empty()) << "line back on the first page does nothing";
    s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollLineForward, 0);
    EXPECT_EQ(s.Take(), (Events{"focus 1", "range 1 1", "draw", "visible 0 0", "visible 1 0"}));
    s.layout->ProcessScrollEvent(kBLScrollBarHorizontal, kBLScrollPageForward, 0);
    EXPECT_EQ(s.Focus(), 2u) << "the horizontal bar turns too";
    s.Take();
    s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollLineForward, 0);
    EXPECT_TRUE(s.Take().empty()) << "line forward on the last page does nothing";
    s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollLineBack, 0);
    EXPECT_EQ(s.Focus(), 1u);
    // One node, the shown page's: the previous page's view went.
    const auto nodes = s.Snap().nodes;
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].page, 1u);
    // The wheel: 2.7 is two line-back steps, -0.5 none.
    s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollLineForward, 0);
    const SLPointI p{0, 0};
    s.layout->PointerWheel(&p, -0.5f);
    EXPECT_EQ(s.Focus(), 2u);
    s.layout->PointerWheel(&p, 2.7f);
    EXPECT_EQ(s.Focus(), 0u);
    // Next and previous page.
    EXPECT_EQ(s.layout->GoToPrevPage(), 0);
    EXPECT_EQ(s.Focus(), 0u);
    EXPECT_EQ(s.layout->GoToNextPage(), 0);
    EXPECT_EQ(s.Focus(), 1u);
  }
  {
    // A page taller than the view: scrolling first, then turning; back
    // lands on the bottom of the previous page.
    Single s(PagesPdf(Letters(3)), {1000, 800});
    ASSERT_TRUE(s.ok());
    s.Take();
    s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollLineForward, 0);
    EXPECT_EQ(s.Take(), (Events{"range 0 0", "draw", "pos 1 80"}));
    s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollPageForward, 0);
    EXPECT_EQ(s.Scroll().y, 268);
    s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollPageForward, 0);
    EXPECT_EQ(s.Focus(), 1u);
    EXPECT_EQ(s.Scroll().y, 0) << "the next page from its top";
    s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollLineBack, 0);
    EXPECT_EQ(s.Focus(), 0u);
    EXPECT_EQ(s.Scroll().y, 1068 - 800);
    // GoToPageRect's order: focus, range, redraw, the bars.
    s.Take();
    s.layout->GoToPageRect(2, nullptr, 0);
    EXPECT_EQ(s.Take(), (Events{"focus 2", "range 2 2", "draw", "visible 0 0", "visible 1 1", "extent 1 1068",
                                "size 1 800", "pos 1 0"}));
    // A zoom: range, redraw, the bars, the zoom last.
    s.layout->ZoomTo(kBLZoomCustom, 0.5f, nullptr);
    EXPECT_EQ(s.Take(), (Events{"range 2 2", "draw", "visible 0 0", "visible 1 0", "zoom 0"}));
    // Dragging a page that fits moves nothing.
    const SLPointI a{10, 10}, b{10, 200};
    s.layout->PointerPressed(&a);
    s.layout->PointerMoved(&b);
    s.layout->PointerReleased(nullptr);
    EXPECT_TRUE(s.Take().empty());
  }
}

TEST(SingleLayout, ZoomFitsOnTheShownPage) {
  RendererScope renderer;
  // 600 x 450 points: 800 x 600 pixels at 100 %.
  Single s(PagesPdf({"0 0 600 450", "0 0 1200 450"}), {814, 614});
  ASSERT_TRUE(s.ok());
  s.layout->ZoomTo(kBLZoomCustom, 2.0f, nullptr);
  s.zooms.clear();
  s.layout->ZoomTo(kBLZoomFitPage, 0, nullptr);
  ASSERT_EQ(s.zooms.size(), 1u);
  EXPECT_FLOAT_EQ(s.zooms.back(), 1.0f);
  s.Take();
  s.layout->ZoomTo(kBLZoomFitPage, 3.0f, nullptr);
  EXPECT_TRUE(s.Take().empty()) << "the fit already in force";
  // The fit follows the focus page when the view is resized.
  s.layout->GoToPageRect(1, nullptr, 0);
  const SLSizeI v{815, 614};
  s.zooms.clear();
  s.layout->ResizeView(&v);
  ASSERT_FALSE(s.zooms.empty());
  EXPECT_NEAR(s.zooms.back(), (815.0f - 14) / 1600, 1e-5);
  for (auto [factor, expected] : {std::pair{100.0f, 64.0f}, std::pair{0.001f, 0.01f}}) {
    s.layout->ZoomTo(kBLZoomCustom, factor, nullptr);
    EXPECT_FLOAT_EQ(s.zooms.back(), expected);
  }
}

TEST(SingleLayout, MapsOnlyTheShownPage) {
  RendererScope renderer;
  Single s(PagesPdf(Letters(3)));
  ASSERT_TRUE(s.ok());
  const SLPointF corner{0, 792};
  SLPointI device{};
  EXPECT_EQ(s.layout->MapPointToDevice(0, &corner, &device), 0);
  EXPECT_EQ(device.x, 6 + 86);
  EXPECT_EQ(device.y, 6 + 66);
  EXPECT_EQ(s.layout->MapPointToDevice(1, &corner, &device), 0);
  EXPECT_EQ(device.x, -1);
  EXPECT_EQ(device.y, -1);
  const SLRectF box{0, 0, 10, 10};
  SLRectI r{};
  EXPECT_EQ(s.layout->MapRectToDevice(2, &box, &r), 0);
  EXPECT_TRUE(SameRect(r, SLRectI{-1, -1, -1, -1}));
  SLPointF page{5, 5};
  const SLPointI at{100, 100};
  EXPECT_EQ(s.layout->MapPointToPage(1, &at, &page), 0);
  EXPECT_EQ(page.x, 0.0f);
  EXPECT_EQ(page.y, 0.0f);
  EXPECT_EQ(s.layout->MapPointToPage(0, &at, &page), 0);
  EXPECT_NEAR(page.x, (100 - 92) * 0.75f, 1e-3);
  // A page that does not exist: empty results.
  EXPECT_EQ(s.layout->MapPointToDevice(3, &corner, &device), 0);
  EXPECT_EQ(device.x, 0);
  unsigned hit = 0;
  const SLPointI margin{91, 300};
  EXPECT_EQ(s.layout->GetPageAtPoint(&margin, &hit), 0);
  EXPECT_EQ(hit, kNoPage);
  EXPECT_EQ(s.layout->GetPageAtPoint(&at, &hit), 0);
  EXPECT_EQ(hit, 0u);
  // SetFocusPage only moves the focus: nothing is drawn until the next
  // visibility pass makes the node of the new page.
  EXPECT_EQ(s.layout->SetFocusPage(1), 0);
  dt::Canvas canvas(20, 20);
  std::vector<unsigned> drawn;
  auto sub = s.layout->SubscribeEvent_OnDrawPageView([&](unsigned p, GRenderTarget*) { drawn.push_back(p); });
  EXPECT_EQ(s.layout->Draw(canvas.target.get(), 0), 0);
  EXPECT_TRUE(drawn.empty());
  EXPECT_EQ(Code([&] { return s.layout->SetFocusPage(3); }), 3);
}

}  // namespace
