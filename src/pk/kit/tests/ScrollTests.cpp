// Scrollers' parts, scroll views moving their clip view, and split views'
// dividers within the delegate's limits.
#include <cmath>
#include <limits>

#include "ControlsTestSupport.h"
#include "pk/NotificationCenter.h"
#include "pk/ScrollViews.h"

using namespace pk;
using controls_test::ControlsWindow;
using controls_test::Make;

namespace {

// Puts scrollers, scroll views and split views in a test window, drives them by clicks, drags,
// wheel turns and direct setters, and checks the geometry that follows. A scroll view links two
// things in both directions: moving the clip view's bounds updates the scroller's value, and using
// the scroller moves the bounds. Split views ask their delegate for limits and for leave to
// collapse, so those tests change the fields of a shared Limits object between steps. The
// constants here supply the input that is not finite.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One click on a scroller in a given state. The proportion sets the knob's length as a share of
// the slot, and the value, from 0 to 1, says how far along its travel the knob stands.
struct PartCase {
  double proportion, value;
  double fromTop;  // where the click lands, points below the scroller's top
  ScrollerPart part;
};

TEST_F(ControlsWindow, ClicksOnAScrollerHitThePagesAndTheKnob) {
  // 200 points of slot; with proportion 0.25 the knob is 50 long.
  auto s = Make<Scroller>(Rect{{20, 50}, {Scroller::ScrollerWidth(), 200}});
  content->AddSubview(s.get());
  s->SetTarget(target.get());
  s->SetAction(ui::Selector("scrolled:"));
  EXPECT_EQ(Scroller::ScrollerWidth(), 15);
  // The knob's top is the value times the slot left over by the knob. With 0.25 and 1.0 that is
  // 200 − 50 = 150, so a click at 140 is still above it; with 0.5 and 1.0 the knob covers 100 to
  // 200 and takes the click at 110.
  const PartCase cases[] = {
      {0.25, 0.5, 10, ScrollerPart::DecrementPage},  // knob at 75..125
      {0.25, 0.5, 100, ScrollerPart::Knob},
      {0.25, 0.5, 190, ScrollerPart::IncrementPage},
      {0.25, 0.0, 10, ScrollerPart::Knob},
      {0.25, 1.0, 140, ScrollerPart::DecrementPage},
      {0.5, 1.0, 110, ScrollerPart::Knob},
      {1.0, 0.3, 10, ScrollerPart::Knob},  // everything shown: a full knob
  };
  for (const PartCase& c : cases) {
    s->SetKnobProportion(c.proportion);
    s->SetScrollValue(c.value);
    // The content view is not flipped: y counts up from the window's bottom.
    const Point p{27, 250 - c.fromTop};
    // The scroller spans y 50 to 250 in the window, so 10 points below its top is y 240. TestPart
    // answers for a point without a click; HitPart, checked below, keeps what the click found.
    EXPECT_EQ(s->TestPart(p), c.part) << c.proportion << " " << c.value << " " << c.fromTop;
    test::Click(window.get(), p);
    EXPECT_EQ(s->HitPart(), c.part);
    test::RunUntilIdle();
  }
  // The count equals the number of clicks, so a knob click sends the action too, and setting the
  // proportion or value from code adds none.
  EXPECT_EQ(target->Count("scrolled:"), std::size(cases));
  // The last case left the proportion at 1, so the knob fills the slot in the scroller's own
  // coordinates.
  EXPECT_EQ(s->RectForPart(ScrollerPart::Knob), (Rect{{0, 0}, {15, 200}}));
  // Values that are not finite are ignored; others clamp.
  s->SetKnobProportion(0.25);
  s->SetScrollValue(0.5);
  // NaN would slip through a clamp made of comparisons, and infinity is dropped here too rather
  // than clamped to 1 as the finite 7 is below.
  s->SetKnobProportion(kNaN);
  s->SetScrollValue(kInf);
  EXPECT_EQ(s->KnobProportion(), 0.25);
  EXPECT_EQ(s->ScrollValue(), 0.5);
  s->SetScrollValue(7);
  EXPECT_EQ(s->ScrollValue(), 1);
}

// Every point is the knob.
class KnobEverywhere : public Scroller {
 public:
  using Scroller::Scroller;
  // The points passed to the override, in order, so the test can tell that it was consulted and in
  // which coordinates.
  std::vector<Point> asked;
  ScrollerPart TestPart(Point windowPoint) override {
    asked.push_back(windowPoint);
    return ScrollerPart::Knob;
  }
};

TEST_F(ControlsWindow, AnOverriddenTestPartDecidesTheHitPart) {
  auto s = Make<KnobEverywhere>(Rect{{20, 50}, {15, 200}});
  content->AddSubview(s.get());
  s->SetKnobProportion(0.25);
  test::Click(window.get(), {27, 240});
  EXPECT_EQ(s->HitPart(), ScrollerPart::Knob);
  // A single entry shows that the click went through the virtual call once, rather than through
  // the base class's own geometry.
  ASSERT_EQ(s->asked.size(), 1u);
  EXPECT_EQ(s->asked.front(), (Point{27, 240}));  // the window point
}

// A document whose orientation the test picks. It decides which end of the document the origin is,
// and so where the scroll view starts and which way the scroller's value runs.
class Document : public View {
 public:
  Document(Rect frame, bool flipped) : View(frame) { SetFlipped(flipped); }
};

TEST_F(ControlsWindow, ScrollPointMovesTheClipBoundsAndPostsTheNotification) {
  auto sv = Make<ScrollView>(Rect{{0, 0}, {215, 200}});
  content->AddSubview(sv.get());
  sv->SetHasVerticalScroller(true);
  auto unflipped = Make<Document>(Rect{{0, 0}, {200, 1000}}, false);
  sv->SetDocumentView(unflipped.get());
  ClipView* clip = sv->ContentView();
  // The vertical scroller takes 15 of the 215 points, which leaves a clip view exactly as wide as
  // the document, so scrolling is vertical alone.
  EXPECT_EQ(clip->Bounds().size, (Size{200, 200}));
  // An unflipped document starts at its bottom; the scroller shows the end.
  EXPECT_EQ(clip->Bounds().origin, (Point{0, 0}));
  // The proportion is the visible share of the document, 200 / 1000. As y grows upward here, the
  // value is 1 − y / 800, which gives 1 at the origin.
  EXPECT_DOUBLE_EQ(sv->VerticalScroller()->KnobProportion(), 0.2);
  EXPECT_DOUBLE_EQ(sv->VerticalScroller()->ScrollValue(), 1);
  int posted = 0;
  const auto token = NotificationCenter::Default().AddObserver(kViewBoundsDidChangeNotification, clip,
                                                               [&](const Notification&) { ++posted; });
  sv->ScrollPoint({0, 300});
  EXPECT_EQ(clip->Bounds().origin, (Point{0, 300}));
  EXPECT_EQ(posted, 1);
  EXPECT_DOUBLE_EQ(sv->VerticalScroller()->ScrollValue(), 1 - 300.0 / 800);
  // Never past the document's ends.
  sv->ScrollPoint({0, 5000});
  // The largest origin is the document's height less the visible height, 1000 − 200 = 800.
  EXPECT_EQ(clip->Bounds().origin, (Point{0, 800}));
  // Starting from y 800, minus infinity ends at the lower limit, and NaN must not get into the
  // bounds.
  sv->ScrollPoint({kNaN, -kInf});
  EXPECT_EQ(clip->Bounds().origin, (Point{0, 0}));
  EXPECT_TRUE(SendAction(ui::Selector("scrollToBeginningOfDocument:"), sv.get(), nullptr));
  EXPECT_EQ(clip->Bounds().origin, (Point{0, 800}));  // the top of an unflipped document
  // The observer's lambda holds a reference to the local counter, so it has to go before the test
  // returns.
  NotificationCenter::Default().RemoveObserver(token);
  // A flipped document starts at its top, which is its origin.
  auto flipped = Make<Document>(Rect{{0, 0}, {200, 1000}}, true);
  // Changing the document also changes the clip view's orientation to match and puts it back at
  // the new document's start.
  sv->SetDocumentView(flipped.get());
  EXPECT_TRUE(clip->IsFlipped());
  EXPECT_EQ(clip->Bounds().origin, (Point{0, 0}));
  EXPECT_DOUBLE_EQ(sv->VerticalScroller()->ScrollValue(), 0);
  // A page click below the knob moves down the document.
  const Rect r = sv->VerticalScroller()->RectForPart(ScrollerPart::IncrementPage);
  ClickIn(sv->VerticalScroller(), {7, r.origin.y + r.size.height / 2});
  // A page is the visible height less one line scroll, so one line of the old page stays in sight.
  EXPECT_EQ(clip->Bounds().origin.y, 200 - sv->LineScroll());
  // Dragging the knob to the slot's end shows the document's end.
  sv->ScrollToBeginningOfDocument();
  const Rect knob = sv->VerticalScroller()->RectForPart(ScrollerPart::Knob);
  // The knob is grabbed 5 points below its top. The drag then goes 500 points down the window,
  // well past the 200 point slot, so the value has to stop at 1.
  const Point grab = InWindow(sv->VerticalScroller(), {7, knob.origin.y + 5});
  test::MouseDown(window.get(), grab);
  test::MouseMove(window.get(), {grab.x, grab.y - 500}, 0);
  test::MouseUp(window.get(), {grab.x, grab.y - 500});
  EXPECT_EQ(sv->VerticalScroller()->ScrollValue(), 1);
  EXPECT_EQ(clip->Bounds().origin.y, 800);
  // A wheel turn toward the user moves down a flipped document.
  sv->ScrollToBeginningOfDocument();
  test::Wheel(window.get(), {100, 100}, 0, -120);
  EXPECT_EQ(clip->Bounds().origin.y, sv->LineScroll());
}

TEST_F(ControlsWindow, DocumentsAsLargeAsTheViewOrEmptyGiveAFullKnob) {
  auto sv = Make<ScrollView>(Rect{{0, 0}, {215, 200}});
  content->AddSubview(sv.get());
  sv->SetHasVerticalScroller(true);
  // None of these leaves any distance to scroll: 200 − 200 is 0 and the others are negative.
  // Dividing by that distance without a check could give NaN, hence the explicit test for it
  // below.
  for (Size size : {Size{200, 200}, Size{0, 0}, Size{200, 100}}) {
    auto doc = Make<Document>(Rect{{0, 0}, size}, true);
    sv->SetDocumentView(doc.get());
    Scroller* s = sv->VerticalScroller();
    EXPECT_EQ(s->KnobProportion(), 1);
    EXPECT_EQ(s->ScrollValue(), 0);
    EXPECT_FALSE(std::isnan(s->ScrollValue()));
    EXPECT_EQ(s->RectForPart(ScrollerPart::Knob), s->Bounds());
    window->Display();
  }
}

// Limits for divider 0 and a record of what was asked.
struct Limits : SplitViewDelegate {
  // Tests rewrite these between steps and the next move obeys the new numbers, because the split
  // view asks the delegate again instead of keeping old answers.
  double minimum = 50, maximum = 150;
  // While this is null no subview matches it, so collapsing is refused for both panes.
  View* collapsible = nullptr;
  bool collapseOnDoubleClick = true;
  // Counts the double click question alone, which shows whether the split view got past the
  // can-collapse question.
  int asked = 0;
  double SplitViewConstrainMinCoordinate(SplitView*, double, int) override { return minimum; }
  double SplitViewConstrainMaxCoordinate(SplitView*, double, int) override { return maximum; }
  bool SplitViewCanCollapseSubview(SplitView*, View* v) override { return v == collapsible; }
  bool SplitViewShouldCollapseSubviewForDoubleClickOnDivider(SplitView*, View*, int) override {
    ++asked;
    return collapseOnDoubleClick;
  }
};

// A vertical split view with two panes side by side. The widths add up exactly, 100 + 9 for the
// divider + 200 = 309, so the first layout leaves the panes at the sizes they were given.
struct Split : ControlsWindow {
  void SetUp() override {
    ControlsWindow::SetUp();
    split = Make<SplitView>(Rect{{0, 0}, {309, 200}});
    split->SetVertical(true);
    left = Make<View>(Rect{{0, 0}, {100, 200}});
    right = Make<View>(Rect{{0, 0}, {200, 200}});
    split->AddSubview(left.get());
    split->AddSubview(right.get());
    split->SetDelegate(&limits);
    content->AddSubview(split.get());
    split->AdjustSubviews();
  }
  void TearDown() override {
    // Limits is a plain member handed over by address, so the split view lets go of it before the
    // base class takes the window down.
    split->SetDelegate(nullptr);
    ControlsWindow::TearDown();
  }
  void Drag(double fromX, double toX) {
    test::MouseDown(window.get(), {fromX, 100});
    test::MouseMove(window.get(), {toX, 100}, 0);
    test::MouseUp(window.get(), {toX, 100});
    test::RunUntilIdle();
  }
  Limits limits;
  ui::Ref<SplitView> split;
  ui::Ref<View> left, right;
};

TEST_F(Split, ADividerDragStaysWithinTheDelegatesMinimumAndMaximum) {
  EXPECT_EQ(split->DividerThickness(), 9);
  EXPECT_EQ(split->PositionOfDivider(0), 100);
  EXPECT_EQ(right->Frame().origin.x, 109);
  // The press lands 4 points into the divider. Moving 90 points left asks for position 10, which
  // the minimum raises to 50; the right pane then gets 309 − 50 − 9 = 250.
  Drag(104, 14);
  EXPECT_EQ(split->PositionOfDivider(0), 50);
  EXPECT_EQ(left->Frame().size.width, 50);
  EXPECT_EQ(right->Frame().size.width, 250);
  // From 50 this asks for 50 + 240 = 290, and the maximum holds it at 150.
  Drag(54, 294);
  EXPECT_EQ(split->PositionOfDivider(0), 150);
  // Limits that cross: the minimum wins.
  limits.minimum = 200;
  limits.maximum = 100;
  split->SetPositionOfDivider(120, 0);
  EXPECT_EQ(split->PositionOfDivider(0), 200);
  limits.minimum = kNaN;
  limits.maximum = kInf;
  // A position that is not a number leaves the divider where it stood, at 200.
  split->SetPositionOfDivider(kNaN, 0);
  EXPECT_EQ(split->PositionOfDivider(0), 200);
}

TEST_F(Split, ADoubleClickCollapsesOnlyWhereTheDelegateAllows) {
  limits.collapsible = nullptr;
  // Two clicks at one place on the divider make the double click.
  test::Click(window.get(), {104, 100});
  test::Click(window.get(), {104, 100});
  EXPECT_FALSE(split->IsSubviewCollapsed(left.get()));
  EXPECT_FALSE(split->IsSubviewCollapsed(right.get()));
  // Leave to collapse is asked for first, so with no collapsible pane the delegate never hears of
  // the double click.
  EXPECT_EQ(limits.asked, 0);
  limits.collapsible = right.get();
  limits.collapseOnDoubleClick = false;
  split->DoubleClickOnDivider(0);
  EXPECT_FALSE(split->IsSubviewCollapsed(right.get()));
  EXPECT_EQ(limits.asked, 1);
  limits.collapseOnDoubleClick = true;
  split->DoubleClickOnDivider(0);
  EXPECT_TRUE(split->IsSubviewCollapsed(right.get()));
  EXPECT_TRUE(right->IsHidden());
  // The left pane gets 309 − 9, as the divider keeps its thickness beside a collapsed pane.
  EXPECT_EQ(left->Frame().size.width, 300);
  split->SetSubviewCollapsed(right.get(), false);
  EXPECT_FALSE(split->IsSubviewCollapsed(right.get()));
  EXPECT_GT(right->Frame().size.width, 0);
}

TEST_F(Split, PanesOfSizeZeroAndAHiddenDividerLayOutWithoutHarm) {
  struct HideDivider : SplitViewDelegate {
    bool SplitViewShouldHideDividerAtIndex(SplitView*, int) override { return true; }
  } hide;
  // Both panes at width 0 give no ratio to share the space by, yet the layout must still hand out
  // all 309 points, since a hidden divider takes none.
  split->SetDelegate(&hide);
  left->SetFrameSize({0, 200});
  right->SetFrameSize({0, 200});
  split->AdjustSubviews();
  EXPECT_EQ(left->Frame().size.width + right->Frame().size.width, 309);
  EXPECT_EQ(split->DividerRect(0), Rect{});
  split->SetFrameSize({0, 0});
  split->AdjustSubviews();
  EXPECT_EQ(left->Frame().size.width, 0);
  window->Display();
  // The other delegate is a local of this test, so the split view must stop pointing at it before
  // the test returns.
  split->SetDelegate(&limits);
}

}  // namespace
