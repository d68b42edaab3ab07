// The book model over test documents: spreads, turns, the fold geometry, the
// page views it keeps and the notices of its page nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "FlipSupport.h"
#include "main-queue/MainQueue.h"

namespace {

using namespace ft;

constexpr float kW = 200.0f, kH = 100.0f, kHalf = 50.0f;

void ExpectRect(const SL::RectF& got, const SL::RectF& want, const std::string& what) {
  EXPECT_NEAR(got.x1, want.x1, 0.001f) << what;
  EXPECT_NEAR(got.y1, want.y1, 0.001f) << what;
  EXPECT_NEAR(got.x2, want.x2, 0.001f) << what;
  EXPECT_NEAR(got.y2, want.y2, 0.001f) << what;
}

Ptr<TestDocument> NoPages() {
  auto doc = TestDocument::FromText(ColouredPages(Small(1)));
  if (doc) doc->RepeatPagesTo(0);
  return doc;
}

TEST(LineIntersect, ParallelWithinTheThreshold) {
  SL::PointF out(7, 7);
  // det = 1 * 0.0001 - 0: parallel, out untouched.
  EXPECT_FALSE(SL::LineIntersect({1, 0, 0}, {1, 0.0001f, 5}, &out));
  EXPECT_EQ(out, SL::PointF(7, 7));
  EXPECT_TRUE(SL::LineIntersect({1, 0, -2}, {0, 1, -3}, &out));
  EXPECT_EQ(out, SL::PointF(2, 3));
  EXPECT_TRUE(SL::LineIntersect({1, 0, -2}, {1, 0.001f, -3}, nullptr));
}

TEST(Flipper, SpreadsAndPullAreasByPageCount) {
  lt::RendererScope renderer;
  struct Case {
    size_t pages;
    float w;
    bool leftActive, rightActive;
  };
  for (const Case& c : {Case{0, 0, false, false}, Case{1, kW, false, false}, Case{2, kW, false, true}}) {
    Book book(c.pages ? TestDocument::FromText(ColouredPages(Small(c.pages))) : NoPages());
    ASSERT_TRUE(book.ok()) << c.pages;
    Flipper& f = *book.flipper;
    EXPECT_EQ(f.m_MaxPageSize.width, c.w) << c.pages;
    EXPECT_EQ(book.Spread(), std::make_pair(-1, 0));
    EXPECT_TRUE(book.Nodes().empty()) << "no layout before the first call";
    const SLSizeI content = f.GetContentSize();
    EXPECT_EQ(content.width, int(2 * c.w));
    EXPECT_EQ(content.height, c.pages ? int(kH) : 0);
    EXPECT_EQ(f.HitTestLeftPullArea({-c.w + 1, 0}), c.leftActive) << c.pages;
    EXPECT_EQ(f.HitTestRightPullArea({c.w - 1, 0}), c.rightActive) << c.pages;
    f.PickPage({c.w, kHalf}, 1);
    EXPECT_EQ(f.m_TurnDirection, c.rightActive ? 1 : 0) << c.pages;
    f.PullTo({-c.w + 10, kHalf - 10});
    f.ReleasePage(false);
    EXPECT_EQ(book.Spread(), c.rightActive ? std::make_pair(1, 2) : std::make_pair(-1, 0)) << c.pages;
    if (c.pages == 2) {
      EXPECT_FALSE(f.HitTestRightPullArea({c.w - 1, 0})) << "nothing follows the last page";
      EXPECT_TRUE(f.HitTestLeftPullArea({-c.w + 1, 0}));
    }
  }
}

TEST(Flipper, ReleaseOnTheSpineFallsBack) {
  lt::RendererScope renderer;
  for (const bool rtl : {false, true}) {
    Book book(ColouredPages(Small(6), rtl ? kRightToLeft : ""));
    ASSERT_TRUE(book.ok());
    Flipper& f = *book.flipper;
    ASSERT_EQ(f.m_RightToLeft, rtl);
    ASSERT_TRUE(f.JumpToPage(3));
    const float outer = rtl ? -kW : kW;  // forward is picked on this side
    for (const float side : {outer, -outer}) {
      f.PickPage({side, kHalf}, 1);
      ASSERT_NE(f.m_TurnDirection, 0) << rtl << " " << side;
      f.PullTo({0, kHalf});
      ASSERT_EQ(f.m_PullTarget.x, 0.0f);
      f.ReleasePage(false);
      EXPECT_EQ(book.Spread(), std::make_pair(3, 4)) << "rtl " << rtl << " side " << side;
      EXPECT_EQ(f.m_TurnLeftFace, -1);
      EXPECT_EQ(f.m_TurnRightFace, -1);
    }
    // Past the spine the turn completes, in either binding.
    f.PickPage({outer, kHalf}, 1);
    f.PullTo({-outer / 2, kHalf});
    f.ReleasePage(false);
    EXPECT_EQ(book.Spread(), std::make_pair(5, 6)) << rtl;
  }
}

TEST(Flipper, TargetsStayOnTheTwoCircles) {
  lt::RendererScope renderer;
  Book book(ColouredPages(Small(4)));
  ASSERT_TRUE(book.ok());
  Flipper& f = *book.flipper;
  f.PickPage({kW, kHalf}, 1);
  const float r1 = kW;                             // pick to the spine's bottom end
  const float r2 = std::sqrt(kW * kW + kH * kH);   // pick to its top end
  // Far below: onto the bottom circle at (0, h + r1), which is farther
  // from the top end than the pick, so onto the top circle as well.
  SL::PointF t = f.NormalizeTarget({0, 10000});
  EXPECT_NEAR(t.x, 0, 0.01f);
  EXPECT_NEAR(t.y, -kHalf + r2, 0.01f);
  EXPECT_LE(std::hypot(t.x, t.y - kHalf), r1);
  // Far above and left: onto the bottom circle, which there lies inside
  // the top one.
  t = f.NormalizeTarget({-1000, -10000});
  EXPECT_NEAR(std::hypot(t.x, t.y - kHalf), r1, 0.01f);
  EXPECT_LT(std::hypot(t.x, t.y + kHalf), r2);
  // Inside both: unchanged.
  EXPECT_EQ(f.NormalizeTarget({50, 20}), SL::PointF(50, 20));
  // Not a number or infinite: the leaf stays where it was picked.
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(f.NormalizeTarget({nan, 0}), SL::PointF(kW, kHalf));
  EXPECT_EQ(f.NormalizeTarget({inf, -inf}), SL::PointF(kW, kHalf));
  f.PullTo({nan, nan});
  EXPECT_TRUE(std::isfinite(f.m_FoldBottom.x) && std::isfinite(f.m_TurnAngle));
}

TEST(Flipper, StraightDragsFoldThroughTheMidpoint) {
  lt::RendererScope renderer;
  Book book(ColouredPages(Small(4)));
  ASSERT_TRUE(book.ok());
  Flipper& f = *book.flipper;
  // Horizontal: the corner pulled along the bottom edge.
  f.PickPage({kW, kHalf}, 1);
  f.PullTo({100, kHalf});
  EXPECT_EQ(f.m_TurnAngle, 0.0f);
  EXPECT_EQ(f.m_FoldBottom, SL::PointF(150, kHalf));
  EXPECT_EQ(f.m_FoldTop, SL::PointF(150, -kHalf));
  EXPECT_EQ(f.m_FlapBottomCorner, SL::PointF(100, kHalf));
  // S = 75 toward the target: x 75; within the flap's width (50) of the fold.
  EXPECT_EQ(f.m_CurlBottom, SL::PointF(100, kHalf));
  EXPECT_EQ(f.m_CurlTop, SL::PointF(100, -kHalf));
  EXPECT_EQ(f.m_CurlBottomFrontCtl, SL::PointF(125, kHalf));
  f.ReleasePage(false);
  // Vertical within 0.0001 (no normalised pull from the outer edge is
  // exactly vertical, so the target is placed directly).
  f.PickPage({kW, 0}, 1);
  f.m_PullTarget = SL::PointF(kW + 0.00005f, -30);
  f.UpdateLayout();
  EXPECT_EQ(f.m_TurnAngle, 0.0f);
  EXPECT_NEAR(f.m_FoldBottom.x, kW, 0.001f);
  EXPECT_EQ(f.m_FoldBottom.y, kHalf);
  EXPECT_EQ(f.m_CurlBottom.x, f.m_CurlTop.x);
  EXPECT_EQ(f.m_CurlBottom.y, kHalf);
  EXPECT_EQ(f.m_CurlTop.y, -kHalf);
}

TEST(Flipper, GeneralFoldIsThePerpendicularBisector) {
  lt::RendererScope renderer;
  Book book(ColouredPages(Small(4)));
  ASSERT_TRUE(book.ok());
  Flipper& f = *book.flipper;
  f.PickPage({kW, kHalf}, 1);
  f.PullTo({100, 0});
  // Every fold point is as far from the pick as from the target.
  for (const SL::PointF& p : {f.m_FoldBottom, f.m_FoldTop}) {
    EXPECT_NEAR(std::hypot(p.x - kW, p.y - kHalf), std::hypot(p.x - 100, p.y), 0.01f);
  }
  EXPECT_NEAR(f.m_FlapBottomCorner.x, 100, 0.01f);
  EXPECT_NEAR(f.m_FlapBottomCorner.y, 0, 0.01f);
  EXPECT_GT(f.m_TurnAngle, 0.0f);
  EXPECT_LT(f.m_TurnAngle, float(2 * M_PI));
  // The curl never crosses the spine and stays on the page.
  EXPECT_GE(f.m_CurlBottom.x, 0.0f);
  EXPECT_GE(f.m_CurlTop.x, 0.0f);
}

TEST(Flipper, CountsJumpsAndStacks) {
  lt::RendererScope renderer;
  Book book(ColouredPages(Small(10)));
  ASSERT_TRUE(book.ok());
  Flipper& f = *book.flipper;
  ASSERT_TRUE(f.JumpToPage(1));
  ASSERT_EQ(book.Spread(), std::make_pair(1, 2));
  const std::vector<std::pair<unsigned, int>> counts = {{1, 0}, {2, 0}, {3, 1}, {0, -1}, {6, 2}};
  for (const auto& [page, leaves] : counts) EXPECT_EQ(f.GetCountToSeePage(page), leaves) << page;

  const std::vector<std::pair<unsigned, std::pair<int, int>>> jumps = {{0, {-1, 0}}, {5, {5, 6}}, {6, {5, 6}}};
  for (const auto& [page, spread] : jumps) {
    EXPECT_TRUE(f.JumpToPage(page));
    EXPECT_EQ(book.Spread(), spread) << page;
  }
  EXPECT_FALSE(f.JumpToPage(10));
  EXPECT_EQ(f.m_LeftStackWidth, 2.0f / 13);
  EXPECT_EQ(f.m_RightStackWidth, 2.0f / 13);
  f.JumpToPage(0);
  EXPECT_EQ(f.m_LeftStackWidth, 0.0f);
  EXPECT_EQ(f.m_RightStackWidth, 5.0f / 13);

  // At (-1, 0) the pages 0 to 4 keep their views.
  for (int p = 0; p < 10; ++p) f.PreloadPage(p);
  f.FreeUnusedPageCaches();
  EXPECT_EQ(book.Nodes(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST(Flipper, RightToLeftSlotsAndPullAreas) {
  lt::RendererScope renderer;
  Book book(ColouredPages(Small(6), kRightToLeft));
  ASSERT_TRUE(book.ok());
  Flipper& f = *book.flipper;
  ASSERT_TRUE(f.m_RightToLeft);
  f.JumpToPage(1);
  EXPECT_EQ(f.GetLeftPageBounds(), SL::RectF(0, -kHalf, kW, kHalf));
  EXPECT_EQ(f.GetRightPageBounds(), SL::RectF(-kW, -kHalf, 0, kHalf));
  EXPECT_EQ(f.GetLeftPullArea(), SL::RectF(kW - 40, -kHalf, kW, kHalf));
  EXPECT_EQ(f.GetRightPullArea(), SL::RectF(-kW, -kHalf, 40 - kW, kHalf));
  // The left page (the lower index) lies in the right slot.
  ExpectRect(f.GetLeftPageVirtualRect(), SL::RectF(kW, 0, 2 * kW, kH), "left page");
  ExpectRect(f.GetRightPageVirtualRect(), SL::RectF(0, 0, kW, kH), "right page");
  // A forward turn is picked on the left half.
  f.PickPage({-kW, kHalf}, 1);
  EXPECT_EQ(f.m_TurnDirection, 1);
  EXPECT_EQ(f.GetRightPageIndex(), 2);
  f.ReleasePage(true);
  EXPECT_EQ(book.Spread(), std::make_pair(3, 4));
}

TEST(Flipper, MixedSizesAreCentredInTheirSlots) {
  lt::RendererScope renderer;
  Book book(ColouredPages({"0 0 150 75", "0 0 75 150", "0 0 30 30"}));
  ASSERT_TRUE(book.ok());
  Flipper& f = *book.flipper;
  EXPECT_EQ(f.m_MaxPageSize.width, 200.0f);
  EXPECT_EQ(f.m_MaxPageSize.height, 200.0f);
  f.JumpToPage(1);
  f.SetZoom(0.5f);
  // Zoomed cells of 100 x 100: page 1 is 50 x 100, page 2 is 20 x 20.
  ExpectRect(f.GetLeftPageVirtualRect(), SL::RectF(25, 0, 75, 100), "left page");
  ExpectRect(f.GetRightPageVirtualRect(), SL::RectF(140, 40, 160, 60), "right page");
  const SL::PointF mapped = f.GetRightPageMatrix().MapPoint({0, 30});  // the page's top-left corner
  EXPECT_NEAR(mapped.x, 140, 0.01f);
  EXPECT_NEAR(mapped.y, 40, 0.01f);
}

TEST(Flipper, OptionalContentChangeMidTurnAndFromAThreadRecreatesTheViews) {
  lt::RendererScope renderer;
  Book book(ColouredPages(Small(8)));
  ASSERT_TRUE(book.ok());
  Flipper& f = *book.flipper;
  f.JumpToPage(3);
  f.PickPage({kW, kHalf}, 1);
  f.PullTo({0, 0});
  const auto before = book.Nodes();
  std::shared_ptr<Flipper::PageNode> old;
  {
    std::lock_guard lock(f.m_PageNodesLock);
    old = f.m_PageNodes.at(4);
  }
  book.doc->FireOCConfigChanged();
  EXPECT_EQ(f.m_TurnDirection, 1) << "the turn goes on";
  const auto after = book.Nodes();
  EXPECT_EQ(after, (std::vector<int32_t>{3, 4, 5, 6}));  // the spread and both faces
  {
    std::lock_guard lock(f.m_PageNodesLock);
    EXPECT_NE(f.m_PageNodes.at(4), old);
  }
  // From another thread the relayout waits for the main thread.
  std::thread([&] { book.doc->FireOCConfigChanged(); }).join();
  EXPECT_TRUE(book.Nodes().empty());
  while (MainQueueRunDue() > 0) {
  }
  EXPECT_EQ(book.Nodes(), after);
  EXPECT_GE(before.size(), after.size());
}

// Render notices race with the nodes' destruction on eight renderer threads;
// every start the listener saw is matched by one completion.
TEST(Flipper, RenderNoticesOfEightThreadsStayBalanced) {
  lt::RendererScope renderer(8);
  Book book(ColouredPages(Small(40)));
  ASSERT_TRUE(book.ok());
  Flipper& f = *book.flipper;
  for (unsigned p = 0; p < 40; p += 2) {
    f.JumpToPage(p);
    f.SetZoom(1.0f + float(p % 7) / 4);
    f.FreeUnusedPageCaches();
    EXPECT_LE(book.Nodes().size(), 10u);
  }
  f.JumpToPage(0);
  f.FreeUnusedPageCaches();
  book.flipper.reset();
  EXPECT_EQ(book.listener.outstanding.load(), 0);
  EXPECT_EQ(book.listener.underflows.load(), 0);
  EXPECT_GT(book.listener.starts.load(), 0);
}

TEST(Flipper, LongDocumentKeepsFewViews) {
  lt::RendererScope renderer;
  auto doc = TestDocument::FromText(ColouredPages(Small(3)));
  ASSERT_TRUE(doc && doc->ok());
  doc->RepeatPagesTo(10000);
  Book book(doc);
  ASSERT_TRUE(book.ok());
  Flipper& f = *book.flipper;
  for (unsigned p = 0; p < 10000; p += 997) {
    f.PickPage({kW, kHalf}, 1);
    f.ReleasePage(true);
    f.JumpToPage(p);
    f.FreeUnusedPageCaches();
    EXPECT_LE(book.Nodes().size(), 10u) << p;
  }
  EXPECT_TRUE(f.JumpToPage(9999));
  EXPECT_EQ(book.Spread(), std::make_pair(9999, 10000));
  EXPECT_FALSE(f.HitTestRightPullArea({kW - 1, 0}));
}

}  // namespace
