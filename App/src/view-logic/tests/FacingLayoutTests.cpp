// The facing continuous and facing layouts through their BLLayout slots, on
// the test document over hand-made PDFs, with real page views.
#include "LayoutTestSupport.h"

namespace {

using namespace lt;

using Rects = std::vector<SLRectI>;
using Events = std::vector<std::string>;

const std::string kFirstAlone = "/PageLayout /TwoPageRight";
const std::string kRightToLeft = "/ViewerPreferences << /Direction /R2L >>";

std::string Doc(const std::vector<std::string>& boxes, const std::string& catalog = "") {
  return PagesPdf(boxes, {}, "", "<< >>", catalog);
}

struct FacingContinuous : Shown {
  explicit FacingContinuous(const std::string& pdf, SLSizeI viewport = {1000, 800})
      : Shown(pdf, viewport, "FacingContinuous") {}
};
struct Facing : Shown {
  explicit Facing(const std::string& pdf, SLSizeI viewport = {2000, 1200})
      : Shown(pdf, viewport, "Facing") {}
};

void ExpectRects(const Rects& got, const Rects& want, const std::string& name) {
  ASSERT_EQ(got.size(), want.size()) << name;
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_TRUE(SameRect(got[i], want[i])) << name << " page " << i << ": " << got[i].left << "," << got[i].top << ","
                                           << got[i].right << "," << got[i].bottom;
}

SLRectI Letter(int x, int y) { return SLRectI{x, y, x + 816, y + 1056}; }

TEST(FacingContinuousLayout, RowsForTheFourArrangements) {
  RendererScope renderer;
  struct Case {
    std::string name, catalog;
    Rects rects;
  };
  const std::vector<Case> cases = {
      {"pairs", "/PageLayout /TwoPageLeft",
       {Letter(6, 6), Letter(828, 6), Letter(6, 1068), Letter(828, 1068), Letter(6, 2130)}},
      {"right to left", kRightToLeft,
       {Letter(828, 6), Letter(6, 6), Letter(828, 1068), Letter(6, 1068), Letter(828, 2130)}},
      {"first alone", kFirstAlone,
       {Letter(417, 6), Letter(6, 1068), Letter(828, 1068), Letter(6, 2130), Letter(828, 2130)}},
      {"first alone, right to left", "/PageLayout /TwoColumnRight " + kRightToLeft,
       {Letter(417, 6), Letter(828, 1068), Letter(6, 1068), Letter(828, 2130), Letter(6, 2130)}},
  };
  for (const auto& c : cases) {
    FacingContinuous s(Doc(Letters(5), c.catalog), {0, 0});
    ASSERT_TRUE(s.ok()) << c.name;
    ExpectRects(s.Pages(), c.rects, c.name);
    const auto laid = s.Laid();
    ExpectRects(laid.pages, c.rects, c.name);
    EXPECT_EQ(laid.extent.width, 1650) << c.name;
    EXPECT_EQ(laid.extent.height, 3192) << c.name;
  }
  // The worked example; one page with and without first page alone.
  FacingContinuous three(Doc(Letters(3), kFirstAlone), {0, 0});
  ExpectRects(three.Pages(), {Letter(417, 6), Letter(6, 1068), Letter(828, 1068)}, "three");
  EXPECT_EQ(three.Laid().extent.width, 1650);
  EXPECT_EQ(three.Laid().extent.height, 2130);
  FacingContinuous one(Doc(Letters(1)), {0, 0});
  ExpectRects(one.Pages(), {Letter(6, 6)}, "one");
  EXPECT_EQ(one.Laid().extent.width, 1650);
  FacingContinuous alone(Doc(Letters(1), kFirstAlone), {0, 0});
  const auto aloneLaid = alone.Laid();
  EXPECT_EQ(aloneLaid.extent.width, 828);
  EXPECT_EQ(aloneLaid.extent.height, 1068);
  // A shorter page in a row is centred vertically, against the gutter.
  FacingContinuous mixed(Doc({"0 0 612 792", "0 0 459 594"}), {0, 0});
  ExpectRects(mixed.Pages(), {Letter(6, 6), SLRectI{828, 138, 1440, 930}}, "mixed");
}

TEST(FacingContinuousLayout, FitsNavigationAndQuietEmptyViews) {
  RendererScope renderer;
  {
    FacingContinuous s(Doc(Letters(4)), {1000, 900});
    ASSERT_TRUE(s.ok());
    for (auto [type, expected] : {std::pair{kBLZoomFitWidth, 978.0f / 1632}, std::pair{kBLZoomFitHeight, 884.0f / 1056},
                                  std::pair{kBLZoomFitPage, 978.0f / 1632}}) {
      s.zooms.clear();
      s.layout->ZoomTo(type, 0, nullptr);
      ASSERT_FALSE(s.zooms.empty());
      EXPECT_NEAR(s.zooms.back(), expected, 1e-5);
    }
    EXPECT_NEAR(978.0f / 1632, 0.5993f, 1e-4);
    EXPECT_NEAR(884.0f / 1056, 0.8371f, 1e-4);
    bool byRange = false;
    EXPECT_EQ(s.layout->IsUsingVisibleRangeNavigation(&byRange), 0);
    EXPECT_TRUE(byRange);
  }
  struct Nav {
    size_t pages;
    int width;
    unsigned from;
    bool forward;
    unsigned to;
  };
  // First page alone: rows [0], [1 2], [3].
  for (const Nav n : {Nav{4, 1700, 1, true, 3}, Nav{3, 1700, 1, true, 2}, Nav{4, 1000, 1, true, 2},
                      Nav{4, 1700, 2, false, 0}, Nav{4, 1000, 2, false, 1}, Nav{4, 1000, 1, false, 0},
                      Nav{4, 1700, 3, true, 3}, Nav{4, 1700, 0, false, 0}}) {
    FacingContinuous s(Doc(Letters(n.pages), kFirstAlone), {n.width, 800});
    ASSERT_TRUE(s.ok());
    s.layout->GoToPageRect(n.from, nullptr, 0);
    n.forward ? s.layout->GoToNextPage() : s.layout->GoToPrevPage();
    unsigned focus = kNoPage;
    s.layout->GetFocusPage(&focus);
    EXPECT_EQ(focus, n.to) << n.pages << " pages, " << n.width << " wide, from " << n.from;
  }
  // A view 0 wide or high hears of no scroll bar.
  FacingContinuous quiet(Doc(Letters(4)), {0, 0});
  ASSERT_TRUE(quiet.ok());
  const SLSizeI tall{0, 500};
  quiet.layout->ResizeView(&tall);
  for (const auto& e : quiet.Take()) EXPECT_NE(e.rfind("visible", 0), 0u) << e;
}

TEST(FacingContinuousLayout, PrioritiesAndPrefetchByRow) {
  RendererScope renderer;
  // Rows of two 200 x 200 pages at y = 6, 212, 418, 624, 830, 1036, 1242, ...
  FacingContinuous s(Doc(std::vector<std::string>(16, "0 0 150 150")), {1000, 600});
  ASSERT_TRUE(s.ok());
  // Visible 156..756 and one view ahead (to 1356): row 0 cut at the top and
  // row 3 across the bottom are partly visible; rows 4 to 6 lie ahead (row
  // 6 from 1242); row 7 does not.
  s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollThumbPosition, 156);
  EXPECT_EQ(s.Priorities(),
            (std::vector<std::pair<unsigned, int>>{{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 1}, {7, 1},
                                                   {8, 0}, {9, 0}, {10, 0}, {11, 0}, {12, 0}, {13, 0}}));
  _BLPageRange range{};
  s.layout->GetVisibleRange(&range);
  EXPECT_EQ(range.first, 0u);
  EXPECT_EQ(range.last, 7u);
  // Up to 136: the view ahead is above now, so the nodes end with row 3,
  // the last one visible.
  s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollThumbPosition, 136);
  EXPECT_EQ(s.Snap().nodes.back().page, 7u);
}

TEST(FacingLayout, SpreadsByArrangement) {
  RendererScope renderer;
  struct Case {
    std::string name, catalog;
    std::vector<std::pair<unsigned, unsigned>> spreads;  // by page 0..4
    Rects rects;
  };
  const std::vector<Case> cases = {
      {"pairs", "", {{0, 1}, {0, 1}, {2, 3}, {2, 3}, {4, 4}},
       {Letter(6, 6), Letter(828, 6), Letter(6, 6), Letter(828, 6), Letter(6, 6)}},
      {"right to left", kRightToLeft, {{0, 1}, {0, 1}, {2, 3}, {2, 3}, {4, 4}},
       {Letter(828, 6), Letter(6, 6), Letter(828, 6), Letter(6, 6), Letter(828, 6)}},
      {"first alone", kFirstAlone, {{0, 0}, {1, 2}, {1, 2}, {3, 4}, {3, 4}},
       {Letter(6, 6), Letter(6, 6), Letter(828, 6), Letter(6, 6), Letter(828, 6)}},
  };
  for (const auto& c : cases) {
    Facing s(Doc(Letters(5), c.catalog));
    ASSERT_TRUE(s.ok()) << c.name;
    for (unsigned p = 0; p < 5; ++p) {
      s.layout->GoToPageRect(p, nullptr, 0);
      EXPECT_EQ(s.Range(), c.spreads[p]) << c.name << " page " << p;
    }
    ExpectRects(s.Laid().pages, c.rects, c.name);
  }
  // Pages 600 and 400 pixels wide: a spread of 1206, the narrow page 200
  // from the outer edge and 3 from the centre line; centred in a wider view.
  Facing wide(Doc({"0 0 450 600", "0 0 300 600"}), {1300, 900});
  ASSERT_TRUE(wide.ok());
  // Both bars hidden: scrolled to ((1218 - 1300) / 2, (812 - 900) / 2).
  const auto snap = wide.Snap();
  ExpectRects(wide.Pages(), {SLRectI{6 + 41, 6 + 44, 606 + 41, 806 + 44}, SLRectI{612 + 41, 6 + 44, 1012 + 41, 806 + 44}},
              "1206 centred");
  EXPECT_EQ(snap.scroll.x, kHidden);
  EXPECT_EQ(snap.scroll.y, kHidden);
  const SLSizeI wider{1310, 900};
  wide.Take();
  wide.layout->ResizeView(&wider);
  const auto events = wide.Take();
  EXPECT_NE(std::find(events.begin(), events.end(), "visible 0 0"), events.end());
  const auto wideLaid = wide.Laid();
  ExpectRects(wideLaid.pages, {SLRectI{6, 6, 606, 806}, SLRectI{612, 6, 1012, 806}}, "1206");
  EXPECT_EQ(wideLaid.extent.width, 1218);
  // Pages of different sizes: (6, 6) and (828, 138).
  Facing mixed(Doc({"0 0 612 792", "0 0 459 594"}));
  const auto mixedLaid = mixed.Laid();
  ExpectRects(mixedLaid.pages, {Letter(6, 6), SLRectI{828, 138, 1440, 930}}, "mixed");
  EXPECT_EQ(mixedLaid.extent.width, 1650);
  EXPECT_EQ(mixedLaid.extent.height, 1068);
}

TEST(FacingLayout, FitsOnTheCurrentSpread) {
  RendererScope renderer;
  Facing s(Doc({"0 0 612 792", "0 0 612 792", "0 0 459 594"}), {1400, 900});
  ASSERT_TRUE(s.ok());
  for (auto [type, expected] : {std::pair{kBLZoomFitWidth, 1378.0f / 1632}, std::pair{kBLZoomFitHeight, 884.0f / 1056},
                                std::pair{kBLZoomFitPage, 884.0f / 1056}}) {
    s.zooms.clear();
    s.layout->ZoomTo(type, 0, nullptr);
    ASSERT_FALSE(s.zooms.empty());
    EXPECT_NEAR(s.zooms.back(), expected, 1e-5);
  }
  EXPECT_NEAR(1378.0f / 1632, 0.8444f, 1e-4);
  // The second spread holds one page of 612 pixels: measured twice.
  s.layout->ZoomTo(kBLZoomCustom, 1.0f, nullptr);
  s.layout->GoToPageRect(2, nullptr, 0);
  const SLSizeI v{1246, 900};
  s.layout->ResizeView(&v);
  s.zooms.clear();
  s.layout->ZoomTo(kBLZoomFitWidth, 0, nullptr);
  ASSERT_FALSE(s.zooms.empty());
  EXPECT_FLOAT_EQ(s.zooms.back(), 1.0f);
  for (auto [factor, expected] : {std::pair{100.0f, 64.0f}, std::pair{0.001f, 0.01f}}) {
    s.layout->ZoomTo(kBLZoomCustom, factor, nullptr);
    EXPECT_FLOAT_EQ(s.zooms.back(), expected);
  }
}

TEST(FacingLayout, TurnsPagesByLinePageAndWheel) {
  RendererScope renderer;
  Facing s(Doc(Letters(5)), {2000, 800});
  ASSERT_TRUE(s.ok());
  s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollLineForward, 0);
  EXPECT_EQ(s.Scroll().y, 80);
  s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollToEnd, 0);
  EXPECT_EQ(s.Scroll().y, 268);
  // At the bottom of the spread a line forward goes to the next page,
  // shown from its top...
  s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollLineForward, 0);
  EXPECT_EQ(s.Focus(), 2u);
  EXPECT_EQ(s.Scroll().y, 0);
  EXPECT_EQ(s.Range(), (std::pair<unsigned, unsigned>{2, 3}));
  // ...and at the top a line back to the previous one, at its bottom.
  s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollLineBack, 0);
  EXPECT_EQ(s.Focus(), 0u);
  EXPECT_EQ(s.Scroll().y, 268);
  s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollPageForward, 0);
  EXPECT_EQ(s.Focus(), 2u);
  // The wheel: 0.7 nothing, -2.5 two lines forward.
  const SLPointI p{0, 0};
  s.layout->PointerWheel(&p, 0.7f);
  EXPECT_EQ(s.Scroll().y, 0);
  s.layout->PointerWheel(&p, -2.5f);
  EXPECT_EQ(s.Scroll().y, 160);
  // The horizontal bar of a spread that fits turns pages too.
  s.layout->ProcessScrollEvent(kBLScrollBarHorizontal, kBLScrollLineForward, 0);
  EXPECT_EQ(s.Focus(), 4u);
}

TEST(FacingLayout, NavigationFocusAndVisibility) {
  RendererScope renderer;
  struct Nav {
    size_t pages;
    unsigned from;
    bool forward;
    unsigned to;
  };
  for (const Nav n : {Nav{4, 0, true, 2}, Nav{4, 1, true, 3}, Nav{4, 2, true, 2}, Nav{4, 3, true, 3}, Nav{3, 0, true, 2},
                      Nav{3, 1, true, 2}, Nav{4, 1, false, 0}, Nav{4, 0, false, 0}}) {
    Facing s(Doc(Letters(n.pages)));
    ASSERT_TRUE(s.ok());
    s.layout->GoToPageRect(n.from, nullptr, 0);
    n.forward ? s.layout->GoToNextPage() : s.layout->GoToPrevPage();
    EXPECT_EQ(s.Focus(), n.to) << n.pages << " pages from " << n.from << (n.forward ? " forward" : " back");
  }
  Facing s(Doc(Letters(4)));
  ASSERT_TRUE(s.ok());
  // Both pages wholly in view: two nodes of priority 2.
  EXPECT_EQ(s.Priorities(), (std::vector<std::pair<unsigned, int>>{{0, 2}, {1, 2}}));
  EXPECT_EQ(s.Range(), (std::pair<unsigned, unsigned>{0, 1}));
  // The gutter is no page.
  unsigned hit = 0;
  const SLPointI gutter{1000, 300}, onRight{1010, 300};
  EXPECT_EQ(s.layout->GetPageAtPoint(&gutter, &hit), 0);
  EXPECT_EQ(hit, kNoPage);
  s.layout->GetPageAtPoint(&onRight, &hit);
  EXPECT_EQ(hit, 1u);
  // Another spread's page as focus keeps the spread shown.
  EXPECT_EQ(s.layout->SetFocusPage(3), 0);
  EXPECT_EQ(s.Snap().nodes.size(), 2u);
  EXPECT_EQ(s.Snap().nodes[0].page, 0u);
  // Flag 4 on the focus page with its target in view scrolls nothing.
  s.layout->GoToPageRect(1, nullptr, 0);
  s.Take();
  const SLRectF inView{100, 100, 200, 200};
  s.layout->GoToPageRect(1, &inView, 4);
  EXPECT_EQ(s.Take(), (Events{"focus 1"}));
  // Only the left page of a wide spread in view: one node, range (0, 0);
  // its render request is the visible part, in page pixels.
  const SLSizeI narrow{820, 1200};
  s.layout->ResizeView(&narrow);
  s.layout->GoToPageRect(0, nullptr, 0);
  const auto nodes = s.Snap().nodes;
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].page, 0u);
  EXPECT_EQ(s.Range(), (std::pair<unsigned, unsigned>{0, 0}));
  const SLRectI asked = pdview::PageViewProbe::RequestedViewport(*pdview::CoreOf(nodes[0].view.get()));
  EXPECT_TRUE(SameRect(asked, SLRectI{0, 0, 814, 1056})) << asked.left << "," << asked.right << "," << asked.bottom;
  // A 0 x 0 view announces both bars visible.
  Facing empty(Doc(Letters(2)), {0, 0});
  const auto events = empty.Take();
  EXPECT_NE(std::find(events.begin(), events.end(), "visible 0 1"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), "visible 1 1"), events.end());
}

}  // namespace
