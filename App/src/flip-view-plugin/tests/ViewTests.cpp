// The flipper view on a fake clock: fitting, pointer handling, the animated
// turns, returns and hint, and its activity notices.
#include <gtest/gtest.h>

#include <cmath>

#include "FlipSupport.h"
#include "FlipperView.h"

namespace {

using namespace ft;

// Fixture that owns the listener, document, page views and flipper view of one test. The
// constructor leaves view null when the document did not open, which is why tests assert ok()
// first. The default 804 x 204 leaves 2 pixels on each side of an open book of two 400 x 200
// pages, so zoom is 1 and view points are written as 2 plus the book pixel.
struct Viewed {
  explicit Viewed(Ptr<TestDocument> opened, SLSizeI size = {804, 204}) : doc(std::move(opened)) {
    if (!doc || !doc->ok()) return;
    auto made = BLPageViewService_Create(Ptr<BLDocument>(doc.get()));
    // Detach gives up the created reference and Attach takes it over, so the cast to the concrete
    // class adds no extra count.
    views = Ptr<BLPageViewService>::Attach(static_cast<BLPageViewService*>(made.Detach()));
    // The view reads its time through this lambda, so it moves on only when a test changes now.
    view = std::make_unique<FlipperView>(Ptr<BLDocument>(doc.get()), views, &listener, [this] { return now; });
    view->ResizeView(size);
  }
  explicit Viewed(const std::string& file, SLSizeI size = {804, 204}) : Viewed(TestDocument::Open(Fixture(file)), size) {}
  ~Viewed() {
    // The view goes first, then the page drawings are stopped, and only after that do the members
    // die. The listener is declared first and so destroyed last, since the view holds its address.
    view.reset();
    if (views) pdview::StopPageViewDrawings(views.get());
  }
  bool ok() const { return view != nullptr; }
  // One frame after the given time.
  void Frame(double seconds) {
    // The clock has to move before the draw, because an animation steps by the time the draw sees
    // as passed.
    now += seconds;
    view->Draw(canvas.target, 0);
  }
  // In book units with the origin at the middle of the spine and y growing downwards: view point
  // (792, 192) is 790 - 400 = 390 and 190 - 100 = 90.
  SL::PointF Pull() const { return view->Book().m_PullTarget; }
  std::pair<int32_t, int32_t> Spread() { return {view->Book().m_LeftPage, view->Book().m_RightPage}; }
  // Activity notices of the view alone (page renders also count): starts
  // minus completions once the pages settled.
  // Waits until the page views settle; true when then exactly `expected`
  // activities remain open.
  bool Quiet(int expected = 0) {
    // Polls only while too many activities are open. A count already below expected ends the loop
    // at once and fails the comparison after it.
    for (int i = 0; i < lt::kMaxPolls && listener.outstanding.load() > expected; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return listener.outstanding.load() == expected && listener.underflows.load() == 0;
  }

  CountingListener listener;
  Ptr<TestDocument> doc;
  Ptr<BLPageViewService> views;
  double now = 100.0;
  dt::Canvas canvas{80, 40};
  std::unique_ptr<FlipperView> view;
};

float Distance(SL::PointF a, SL::PointF b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Page width and half the page height in book units, so (kW, kHalf) is the bottom right corner of
// the open book and (-kW, kHalf) the bottom left.
constexpr float kW = 400.0f, kHalf = 100.0f;

TEST(FlipperView, FitsTheBookAndReportsTheZoom) {
  lt::RendererScope renderer;
  // Pages of 75 points are 100 pixels, the open book 200 x 100. With 2 pixels kept at each side
  // the zoom is (104 - 4) / 200 = 0.5, and the 100 x 50 book is centred at (104 - 100) / 2 = 2 and
  // (104 - 50) / 2 = 27.
  Viewed v(TestDocument::FromText(ColouredPages(std::vector<std::string>(2, "0 0 75 75"))), {104, 104});
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v.view->Book().m_Zoom, 0.5f);
  EXPECT_EQ(v.view->Offset(), SL::PointF(2, 27));
  ASSERT_FALSE(v.listener.zooms.empty());
  EXPECT_EQ(v.listener.zooms.back().first, BLZoomType(1));
  EXPECT_EQ(v.listener.zooms.back().second, 0.5f);
  EXPECT_EQ(v.view->GetContentSize().width, 100);
  EXPECT_EQ(v.view->GetContentSize().height, 50);
  // The right page (page 0) maps from its view rectangle and back.
  const SL::RectI r = v.view->GetRitePageViewRect();
  // The spine lies at 2 + 50 = 52, and the right page spans 50 pixels from there to 102.
  EXPECT_EQ(r.left, 52);
  EXPECT_NEAR(r.top, 27, 1);  // rounded down from 27 less float noise
  EXPECT_EQ(r.right, 102);
  EXPECT_EQ(r.bottom, 77);
  EXPECT_EQ(v.view->GetPageAtPoint({60, 40}), 0);
  // The first page stands alone on the right, so a point left of the spine hits no page.
  EXPECT_EQ(v.view->GetPageAtPoint({20, 40}), -1);
  // Page coordinates are in points with y growing upwards: the page's top left corner in the view
  // is (0, 75).
  const SL::PointF corner = v.view->MapPointToPage(0, {52, 27});
  EXPECT_NEAR(corner.x, 0, 0.01f);
  EXPECT_NEAR(corner.y, 75, 0.01f);
  // A page the two-page document does not have maps to the origin.
  EXPECT_EQ(v.view->MapPointToPage(5, {52, 27}), SL::PointF(0, 0));
}

// A flip has two legs: the corner runs from (400, 100) to just across the spine at 5000 units a
// second, then the release carries it on to the opposite corner at 2000.
TEST(FlipperView, FlipAdvancesBySixteenMillisecondFrames) {
  lt::RendererScope renderer;
  Viewed v("book8.pdf");
  ASSERT_TRUE(v.ok());
  ASSERT_EQ(v.view->Book().m_Zoom, 1.0f);
  ASSERT_TRUE(v.view->GoToNextPage());
  EXPECT_EQ(v.view->State(), FlipperView::AnimFlip);
  const SL::PointF target(-1, 0);
  EXPECT_EQ(v.view->Target(), target);
  int frames = 0;
  // The frame limit turns an animation that never ends into a failed expectation instead of a
  // hang.
  while (v.view->State() == FlipperView::AnimFlip && frames < 100) {
    const SL::PointF before = v.Pull();
    v.Frame(0.016);
    ++frames;
    // The last step is left out because it is shorter: after five frames 400 of the 413 units are
    // done, and the sixth covers the remaining 13 and changes the state.
    if (v.view->State() == FlipperView::AnimFlip) {
      EXPECT_NEAR(Distance(before, v.Pull()), 80.0f, 0.01f) << frames;
    }
  }
  EXPECT_EQ(frames, 6);  // 413 units at 80 a frame
  EXPECT_EQ(v.Pull(), target) << "lands exactly on the target";
  EXPECT_EQ(v.view->State(), FlipperView::AnimRelease);
  EXPECT_EQ(v.view->Target(), SL::PointF(-kW, kHalf));
  SL::PointF before = v.Pull();
  v.Frame(0.016);
  EXPECT_NEAR(Distance(before, v.Pull()), 32.0f, 0.01f) << "returns at 2000 units a second";
  for (int i = 0; i < 100 && v.view->State() != FlipperView::AnimIdle; ++i) v.Frame(0.016);
  EXPECT_EQ(v.view->State(), FlipperView::AnimIdle);
  EXPECT_EQ(v.Spread(), std::make_pair(1, 2));
  EXPECT_TRUE(v.Quiet()) << "the view's start and stop came in a pair";
}

// Covers a press with no leaf to turn, and a press that interrupts a release: the second must
// settle the first leaf before it lifts another.
TEST(FlipperView, PressesOnASinglePageAndDuringARelease) {
  lt::RendererScope renderer;
  {
    Viewed v(TestDocument::FromText(ColouredPages({"0 0 300 150"})));
    ASSERT_TRUE(v.ok());
    v.view->PointerPressed({600, 150});
    EXPECT_EQ(v.view->State(), FlipperView::AnimDrag);
    EXPECT_EQ(v.view->Book().m_TurnDirection, 0) << "no leaf lifts";
    v.view->PointerMoved({100, 100});
    v.Frame(0.016);
    v.view->PointerReleased({100, 100});
    EXPECT_EQ(v.view->State(), FlipperView::AnimRelease);
    // Nothing to bring back: the release ends at the next frame.
    v.Frame(0.016);
    EXPECT_EQ(v.view->State(), FlipperView::AnimIdle);
    EXPECT_TRUE(v.Quiet());
  }
  Viewed v("book8.pdf");
  ASSERT_TRUE(v.ok());
  v.view->JumpToPage(1);
  // Drag the right corner across the spine, let go, press again at once.
  v.view->PointerPressed({2 + 790, 2 + 190});
  v.view->PointerMoved({2 + 300, 2 + 150});
  v.Frame(0.016);
  // The corner has to be past the spine, here near 300 - 400 = -100, for the release to complete
  // the turn rather than undo it.
  ASSERT_LT(v.Pull().x, 0.0f);
  v.view->PointerReleased({2 + 300, 2 + 150});
  ASSERT_EQ(v.view->State(), FlipperView::AnimRelease);
  v.view->PointerPressed({2 + 700, 2 + 100});
  // The released leaf settled where its corner was; the press lifts the next.
  EXPECT_EQ(v.view->GetLeftPageIndex(), 3);
  EXPECT_EQ(v.view->Book().m_TurnRightFace, 4);
  EXPECT_EQ(v.view->State(), FlipperView::AnimDrag);
  // Let go on the right of the spine, the second leaf falls back, so the spread stays at the (3,
  // 4) the first turn reached.
  v.view->PointerReleased({2 + 700, 2 + 100});
  for (int i = 0; i < 100 && v.view->State() != FlipperView::AnimIdle; ++i) v.Frame(0.016);
  EXPECT_EQ(v.Spread(), std::make_pair(3, 4));
  EXPECT_TRUE(v.Quiet());
}

TEST(FlipperView, HoverPeelsAndFallsBack) {
  lt::RendererScope renderer;
  Viewed v("book8.pdf");
  ASSERT_TRUE(v.ok());
  v.view->JumpToPage(1);
  // The bottom-right hot zone: the last 80 units of x and y.
  v.view->PointerMoved({2 + 790, 2 + 190});
  ASSERT_EQ(v.view->State(), FlipperView::AnimHover);
  EXPECT_EQ(v.view->Book().m_PickPoint, SL::PointF(kW, kHalf));
  v.Frame(0.016);
  EXPECT_EQ(v.Pull(), SL::PointF(390 - 2 + 2, 90));
  // A press turns the hover into a drag without moving the corner.
  v.view->PointerPressed({2 + 700, 2 + 100});
  EXPECT_EQ(v.view->State(), FlipperView::AnimDrag);
  EXPECT_EQ(v.Pull(), SL::PointF(390, 90));
  v.view->PointerReleased({2 + 790, 2 + 190});
  for (int i = 0; i < 100 && v.view->State() != FlipperView::AnimIdle; ++i) v.Frame(0.016);
  v.view->PointerMoved({2 + 790, 2 + 10});
  ASSERT_EQ(v.view->State(), FlipperView::AnimHover);
  // The pointer is at 10 - 100 = -90 from the middle, so the top corner is picked, with negative
  // y.
  EXPECT_EQ(v.view->Book().m_PickPoint, SL::PointF(kW, -kHalf));
  // Leaving the hot zone lets it fall back.
  v.view->PointerMoved({2 + 400, 2 + 100});
  EXPECT_EQ(v.view->State(), FlipperView::AnimRelease);
  EXPECT_EQ(v.view->Target(), SL::PointF(kW, -kHalf));
  for (int i = 0; i < 100 && v.view->State() != FlipperView::AnimIdle; ++i) v.Frame(0.016);
  EXPECT_EQ(v.Spread(), std::make_pair(1, 2));
  EXPECT_TRUE(v.Quiet());
}

TEST(FlipperView, Navigation) {
  lt::RendererScope renderer;
  {
    Viewed v("book8.pdf");
    ASSERT_TRUE(v.ok());
    // Drops the notices sent while the view was set up, so that only those of the next call are
    // compared.
    v.listener.focus.clear();
    EXPECT_FALSE(v.view->GoToPage(0)) << "already open";
    // Focus is reported even though the call returns false and no turn starts.
    EXPECT_EQ(v.listener.focus, std::vector<unsigned>{0});
    EXPECT_EQ(v.view->State(), FlipperView::AnimIdle);
    // To the last page: (8 - 0) / 2 leaves in one turn.
    ASSERT_TRUE(v.view->GoToPage(7));
    EXPECT_EQ(v.view->Book().m_TurnCount, 4u);
    EXPECT_EQ(v.view->Book().m_TurnLeftFace, 7);
    for (int i = 0; i < 200 && v.view->State() != FlipperView::AnimIdle; ++i) v.Frame(0.016);
    // Page 7 is the last, so the right side holds index 8, one past the end, and there is no next
    // spread.
    EXPECT_EQ(v.Spread(), std::make_pair(7, 8));
    EXPECT_EQ(v.view->GetLeftPageIndex(), 7);
    EXPECT_FALSE(v.view->GoToNextPage());
    // Next during a flip completes the running turn at once.
    v.view->JumpToPage(1);
    ASSERT_TRUE(v.view->GoToNextPage());
    v.Frame(0.016);
    ASSERT_TRUE(v.view->GoToNextPage());
    // The first turn has settled at (3, 4). The second lifts the leaf with faces 4 and 5, so page
    // 3 still lies on the left while page 6 already shows beneath on the right.
    EXPECT_EQ(v.Spread(), std::make_pair(3, 6));
    EXPECT_EQ(v.view->Book().m_TurnRightFace, 4);
    EXPECT_TRUE(v.Quiet(1)) << "one turn under way";
  }
  Viewed v("book8-r2l.pdf");
  ASSERT_TRUE(v.ok());
  ASSERT_TRUE(v.view->GoToNextPage());
  // In a right-to-left book the next leaf lifts from the left corner, and the target just across
  // the spine is mirrored to x = 1.
  EXPECT_EQ(v.view->Book().m_PickPoint, SL::PointF(-kW, kHalf));
  EXPECT_EQ(v.view->Target(), SL::PointF(1, 0));
  for (int i = 0; i < 100 && v.view->State() != FlipperView::AnimIdle; ++i) v.Frame(0.016);
  EXPECT_EQ(v.Spread(), std::make_pair(1, 2));
}

TEST(FlipperView, CoverHint) {
  lt::RendererScope renderer;
  Viewed v("book8.pdf");
  ASSERT_TRUE(v.ok());
  v.view->SetAutoCornerAnimationEnabled(true);
  ASSERT_EQ(v.view->State(), FlipperView::AnimAutoCorner);
  const SL::PointF pick(kW, kHalf);
  EXPECT_EQ(v.view->Target(), SL::PointF(kW - 40, kHalf - 40));
  for (int i = 0; i < 4; ++i) v.Frame(0.25);
  EXPECT_EQ(v.Pull(), pick) << "one second still";
  v.Frame(0.25);
  EXPECT_NEAR(Distance(v.Pull(), pick), 25.0f, 0.01f) << "then 100 units a second";
  // The lift is 40 across and 40 up, about 56.6 units. At 25 a frame the corner stands at 25, 50
  // and then the target, which the third moving frame reaches.
  for (int i = 0; i < 2; ++i) v.Frame(0.25);
  EXPECT_EQ(v.view->State(), FlipperView::AnimRelease) << "the lift of 0.1 W in x and y is done";
  EXPECT_EQ(v.Pull(), SL::PointF(kW - 40, kHalf - 40));
  for (int i = 0; i < 10 && v.view->State() == FlipperView::AnimRelease; ++i) v.Frame(0.016);
  EXPECT_EQ(v.view->State(), FlipperView::AnimAutoCorner) << "and starts over";
  EXPECT_EQ(v.view->GetRitePageIndex(), 0);
  // One second uses up the pause and the next tenth lifts the corner about 10 units, so the hint
  // is stopped in mid-movement.
  v.Frame(1.0);
  v.Frame(0.1);
  ASSERT_EQ(v.view->State(), FlipperView::AnimAutoCorner);
  ASSERT_NE(v.Pull(), pick);
  // Page renders finish on their threads and count as completions too: they
  // settle first, so that only the stop's own completion is counted.
  ASSERT_TRUE(v.Quiet(1)) << "the corner's animation alone under way";
  const int before = v.listener.completions.load();
  v.view->SetAutoCornerAnimationEnabled(false);
  EXPECT_EQ(v.view->State(), FlipperView::AnimIdle);
  EXPECT_EQ(v.listener.completions.load(), before + 1);
  EXPECT_EQ(v.view->Book().m_TurnDirection, 0);
  EXPECT_TRUE(v.Quiet());
}

// Destroys the view once during a drag and once idle. The listener outlives every scope inside, so
// a missing or doubled completion shows in its counts afterwards.
TEST(FlipperView, OneStopNoticeWhenDestroyedMidPull) {
  lt::RendererScope renderer;
  for (const bool pulling : {true, false}) {
    CountingListener outside;
    {
      auto doc = TestDocument::Open(Fixture("book8.pdf"));
      ASSERT_TRUE(doc && doc->ok());
      auto made = BLPageViewService_Create(Ptr<BLDocument>(doc.get()));
      auto views = Ptr<BLPageViewService>::Attach(static_cast<BLPageViewService*>(made.Detach()));
      {
        FlipperView view(Ptr<BLDocument>(doc.get()), views, &outside, [] { return 0.0; });
        view.ResizeView({804, 204});
        if (pulling) view.PointerPressed({790, 190});
        EXPECT_EQ(view.State(), pulling ? FlipperView::AnimDrag : FlipperView::AnimIdle);
      }
      // Runs after the view is gone and before the counts are read, which are compared without
      // waiting.
      pdview::StopPageViewDrawings(views.get());
    }
    EXPECT_EQ(outside.outstanding.load(), 0) << pulling;
    EXPECT_EQ(outside.underflows.load(), 0) << pulling;
  }
}

TEST(FlipperView, BadPullsEndAndStayFinite) {
  lt::RendererScope renderer;
  Viewed v("book8.pdf");
  ASSERT_TRUE(v.ok());
  v.view->JumpToPage(1);
  v.view->PointerPressed({790, 190});
  const int big = std::numeric_limits<int>::max();
  // The last point is back near the corner, so the release starts from an ordinary position after
  // the extreme ones.
  for (const SL::PointI p : {SL::PointI(big, big), SL::PointI(-big, 0), SL::PointI(0, -big), SL::PointI(790, 190)}) {
    v.view->PointerMoved(p);
    v.Frame(0.016);
    EXPECT_TRUE(std::isfinite(v.Pull().x) && std::isfinite(v.Pull().y));
  }
  v.view->PointerReleased({790, 190});
  for (int i = 0; i < 1000 && v.view->State() != FlipperView::AnimIdle; ++i) v.Frame(0.016);
  EXPECT_EQ(v.view->State(), FlipperView::AnimIdle);
  // A zero-size view and a clock standing still change nothing.
  v.view->ResizeView({0, 0});
  // The empty size is not fitted: the zoom of the earlier 804 x 204 fit stays.
  EXPECT_EQ(v.view->Book().m_Zoom, 1.0f);
  v.Frame(0);
  EXPECT_TRUE(v.Quiet());
}

}  // namespace
