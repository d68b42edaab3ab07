// The page-flip layout as the document view meets it: registered with the
// view service, made by it, and driven through the layout interface.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BL3DViewLayout.h"
#include "FlipSupport.h"
#include "bl/AutoReg.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atoms.h"
#include "support-proxy/typed-settings/Options.h"


// The layout's view and the forwarder its view reports to, or none before Initialize.
struct FlipLayoutProbe {
  // The cast is unchecked, so the layout passed in must really be a BL3DViewLayout. The pointer is
  // borrowed from the layout, so ask for it again after another Initialize instead of keeping it.
  static FlipperView* View(BLLayout* layout) { return static_cast<BL3DViewLayout*>(layout)->m_View.get(); }
  static IEventListener* Listener(BLLayout* layout) {
    return static_cast<BL3DViewLayout*>(layout)->m_Forwarder.get();
  }
};

namespace {

using namespace ft;

constexpr int32_t kOk = 0, kUnsupported = 1, kNotReady = 2, kBadArgument = 3;
// Caps the loop in Made::Finish: 2000 steps of 0.02 come to 40 units of animation time, after
// which a turn that does not end fails the test instead of hanging it.
constexpr int kMaxAnimationSteps = 2000;
constexpr double kAnimationStep = 0.02;

uint32_t LayoutAtom() {
  // Starts as kNoAtom because the result of the lookup is not examined: if the lookup writes
  // nothing, this is the value CreateLayout gets.
  uint32_t atom = SL::kNoAtom;
  SLGetAtomFromString("3DViewLayout", &atom);
  return atom;
}

using LayoutItem = _AutoReg::FactoryItem<_AutoReg_BLLayout::Registrator>;

// Walks the linked list of factories and compares names as text. Null means that no item has the
// name; the constructor of Made reports that as a failure, and its destructor just skips the
// unregistering.
LayoutItem* FlipItem() {
  for (auto* item = _AutoReg::FactoriesList<_AutoReg_BLLayout::Registrator>::Instance().head; item; item = item->next)
    if (std::string(item->name) == "3DViewLayout") return item;
  return nullptr;
}

Ptr<BLViewService> ViewService() {
  // The result is dropped; the call is here for its effect, ahead of the request for the service.
  dt::Render();
  return SP::GetServiceAs<BLViewService>("BLViewService");
}

// A layout of the view service, its events written to a log.
struct Made {
  // Subscribes before any Initialize, so the events sent while the view is being made reach the
  // log too. On failure it returns early with layout null, which the tests catch through m.layout
  // or through Open returning false.
  Made() {
    // The cover's hint would keep the book moving at rest.
    __TypeSettingOptions::Instance()->Graphics.ViewCornerAnimation.Value(false);
    auto views = ViewService();
    LayoutItem* item = FlipItem();
    if (!views || !item) {
      ADD_FAILURE() << "view service " << bool(views) << ", registration item " << bool(item);
      return;
    }
    // Must come before CreateLayout, which looks the layout up by its atom. The destructor undoes
    // it, so each Made registers afresh.
    item->Register();
    BLLayout* raw = nullptr;
    if (const int32_t made = lt::Code([&] { return views->CreateLayout(LayoutAtom(), &raw); }); made != kOk) {
      ADD_FAILURE() << "the view service answers " << made;
      return;
    }
    // Attach takes over the reference that CreateLayout handed out, without adding another.
    layout = Ptr<BLLayout>::Attach(raw);
    // The handlers capture this, so a Made must stay where it was built while the subscriptions
    // live. Page numbers of a range are logged as int32_t, so an index of -1 reads "-1" and not
    // 4294967295.
    subs += layout->SubscribeEvent_OnFocusPageChanged([this](unsigned p) { Log("focus " + std::to_string(p)); });
    subs += layout->SubscribeEvent_OnVisibleRangeChanged([this](const _BLPageRange* r) {
      Log("range " + std::to_string(int32_t(r->first)) + " " + std::to_string(int32_t(r->last)));
    });
    // Logs the zoom type and leaves out the factor: "zoom 1" means type 1, not a zoom of 1.0.
    subs += layout->SubscribeEvent_OnZoomChanged([this](BLZoomType t, float) { Log("zoom " + std::to_string(t)); });
    subs += layout->SubscribeEvent_OnScrollVisibilityChanged(
        [this](BLScrollBarType b, bool v) { Log("scrollbar " + std::to_string(b) + " " + std::to_string(v)); });
    // These three texts begin with "scroll " and a space, while the visibility event begins with
    // "scrollbar". The initialisation test tells them apart by that prefix.
    subs += layout->SubscribeEvent_OnScrollRangeChanged([this](BLScrollBarType, int) { Log("scroll range"); });
    subs += layout->SubscribeEvent_OnScrollSizeChanged([this](BLScrollBarType, int) { Log("scroll size"); });
    subs += layout->SubscribeEvent_OnScrollPositionChanged([this](BLScrollBarType, int) { Log("scroll position"); });
    subs += layout->SubscribeEvent_OnPageVisibilityChanged([this](unsigned, bool) { Log("page visibility"); });
    subs += layout->SubscribeEvent_OnDrawUpdated([this] { Log("draw updated"); });
    // Counted and not logged, so page renders that start or end in the background do not upset the
    // tests that expect an empty log.
    subs += layout->SubscribeEvent_OnAnimationStarted([this] { ++starts; });
    subs += layout->SubscribeEvent_OnAnimationCompleted([this] { ++completions; });
  }
  ~Made() {
    // The layout goes first, with the subscriptions still in place, so that the completions it
    // sends while closing are still counted. The subscriptions are dropped next, and page drawing
    // is stopped while the document is still held.
    layout.reset();
    subs.Cleanup();
    if (views) pdview::StopPageViewDrawings(views.get());
    // The view service must not hold this program's factory past its end.
    if (LayoutItem* item = FlipItem()) item->Unregister();
  }
  // Initialize has to precede ResizeView, which answers kNotReady without a view. The fixture's
  // pages are 400 x 200 book units, so an open spread is 800 x 200 and the default size leaves 4
  // over in each direction.
  bool Open(Ptr<TestDocument> opened, SLSizeI size = {804, 204}) {
    doc = std::move(opened);
    if (!layout || !doc || !doc->ok()) return false;
    auto made = BLPageViewService_Create(Ptr<BLDocument>(doc.get()));
    views = Ptr<BLPageViewService>::Attach(static_cast<BLPageViewService*>(made.Detach()));
    if (layout->Initialize(doc.get(), views.get()) != kOk) return false;
    return layout->ResizeView(&size) == kOk;
  }
  void Log(const std::string& s) {
    std::lock_guard lock(mutex);
    events.push_back(s);
  }
  std::vector<std::string> Take() {
    std::lock_guard lock(mutex);
    // Leaves the log empty, so each call returns what was logged since the one before.
    return std::exchange(events, {});
  }
  FlipperView* View() { return FlipLayoutProbe::View(layout.get()); }
  // Runs the turn in progress to its end.
  void Finish() {
    // Steps the animation by hand, with no real time passing. Open must have succeeded, since
    // View() is null before Initialize. With no turn in progress the loop does not run at all.
    for (int i = 0; i < kMaxAnimationSteps && View()->State() != FlipperView::AnimIdle; ++i)
      View()->OnAnimate(kAnimationStep);
    EXPECT_EQ(View()->State(), FlipperView::AnimIdle);
  }
  // The raw indices of the book, which may lie outside the document: (-1, 0) at the cover and (7,
  // 8) at the end of eight pages. Range gives the same places as (0, 0) and (7, 7).
  std::pair<int32_t, int32_t> Spread() { return {View()->GetLeftPageIndex(), View()->GetRitePageIndex()}; }
  unsigned Focus() {
    unsigned f = 0;
    EXPECT_EQ(layout->GetFocusPage(&f), kOk);
    return f;
  }
  std::pair<int32_t, int32_t> Range() {
    _BLPageRange r{};
    EXPECT_EQ(layout->GetVisibleRange(&r), kOk);
    return {int32_t(r.first), int32_t(r.last)};
  }
  // Waits until every activity begun (page renders, turns) has ended.
  bool Quiet() {
    // This only sleeps and does not step a turn, so call Finish first if one is in progress.
    // Otherwise the polls may run out, and the result is false.
    for (int i = 0; i < lt::kMaxPolls && starts.load() != completions.load(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return starts.load() == completions.load();
  }

  Ptr<BLLayout> layout;
  Ptr<TestDocument> doc;
  Ptr<BLPageViewService> views;
  SOEvent::Subscriptions subs;
  // Guards events alone; the two counters are atomic and are read without it.
  std::mutex mutex;
  std::vector<std::string> events;
  std::atomic<int> starts{0}, completions{0};
};

using Spread = std::pair<int32_t, int32_t>;
// Serves both as the empty slot of a spread and, in Row::startAt, as the mark for staying at the
// cover.
constexpr int32_t kNone = -1;

TEST(PageFlipLayout, TheViewServiceMakesItUninitialisedAndItAnswersWithoutAView) {
  lt::RendererScope renderer;
  {
    Made m;
    ASSERT_TRUE(m.layout);
    bool ranges = false;
    EXPECT_EQ(lt::Code([&] { return m.layout->IsUsingVisibleRangeNavigation(&ranges); }), kOk);
    EXPECT_TRUE(ranges);
    EXPECT_EQ(lt::Code([&] { return m.layout->IsUsingVisibleRangeNavigation(nullptr); }), kBadArgument);
    const SLSizeI size{100, 100};
    const SLPointI point{1, 1};
    unsigned page = 0;
    // The view is tested first by the focus page alone.
    EXPECT_EQ(lt::Code([&] { return m.layout->GetFocusPage(nullptr); }), kNotReady);
    EXPECT_EQ(lt::Code([&] { return m.layout->GetFocusPage(&page); }), kNotReady);
    // Here the argument is examined before the view: a null size gives kBadArgument, a valid one
    // kNotReady.
    EXPECT_EQ(lt::Code([&] { return m.layout->GetVisibleRange(nullptr); }), kBadArgument);
    EXPECT_EQ(lt::Code([&] { return m.layout->ResizeView(nullptr); }), kBadArgument);
    EXPECT_EQ(lt::Code([&] { return m.layout->ResizeView(&size); }), kNotReady);
    EXPECT_EQ(lt::Code([&] { return m.layout->PointerPressed(&point); }), kNotReady);
    // A null point is not refused as a bad argument. Once there is a view, the wheel turns pages
    // with a null point too, as the table of operations shows.
    EXPECT_EQ(lt::Code([&] { return m.layout->PointerWheel(nullptr, 1.0f); }), kNotReady);
    EXPECT_EQ(lt::Code([&] { return m.layout->ZoomTo(BLZoomType(0), 2.0f, nullptr); }), kNotReady);
    EXPECT_EQ(lt::Code([&] { return m.layout->GoToNextPage(); }), kNotReady);
    // Unsupported with or without a view: the "set focus 1" row expects the same answer from an
    // open book.
    EXPECT_EQ(lt::Code([&] { return m.layout->SetFocusPage(0); }), kUnsupported);
    // Unlike GoToNextPage, a scroll event without a view is accepted and does nothing.
    EXPECT_EQ(lt::Code([&] { return m.layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollToEnd, 0); }), kOk);
    // Destroyed without ever being initialised: not one event.
    m.layout.reset();
    EXPECT_TRUE(m.Take().empty());
    EXPECT_EQ(m.starts.load(), 0);
  }
  {
    // A refused Initialize leaves the layout as it was.
    Made m;
    ASSERT_TRUE(m.layout);
    auto doc = TestDocument::Open(Fixture("book8.pdf"));
    ASSERT_TRUE(doc && doc->ok());
    EXPECT_EQ(lt::Code([&] { return m.layout->Initialize(doc.get(), nullptr); }), kBadArgument);
    EXPECT_EQ(lt::Code([&] { return m.layout->Initialize(nullptr, nullptr); }), kBadArgument);
    const SLSizeI size{100, 100};
    // kNotReady for a valid size shows that the refused calls left no view behind.
    EXPECT_EQ(lt::Code([&] { return m.layout->ResizeView(&size); }), kNotReady);
    EXPECT_TRUE(m.Take().empty());
  }
}

TEST(PageFlipLayout, InitializeHidesBothScrollBarsAndResizingFitsTheBook) {
  lt::RendererScope renderer;
  Made m;
  ASSERT_TRUE(m.Open(TestDocument::Open(Fixture("book8.pdf"))));
  auto events = m.Take();
  // The first spread is reported as the view is made, then the bars are
  // hidden, then the book is fitted.
  const std::vector<std::string> bars = {"scrollbar 0 0", "scrollbar 1 0"};
  auto first = std::find(events.begin(), events.end(), bars[0]);
  ASSERT_NE(first, events.end());
  EXPECT_EQ(std::vector<std::string>(first, std::min(first + 2, events.end())), bars);
  EXPECT_EQ(std::count(events.begin(), events.end(), "zoom 1"), 1);
  // rfind with position 0 matches at the start of the text only, so this is a prefix test. It
  // rules out range, size and position events, while "scrollbar 0 0" passes.
  for (const auto& e : events) EXPECT_EQ(e.rfind("scroll ", 0), std::string::npos) << e;
  EXPECT_TRUE(m.Quiet());
}

// Each row acts on the book opened at its cover (or at a given spread) and
// ends on the spread, focus page and visible range given.
TEST(PageFlipLayout, OperationsTurnTheBookAsTheViewDoes) {
  struct Row {
    const char* what;
    int32_t startAt;  // a page to open at first, or none
    std::function<int32_t(BLLayout*)> act;
    int32_t result;
    Spread spread;
    unsigned focus;
    Spread range;
  };
  // The "go to page 7" row captures this by reference, so it must outlive the loop that runs the
  // rows.
  const SLRectF anyRect{10, 10, 20, 20};
  // The book's right index past the last page (8) is the empty slot after it.
  const std::vector<Row> rows = {
      {"cover", kNone, [](BLLayout*) { return kOk; }, kOk, {kNone, 0}, 0, {0, 0}},
      {"set focus 1", kNone, [](BLLayout* l) { return l->SetFocusPage(1); }, kUnsupported, {kNone, 0}, 0, {0, 0}},
      {"go to page 7", kNone, [&](BLLayout* l) { return l->GoToPageRect(7, &anyRect, 1); }, kOk, {7, 8}, 7, {7, 7}},
      {"wheel 0", kNone, [](BLLayout* l) { return l->PointerWheel(nullptr, 0.0f); }, kOk, {kNone, 0}, 0, {0, 0}},
      {"wheel 0.5", kNone, [](BLLayout* l) { return l->PointerWheel(nullptr, 0.5f); }, kOk, {1, 2}, 1, {1, 2}},
      {"wheel -0.5", 3, [](BLLayout* l) { return l->PointerWheel(nullptr, -0.5f); }, kOk, {1, 2}, 1, {1, 2}},
      {"next", kNone, [](BLLayout* l) { return l->GoToNextPage(); }, kOk, {1, 2}, 1, {1, 2}},
      {"previous at the cover", kNone, [](BLLayout* l) { return l->GoToPrevPage(); }, kOk, {kNone, 0}, 0, {0, 0}},
      {"scroll to the end", kNone,
       [](BLLayout* l) { return l->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollToEnd, 0); }, kOk, {7, 8}, 7,
       {7, 7}},
      {"scroll to the start", 5,
       [](BLLayout* l) { return l->ProcessScrollEvent(kBLScrollBarHorizontal, kBLScrollToStart, 0); }, kOk,
       {kNone, 0}, 0, {0, 0}},
      {"scroll a line on", kNone,
       [](BLLayout* l) { return l->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollLineForward, 0); }, kOk, {1, 2}, 1,
       {1, 2}},
      {"scroll a page back", 4,
       [](BLLayout* l) { return l->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollPageBack, 0); }, kOk, {1, 2}, 1,
       {1, 2}},
      {"scroll to a position", kNone,
       [](BLLayout* l) { return l->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollThumbPosition, 500); }, kOk,
       {kNone, 0}, 0, {0, 0}},
  };
  lt::RendererScope renderer;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A fresh layout for each row, so no row depends on where the one before it left the book.
    Made m;
    ASSERT_TRUE(m.Open(TestDocument::Open(Fixture("book8.pdf"))));
    // Goes straight to the view, so the operation under test is the first navigation asked of the
    // layout. Page 4 lies in the spread (3, 4), so the row starting there ends one leaf back at
    // (1, 2), just like the row starting at 3.
    if (row.startAt != kNone) {
      m.View()->JumpToPage(unsigned(row.startAt));
      m.Finish();
    }
    // Taken after the opening jump and compared exactly below: turning pages must not refit the
    // book.
    const float zoom = m.View()->Book().m_Zoom;
    EXPECT_EQ(row.act(m.layout.get()), row.result);
    m.Finish();
    EXPECT_EQ(m.Spread(), row.spread);
    EXPECT_EQ(m.Focus(), row.focus);
    EXPECT_EQ(m.Range(), row.range);
    EXPECT_EQ(m.View()->Book().m_Zoom, zoom);
    EXPECT_TRUE(m.Quiet());
  }
}

TEST(PageFlipLayout, ZoomToChangesNothingAndPageSevenGoesAsTheViewGoes) {
  lt::RendererScope renderer;
  Made m;
  ASSERT_TRUE(m.Open(TestDocument::Open(Fixture("book8.pdf"))));
  m.Take();
  const float zoom = m.View()->Book().m_Zoom;
  const SL::PointF offset = m.View()->Offset();
  const SLPointI anchor{100, 50};
  // Three times the current zoom, so that a layout which took up the request would show it in the
  // zoom compared below.
  EXPECT_EQ(m.layout->ZoomTo(BLZoomType(0), zoom * 3, &anchor), kOk);
  EXPECT_EQ(m.View()->Book().m_Zoom, zoom);
  EXPECT_EQ(m.View()->Offset(), offset);
  EXPECT_TRUE(m.Take().empty());

  // The rectangle and the flag change nothing: the turn starts as the view's
  // own GoToPage starts it.
  CountingListener listener;
  // Shares the document and page views with the layout but reports to its own listener, so its
  // events stay out of m's log and counters. The listener is declared first and so outlives it.
  FlipperView reference(Ptr<BLDocument>(m.doc.get()), m.views, &listener, [] { return 0.0; });
  // The same size that Open uses by default, so both views fit the book alike and their targets
  // can be compared.
  reference.ResizeView({804, 204});
  reference.GoToPage(7);
  const SLRectF rect{-5, 1000, 3, 7};
  EXPECT_EQ(m.layout->GoToPageRect(7, &rect, 0xFF), kOk);
  EXPECT_EQ(m.View()->State(), reference.State());
  EXPECT_EQ(m.View()->Target(), reference.Target());
  m.Finish();
  // Ends the reference turn at once, while m.Finish steps its turn through. Both must arrive at
  // the same spread.
  reference.ReleasePageAndStopAnimation();
  EXPECT_EQ(m.Spread(), Spread(reference.GetLeftPageIndex(), reference.GetRitePageIndex()));
  EXPECT_TRUE(m.Quiet());
}

TEST(PageFlipLayout, OverlappingActivitiesStartAndCompleteTheAnimationOnce) {
  lt::RendererScope renderer;
  Made m;
  ASSERT_TRUE(m.Open(TestDocument::Open(Fixture("book8.pdf"))));
  // The counts below need nothing in progress. If a render were still running, the first start
  // sent by hand would not be the first activity and would raise no event.
  ASSERT_TRUE(m.Quiet());
  const int starts = m.starts.load(), completions = m.completions.load();
  IEventListener* forwarder = FlipLayoutProbe::Listener(m.layout.get());
  // The activities in progress go 1, 2, 1, 0. The start event belongs to the step from 0 to 1 and
  // the completion to the step from 1 to 0; the steps between them are silent.
  forwarder->OnPageRenderStarted();
  forwarder->OnPageRenderStarted();
  EXPECT_EQ(m.starts.load(), starts + 1);
  forwarder->OnPageRenderCompleted();
  EXPECT_EQ(m.completions.load(), completions);
  forwarder->OnPageRenderCompleted();
  EXPECT_EQ(m.starts.load(), starts + 1);
  EXPECT_EQ(m.completions.load(), completions + 1);
  // Nothing else happens on a render update.
  m.Take();
  forwarder->OnRenderUpdated();
  EXPECT_TRUE(m.Take().empty());
}

TEST(PageFlipLayout, ASecondInitializeEndsTheFirstViewsTurnBeforeItsForwarderGoes) {
  lt::RendererScope renderer;
  Made m;
  ASSERT_TRUE(m.Open(TestDocument::Open(Fixture("book8.pdf"))));
  ASSERT_TRUE(m.Quiet());
  EXPECT_EQ(m.layout->GoToNextPage(), kOk);
  // Makes sure that a turn is under way with its completion outstanding; without that, the second
  // Initialize would have nothing to end.
  ASSERT_EQ(m.View()->State(), FlipperView::AnimFlip);
  ASSERT_NE(m.starts.load(), m.completions.load());
  // The old view reports the end of its turn as it goes.
  EXPECT_EQ(m.layout->Initialize(m.doc.get(), m.views.get()), kOk);
  EXPECT_EQ(m.View()->State(), FlipperView::AnimIdle);
  // The new view opens at the cover, not at the spread the interrupted turn was heading for.
  EXPECT_EQ(m.Spread(), Spread(kNone, 0));
  // If the first view went without reporting its end, starts would stay ahead of completions and
  // this would time out.
  EXPECT_TRUE(m.Quiet());
}

// Odd sizes, a rotation in mid-turn, a thousand notches and a hundred
// fresh starts mid-turn: every activity begun still ends.
TEST(PageFlipLayout, HarshInputLeavesTheActivitiesBalanced) {
  lt::RendererScope renderer;
  Made m;
  ASSERT_TRUE(m.Open(TestDocument::Open(Fixture("book8.pdf"))));
  for (const SLSizeI size : {SLSizeI{0, 0}, SLSizeI{10000, 10}, SLSizeI{804, 204}})
    EXPECT_EQ(m.layout->ResizeView(&size), kOk);
  EXPECT_EQ(m.layout->GoToNextPage(), kOk);
  // Nothing has stepped the animation since GoToNextPage, so the rotation meets the turn in
  // progress.
  EXPECT_EQ(m.layout->SetPagesRotation(90), kOk);
  for (int notch = 0; notch < 1000; ++notch) EXPECT_EQ(m.layout->PointerWheel(nullptr, 1.0f), kOk);
  m.Finish();
  // From the cover, four turns reach the last spread: (1, 2), (3, 4), (5, 6), (7, 8). The many
  // notches beyond that must leave the book there, with the focus on page 7.
  EXPECT_EQ(m.Focus(), 7u);
  // Each pass leaves a turn unfinished for the next Initialize to end; the last one is ended by
  // the reset after the loop.
  for (int start = 0; start < 100; ++start) {
    EXPECT_EQ(m.layout->Initialize(m.doc.get(), m.views.get()), kOk);
    EXPECT_EQ(m.layout->GoToNextPage(), kOk);
  }
  m.layout.reset();
  // Works without a layout, since Quiet reads only the counters, which belong to Made.
  EXPECT_TRUE(m.Quiet());
}

}  // namespace
