// The continuous layout through its BLLayout slots, on the test document
// over hand-made PDFs, with real page views on the deferred renderer.
#include "LayoutTestSupport.h"
#include "ZUVI/TryCall.h"

namespace {

using namespace lt;

TEST(ContinuousLayout, ColumnGeometryWorkedExamples) {
  RendererScope renderer;
  struct Case {
    const char* name;
    std::vector<std::string> boxes;
    std::vector<SLRectI> rects;
    SLSizeI size;
  };
  const std::vector<Case> cases = {
      {"three letters", Letters(3), {{6, 6, 822, 1062}, {6, 1068, 822, 2124}, {6, 2130, 822, 3186}}, {828, 3192}},
      {"mixed widths centred", {"0 0 612 792", "0 0 792 612"}, {{126, 6, 942, 1062}, {6, 1068, 1062, 1884}}, {1068, 1890}},
      {"one page", {"0 0 612 792"}, {{6, 6, 822, 1062}}, {828, 1068}},
  };
  for (const auto& c : cases) {
    Shown s(PagesPdf(c.boxes), {0, 0});
    ASSERT_TRUE(s.ok()) << c.name;
    const auto rects = s.Pages();
    ASSERT_EQ(rects.size(), c.rects.size()) << c.name;
    for (size_t i = 0; i < rects.size(); ++i)
      EXPECT_TRUE(SameRect(rects[i], c.rects[i]))
          << c.name << " page " << i << ": " << rects[i].left << "," << rects[i].top << "," << rects[i].right << ","
          << rects[i].bottom;
    const SLSizeI size = s.Snap().extent;
    EXPECT_EQ(size.width, c.size.width) << c.name;
    EXPECT_EQ(size.height, c.size.height) << c.name;
  }
  // /Rotate 90 swaps the page's width and height.
  Shown turned(PagesPdf({"0 0 612 792"}, {"/Rotate 90"}), {0, 0});
  ASSERT_TRUE(turned.ok());
  const auto r = turned.Pages();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_TRUE(SameRect(r[0], SLRectI{6, 6, 1062, 822}));
}

TEST(ContinuousLayout, ScrollingCentringAndTheWheel) {
  RendererScope renderer;
  Shown s(PagesPdf(Letters(3)));
  ASSERT_TRUE(s.ok());
  // 828 wide in 1000: centred ((828 - 1000) / 2 = -86 scrolled), horizontal
  // bar invisible, vertical visible.
  EXPECT_EQ(s.Scroll().x, kHidden);
  EXPECT_EQ(s.PageRect(0).left, 6 + 86);
  EXPECT_EQ(s.Scroll().y, 0);
  s.Take();
  const SLSizeI same{1000, 800};
  EXPECT_EQ(s.layout->ResizeView(&same), 0);
  EXPECT_TRUE(s.Take().empty()) << "the same size fires nothing";

  // Page forward, then to the end; repeating at the end changes nothing.
  EXPECT_EQ(s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollPageForward, 0), 0);
  EXPECT_EQ(s.Scroll().y, 800);
  EXPECT_EQ(s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollToEnd, 0), 0);
  EXPECT_EQ(s.Scroll().y, 3192 - 800);
  s.Take();
  EXPECT_EQ(s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollPageForward, 0), 0);
  EXPECT_TRUE(s.Take().empty());
  // A bar whose extent is below the viewport goes to 0... and stays centred.
  EXPECT_EQ(s.layout->ProcessScrollEvent(kBLScrollBarHorizontal, kBLScrollToEnd, 0), 0);
  EXPECT_EQ(s.Scroll().x, kHidden);
  EXPECT_EQ(s.PageRect(0).left, 6 + 86);

  struct Wheel {
    float delta;
    int moved;
  };
  for (const Wheel w : {Wheel{2.7f, -160}, Wheel{-0.5f, 0}, Wheel{-1.0f, 80}, Wheel{NAN, 0}, Wheel{1e9f, 0}}) {
    const int before = s.Scroll().y;
    const SLPointI p{0, 0};
    EXPECT_EQ(s.layout->PointerWheel(&p, w.delta), 0);
    if (w.delta == 1e9f)
      EXPECT_EQ(s.Scroll().y, 0) << "a huge delta stops at the top";
    else
      EXPECT_EQ(s.Scroll().y - before, w.moved) << w.delta;
  }

  // Dragging follows the pointer and forgets what the clamp refused.
  const SLPointI a{500, 500}, b{500, 400}, c{500, 700};
  EXPECT_EQ(s.layout->PointerPressed(&a), 0);
  EXPECT_EQ(s.layout->PointerMoved(&b), 0);
  EXPECT_EQ(s.Scroll().y, 100);
  EXPECT_EQ(s.layout->PointerMoved(&c), 0);
  EXPECT_EQ(s.Scroll().y, 0);
  EXPECT_EQ(s.layout->PointerReleased(nullptr), 0);

  // Page at point: the 6-pixel gap is no page.
  unsigned page = 7;
  const SLPointI inGap{500, 1064};
  EXPECT_EQ(s.layout->GetPageAtPoint(&inGap, &page), 0);
  EXPECT_EQ(page, kNoPage);
  const SLPointI onSecond{500, 1070};
  EXPECT_EQ(s.layout->GetPageAtPoint(&onSecond, &page), 0);
  EXPECT_EQ(page, 1u);
}

TEST(ContinuousLayout, ZoomFitsClampsAndAnchoring) {
  RendererScope renderer;
  Shown s(PagesPdf(Letters(3)));
  ASSERT_TRUE(s.ok());
  struct Case {
    BLZoomType type;
    float factor;
    float expected;
  };
  for (const Case c : {Case{kBLZoomFitWidth, 0, 986.0f / 816}, Case{kBLZoomFitPage, 0, 786.0f / 1056},
                       Case{kBLZoomFitHeight, 0, 786.0f / 1056}, Case{kBLZoomCustom, 100.0f, 64.0f},
                       Case{kBLZoomCustom, 0.001f, 0.01f}, Case{kBLZoomCustom, 1.0f, 1.0f}}) {
    s.zooms.clear();
    EXPECT_EQ(s.layout->ZoomTo(c.type, c.factor, nullptr), 0);
    ASSERT_FALSE(s.zooms.empty()) << c.type;
    EXPECT_NEAR(s.zooms.back(), c.expected, 1e-4) << c.type << " " << c.factor;
  }
  EXPECT_NEAR(986.0f / 816, 1.2083f, 1e-4);
  EXPECT_NEAR(786.0f / 1056, 0.7443f, 1e-4);
  // The same fit again fires nothing.
  s.layout->ZoomTo(kBLZoomFitWidth, 0, nullptr);
  s.zooms.clear();
  s.layout->ZoomTo(kBLZoomFitWidth, 0, nullptr);
  EXPECT_TRUE(s.zooms.empty());
  // Back to 100 %, then 2.0 around an anchor: the page point stays under it.
  s.layout->ZoomTo(kBLZoomCustom, 1.0f, nullptr);
  s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollThumbPosition, 300);
  const SLPointI anchor{400, 400};
  unsigned focus = 0;
  s.layout->GetFocusPage(&focus);
  SLPointF before{};
  s.layout->MapPointToPage(focus, &anchor, &before);
  s.layout->ZoomTo(kBLZoomCustom, 2.0f, &anchor);
  SLPointI after{};
  s.layout->MapPointToDevice(focus, &before, &after);
  EXPECT_NEAR(after.x, anchor.x, 1);
  EXPECT_NEAR(after.y, anchor.y, 1);
  // NaN, infinities and negative factors never leave a bad zoom behind.
  for (float bad : {NAN, INFINITY, -INFINITY, -1.0f}) {
    s.zooms.clear();
    s.layout->ZoomTo(kBLZoomCustom, bad, nullptr);
    ASSERT_FALSE(s.zooms.empty());
    EXPECT_TRUE(std::isfinite(s.zooms.back()) && s.zooms.back() >= 0.01f && s.zooms.back() <= 64.0f) << bad;
  }
}

TEST(ContinuousLayout, GoToPageRectFlagsAndRotation) {
  RendererScope renderer;
  Shown s(PagesPdf(Letters(3)));
  ASSERT_TRUE(s.ok());
  // Page 1 is taller than the viewport: it comes to the top with its margin.
  EXPECT_EQ(s.layout->GoToPageRect(1, nullptr, 0), 0);
  EXPECT_EQ(s.Scroll().y, 1068 - 6);
  // A rectangle already in view with flag 4 changes only the focus page.
  const SLRectF inView{100, 700, 200, 750};  // near the top of page 1
  s.Take();
  EXPECT_EQ(s.layout->GoToPageRect(1, &inView, 4), 0);
  EXPECT_EQ(s.Take(), (std::vector<std::string>{"focus 1"}));
  EXPECT_EQ(s.Scroll().y, 1062);
  // Without flag 4 the same rectangle is centred.
  EXPECT_EQ(s.layout->GoToPageRect(1, &inView, 0), 0);
  SLRectI mapped{};
  s.layout->MapRectToDevice(1, &inView, &mapped);
  EXPECT_NEAR((mapped.top + mapped.bottom) / 2.0, 400, 1);
  // A stale index changes nothing.
  s.Take();
  EXPECT_EQ(Code([&] { return s.layout->GoToPageRect(3, nullptr, 0); }), 3);
  EXPECT_EQ(Code([&] { return s.layout->SetFocusPage(kNoPage); }), 3);
  EXPECT_TRUE(s.Take().empty());

  // Rotation: the same rotation fires nothing; 90 swaps the page sizes and
  // the area in view stays in view.
  s.layout->GoToPageRect(1, nullptr, 0);
  const SLRectI view{0, 0, 1000, 800};
  SLRectF area{};
  s.layout->MapRectToPage(1, &view, &area);
  s.Take();
  EXPECT_EQ(s.layout->SetPagesRotation(0), 0);
  EXPECT_TRUE(s.Take().empty());
  EXPECT_EQ(s.layout->SetPagesRotation(90), 0);
  const auto rects = s.Pages();
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_EQ(rects[1].right - rects[1].left, 1056);
  EXPECT_EQ(rects[1].bottom - rects[1].top, 816);
  const SLPointF centre{(area.x1 + area.x2) / 2, (area.y1 + area.y2) / 2};
  SLPointI back{};
  s.layout->MapPointToDevice(1, &centre, &back);
  EXPECT_TRUE(back.x >= 0 && back.x <= 1000 && back.y >= 0 && back.y <= 800) << back.x << "," << back.y;
}

TEST(ContinuousLayout, PrioritiesPrefetchAndRenderRequests) {
  RendererScope renderer;
  // Pages of 200 x 200 px at y = 6, 212, 418, 624, 830, 1036, ...
  Shown s(PagesPdf(std::vector<std::string>(8, "0 0 150 150")), {1000, 600});
  ASSERT_TRUE(s.ok());
  // Scrolled down to 136: visible 136..736 and one view ahead, 736..1336.
  // Page 0 cut at the top and page 3 across the bottom edge are partly
  // visible (1), pages 1 and 2 wholly (2), pages 4 to 6 lie ahead (0), page
  // 7 starts below the area: no node.
  s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollThumbPosition, 136);
  EXPECT_EQ(s.Priorities(),
            (std::vector<std::pair<unsigned, int>>{{0, 1}, {1, 2}, {2, 2}, {3, 1}, {4, 0}, {5, 0}, {6, 0}}));
  _BLPageRange range{};
  s.layout->GetVisibleRange(&range);
  EXPECT_EQ(range.first, 0u);
  EXPECT_EQ(range.last, 3u);
  // Each page is asked for its part inside the area only, in page pixels.
  const auto requested = [&s] {
    std::vector<std::pair<unsigned, SLRectI>> out;
    for (const auto& [page, rect, view] : s.Snap().nodes)
      out.emplace_back(page, pdview::PageViewProbe::RequestedViewport(*pdview::CoreOf(view.get())));
    return out;
  };
  const SLRectI whole{0, 0, 200, 200};
  struct Case {
    int scroll;
    unsigned last;
    std::vector<std::pair<unsigned, SLRectI>> cut;
  };
  // Down to 200: page 0 (6..206) shows its last 6 pixel rows and the area
  // ends at 1400, inside page 6 (1242..1442); nothing above the view is
  // asked for. Back up to 100: the area ahead is above now (-500..700) and
  // ends inside page 3 (624..824); the pages below it have no nodes.
  const Case cases[] = {
      {200, 6, {{0, SLRectI{0, 194, 200, 200}}, {6, SLRectI{0, 0, 200, 158}}}},
      {100, 3, {{3, SLRectI{0, 0, 200, 76}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scroll);
    s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollThumbPosition, c.scroll);
    const auto got = requested();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().first, 0u);
    EXPECT_EQ(got.back().first, c.last);
    for (const auto& [page, r] : got) {
      SLRectI want = whole;
      for (const auto& [cutPage, cut] : c.cut)
        if (cutPage == page) want = cut;
      EXPECT_TRUE(SameRect(r, want)) << page << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
  }
}

// Pages of 200 x 200 pixels hold bitmaps of 160,000 bytes each.
constexpr uint64_t kSmallPageBytes = 200 * 200 * 4;

// The pages whose page views are alive, and the bytes their bitmaps hold.
struct Held {
  std::vector<unsigned> pages;
  uint64_t bytes = 0;
};
Held HeldBy(Shown& s) {
  Held out;
  for (const auto& node : s.Snap().nodes) {
    uint64_t bytes = 0;
    EXPECT_EQ(node.view->GetBitmapBytes(&bytes), 0);
    out.pages.push_back(node.page);
    out.bytes += bytes;
  }
  return out;
}

// Paging until the scroll position stops moving, the pages drawn after
// every step; the steps taken.
int PageThrough(Shown& s, BLScrollEvent step) {
  int steps = 0;
  for (int last = -1; s.Scroll().y != last; ++steps) {
    last = s.Scroll().y;
    s.layout->ProcessScrollEvent(kBLScrollBarVertical, step, 0);
    if (!s.Settle()) break;
  }
  return steps;
}

TEST(ContinuousLayout, PagedThroughAndBackWithinTheBudgetNoPageIsDrawnTwiceAtOneZoom) {
  RendererScope renderer;
  constexpr unsigned kPages = 40;
  Shown s(PagesPdf(std::vector<std::string>(kPages, "0 0 150 150")), {1000, 600});
  ASSERT_TRUE(s.ok());
  Shown::Budget().Value(int(kPages * kSmallPageBytes));
  ASSERT_TRUE(s.Settle());
  EXPECT_GT(PageThrough(s, kBLScrollPageForward), 10);
  EXPECT_GT(PageThrough(s, kBLScrollPageBack), 10);
  // Every page was drawn once, whole, and kept.
  for (unsigned page = 0; page < kPages; ++page) EXPECT_EQ(s.draws->Finished(page, 0), 1u) << page;
  const Held all = HeldBy(s);
  EXPECT_EQ(all.pages.size(), kPages);
  EXPECT_EQ(all.bytes, kPages * kSmallPageBytes);
  // At another zoom the pages shown draw again, once each, while the kept
  // ones keep their old bitmaps.
  s.draws->epoch = 1;
  ASSERT_EQ(s.layout->ZoomTo(kBLZoomCustom, 1.5f, nullptr), 0);
  ASSERT_TRUE(s.Settle());
  s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollPageForward, 0);
  ASSERT_TRUE(s.Settle());
  s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollPageBack, 0);
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.draws->Finished(0, 1), 1u);
  EXPECT_EQ(s.draws->Finished(kPages - 1, 1), 0u);
  EXPECT_EQ(s.draws->Twice(), std::vector<std::string>{});
}

// Whether the page's content is loaded, asked through a handle of its own.
bool ContentLoaded(Shown& s, unsigned page) {
  _PDPageRec* raw = nullptr;
  if (s.doc->GetPage(page, &raw) != 0 || !raw) return false;
  const ZUVI::Page handle(raw, true);
  uint8_t loaded = 0;
  EXPECT_EQ(ZUVI_TRY_READ(PDPageIsContentLoaded, handle.get(), &loaded), PDResultOK);
  return loaded != 0;
}

TEST(ContinuousLayout, AKeptPageLetsGoOfItsContentAndTakesItAgainToDraw) {
  RendererScope renderer;
  constexpr unsigned kPages = 30;
  Shown s(PagesPdf(std::vector<std::string>(kPages, "0 0 150 150")), {1000, 600});
  ASSERT_TRUE(s.ok());
  Shown::Budget().Value(int(kPages * kSmallPageBytes));
  ASSERT_TRUE(s.Settle());
  std::shared_ptr<pdview::PageViewPrivate> first;
  for (const auto& node : s.Snap().nodes)
    if (node.page == 0) first = pdview::CoreOf(node.view.get());
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->HoldsPage());
  const SLSizeI size = first->GetViewSize();
  const SL::Matrix matrix = first->GetPageToViewMatrix();
  ASSERT_TRUE(ContentLoaded(s, 0));

  // Far down the document page 0 is kept with its bitmap; its view holds
  // no page, so a purge drops the page's content.
  s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollToEnd, 0);
  ASSERT_TRUE(s.Settle());
  ASSERT_TRUE(first->Suspended());
  EXPECT_FALSE(first->HoldsPage());
  ASSERT_EQ(ZUVI_TRY_DOC(PDDocPurgeCaches, s.doc->doc()), PDResultOK);
  EXPECT_FALSE(ContentLoaded(s, 0));
  // Its geometry is read through the page taken again for the ask, and let
  // go again.
  EXPECT_EQ(first->GetViewSize().width, size.width);
  EXPECT_EQ(first->GetViewSize().height, size.height);
  const SL::Matrix kept = first->GetPageToViewMatrix();
  EXPECT_EQ(kept.a, matrix.a);
  EXPECT_EQ(kept.d, matrix.d);
  EXPECT_EQ(kept.v, matrix.v);
  EXPECT_FALSE(first->HoldsPage());

  // Back in view its bitmap serves: nothing is drawn, nothing read.
  s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollToStart, 0);
  ASSERT_TRUE(s.Settle());
  EXPECT_FALSE(first->Suspended());
  EXPECT_EQ(s.draws->Finished(0, 0), 1u);
  EXPECT_FALSE(ContentLoaded(s, 0));
  // Drawn again, it takes the page again and reads its content.
  s.draws->epoch = 1;
  first->Invalidate();
  ASSERT_TRUE(s.Settle());
  EXPECT_TRUE(first->HoldsPage());
  EXPECT_EQ(s.draws->Finished(0, 1), 1u);
  EXPECT_TRUE(ContentLoaded(s, 0));
  EXPECT_EQ(s.draws->Twice(), std::vector<std::string>{});
}

TEST(ContinuousLayout, FarBitmapsGoBeyondTheBudgetFarthestFirst) {
  RendererScope renderer;
  constexpr unsigned kPages = 60;
  constexpr unsigned kKept = 10;
  Shown s(PagesPdf(std::vector<std::string>(kPages, "0 0 150 150")), {1000, 600});
  ASSERT_TRUE(s.ok());
  Shown::Budget().Value(int(kKept * kSmallPageBytes));
  ASSERT_TRUE(s.Settle());
  for (int step = 0; step < 30; ++step) {
    SCOPED_TRACE(step);
    const int before = s.Scroll().y;
    s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollPageForward, 0);
    ASSERT_TRUE(s.Settle());
    const Held held = HeldBy(s);
    EXPECT_LE(held.bytes, kKept * kSmallPageBytes);
    // The pages held run without a gap back from the area ahead of the
    // view: the ones dropped were the farthest behind it.
    ASSERT_FALSE(held.pages.empty());
    EXPECT_EQ(held.pages.back() - held.pages.front() + 1, held.pages.size());
    if (held.pages.front() > 0) {
      EXPECT_EQ(held.pages.size(), kKept);
    }
    if (s.Scroll().y == before) break;
  }
  EXPECT_EQ(HeldBy(s).pages.back(), kPages - 1);
  // A budget below the pages near the view keeps those, and nothing else.
  Shown::Budget().Value(0);
  s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollPageBack, 0);
  ASSERT_TRUE(s.Settle());
  const Held near = HeldBy(s);
  ASSERT_FALSE(near.pages.empty());
  EXPECT_LE(near.pages.size(), 7u);
  EXPECT_EQ(near.pages.back() - near.pages.front() + 1, near.pages.size());
}

TEST(ContinuousLayout, APageThatLeavesStopsDrawingAndFinishesWhenItComesBack) {
  RendererScope renderer;
  constexpr unsigned kPages = 30;
  constexpr unsigned kGated = 5;
  Shown s(PagesPdf(std::vector<std::string>(kPages, "0 0 150 150")), {1000, 600});
  ASSERT_TRUE(s.ok());
  Shown::Budget().Value(int(kPages * kSmallPageBytes));
  ASSERT_TRUE(s.Settle());
  std::mutex gateMutex;
  std::condition_variable gateChanged;
  bool open = false, waiting = false;
  s.draws->whileDrawing = [&](unsigned page) {
    if (page != kGated) return;
    std::unique_lock lock(gateMutex);
    waiting = true;
    gateChanged.notify_all();
    gateChanged.wait(lock, [&] { return open; });
  };
  // Page 5 (1036..1236) comes into the area ahead and starts drawing.
  s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollThumbPosition, 500);
  {
    std::unique_lock lock(gateMutex);
    ASSERT_TRUE(gateChanged.wait_for(lock, std::chrono::seconds(60), [&] { return waiting; }));
  }
  std::shared_ptr<pdview::PageViewPrivate> gated;
  for (const auto& node : s.Snap().nodes)
    if (node.page == kGated) gated = pdview::CoreOf(node.view.get());
  ASSERT_TRUE(gated);
  // Far down the document page 5 is kept, suspended, and its drawing told
  // to stop; the drawing ends without a finished page.
  s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollToEnd, 0);
  EXPECT_TRUE(gated->Suspended());
  {
    std::lock_guard lock(gateMutex);
    open = true;
  }
  gateChanged.notify_all();
  for (int i = 0; i < kMaxPolls && gated->State() == pdview::RenderState::Rendering; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(gated->State(), pdview::RenderState::Idle);
  EXPECT_EQ(s.draws->Finished(kGated, 0), 0u);
  ASSERT_TRUE(s.Settle());
  // Back in view it draws what it had left, once.
  s.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollThumbPosition, 1000);
  ASSERT_TRUE(s.Settle());
  EXPECT_FALSE(gated->Suspended());
  EXPECT_EQ(gated->State(), pdview::RenderState::Rendered);
  EXPECT_EQ(s.draws->Finished(kGated, 0), 1u);
  EXPECT_EQ(s.draws->Twice(), std::vector<std::string>{});
}

TEST(ContinuousLayout, BadInputNeverCrashes) {
  RendererScope renderer;
  // Null arguments answer 3.
  {
    Shown s(PagesPdf(Letters(1)));
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(Code([&] { return s.layout->Initialize(nullptr, s.views.get()); }), 3);
    EXPECT_EQ(Code([&] { return s.layout->ResizeView(nullptr); }), 3);
    EXPECT_EQ(Code([&] { return s.layout->GetFocusPage(nullptr); }), 3);
    EXPECT_EQ(Code([&] { return s.layout->GetVisibleRange(nullptr); }), 3);
    EXPECT_EQ(Code([&] { return s.layout->PointerPressed(nullptr); }), 3);
    SLPointF pf{};
    SLPointI pi{};
    SLRectF rf{};
    SLRectI ri{};
    EXPECT_EQ(Code([&] { return s.layout->MapPointToPage(0, nullptr, &pf); }), 3);
    EXPECT_EQ(Code([&] { return s.layout->MapRectToDevice(0, &rf, nullptr); }), 3);
    // A page that does not exist maps to empty results.
    const SLPointI p{10, 10};
    pf = SLPointF{5, 5};
    EXPECT_EQ(s.layout->MapPointToPage(kNoPage, &p, &pf), 0);
    EXPECT_EQ(pf.x, 0.0f);
    rf = SLRectF{1, 2, 3, 4};
    ri = SLRectI{1, 2, 3, 4};
    EXPECT_EQ(s.layout->MapRectToDevice(7, &rf, &ri), 0);
    EXPECT_TRUE(SameRect(ri, SLRectI{0, 0, 0, 0}));
    EXPECT_EQ(s.layout->MapPointToDevice(kNoPage, &pf, &pi), 0);
    // Rotations, viewports and wheel deltas that make no sense.
    for (PDRotate r : {45, -90, 720, 0}) EXPECT_EQ(s.layout->SetPagesRotation(r), 0);
    for (SLSizeI v : {SLSizeI{0, 0}, SLSizeI{1, 1}, SLSizeI{14, 14}, SLSizeI{22, 16}, SLSizeI{-5, -5}}) {
      EXPECT_EQ(s.layout->ResizeView(&v), 0);
      for (BLZoomType t : {kBLZoomFitPage, kBLZoomFitWidth, kBLZoomFitHeight, kBLZoomCustom})
        s.layout->ZoomTo(t, 1.0f, nullptr);
      EXPECT_EQ(s.layout->PointerWheel(&p, 1e9f), 0);
      EXPECT_EQ(s.layout->PointerWheel(&p, -1e9f), 0);
      EXPECT_EQ(s.layout->PointerWheel(&p, NAN), 0);
    }
  }
  // Odd boxes: empty, 1e9 points, /UserUnit 75000 at zoom 64.
  {
    Shown s(PagesPdf({"0 0 0 0", "0 0 1000000000 1000000000", "0 0 612 792"}, {"", "", "/UserUnit 75000"}));
    ASSERT_TRUE(s.ok());
    for (float z : {64.0f, 0.01f, 1.0f}) {
      EXPECT_EQ(s.layout->ZoomTo(kBLZoomCustom, z, nullptr), 0);
      for (auto e : {kBLScrollToEnd, kBLScrollPageBack, kBLScrollToStart})
        s.layout->ProcessScrollEvent(kBLScrollBarVertical, e, 0);
      s.layout->GoToPageRect(2, nullptr, 0);
      s.layout->ZoomTo(kBLZoomFitPage, 0, nullptr);
      s.layout->ZoomTo(kBLZoomCustom, z, nullptr);
    }
    const SLSizeI size = s.Snap().extent;
    EXPECT_GT(size.height, 0);
    EXPECT_TRUE(s.Settle());
  }
}

}  // namespace
