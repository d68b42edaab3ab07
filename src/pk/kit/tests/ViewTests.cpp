/*
 * Builds small view trees, mostly in an offscreen window, and checks geometry, event routing,
 * drawing and tool tips against worked values. Link and LinkView write each call they get into a
 * log owned by the test, so one comparison covers both who was asked and in what order. Plain View
 * objects serve for the layout and conversion checks. The application and the notification center
 * are shared beyond a single test, so tests that hook into them unhook again before they end.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "KitTestSupport.h"
#include "pk/NotificationCenter.h"
#include "pk/View.h"

using namespace pk;
using kit_test::WindowFixture;

namespace {

// Callers have to spell out Rect{...}: a bare braced list can't be deduced for a forwarded
// argument.
template <class T, class... A>
ui::Ref<T> Make(A&&... a) {
  return ui::Ref<T>::Adopt(new T(std::forward<A>(a)...));
}

// The tolerance absorbs rounding from thirds and scaling. A NaN on one side fails, as its
// difference is never within the tolerance. Failures are reported at these lines, so loops add a
// SCOPED_TRACE to tell their cases apart.
void ExpectRect(const Rect& got, const Rect& want) {
  constexpr double kTolerance = 1e-9;
  EXPECT_NEAR(got.origin.x, want.origin.x, kTolerance);
  EXPECT_NEAR(got.origin.y, want.origin.y, kTolerance);
  EXPECT_NEAR(got.size.width, want.size.width, kTolerance);
  EXPECT_NEAR(got.size.height, want.size.height, kTolerance);
}

// The parent grows from 100 by 100 to 200 by 150, so there are 100 extra points across and 50 up
// to hand out. With one flexible part on an axis that part takes them all: kViewMinXMargin moves x
// from 10 to 110, and kViewHeightSizable takes the height from 40 to 90.
TEST(KitViews, AutoresizingMasksShareTheChangeEvenly) {
  // The shares when both margins and the size are flexible on an axis: 100 and 50 split three
  // ways.
  const double third = 100.0 / 3, sixth = 50.0 / 3;
  const struct {
    unsigned mask;
    Rect want;
  } cases[] = {
      {kViewNotSizable, {{10, 20}, {30, 40}}},
      {kViewWidthSizable, {{10, 20}, {130, 40}}},
      {kViewMinYMargin, {{10, 70}, {30, 40}}},
      {kViewMinXMargin | kViewHeightSizable, {{110, 20}, {30, 90}}},
      {kViewWidthSizable | kViewHeightSizable, {{10, 20}, {130, 90}}},
      {63, {{10 + third, 20 + sixth}, {30 + third, 40 + sixth}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    auto parent = Make<View>(Rect{{0, 0}, {100, 100}});
    auto child = Make<View>(Rect{{10, 20}, {30, 40}});
    // The mask and the parent must be in place before SetFrameSize, because the child is laid out
    // by that change of size.
    child->SetAutoresizingMask(c.mask);
    parent->AddSubview(child.get());
    parent->SetFrameSize({200, 150});
    ExpectRect(child->Frame(), c.want);
  }
  // Without autoresizing the subviews stay.
  auto parent = Make<View>(Rect{{0, 0}, {100, 100}});
  auto child = Make<View>(Rect{{10, 20}, {30, 40}});
  // This mask would widen the child to 130 if the parent still resized its subviews.
  child->SetAutoresizingMask(kViewWidthSizable);
  parent->SetAutoresizesSubviews(false);
  parent->AddSubview(child.get());
  parent->SetFrameSize({200, 150});
  ExpectRect(child->Frame(), {{10, 20}, {30, 40}});
}

// Conversions have to pass through a flip, an offset bounds origin and a scale, both ways. A null
// view stands for the window's own coordinates.
TEST_F(WindowFixture, ConversionsRoundTripThroughFlippedAndScaledViews) {
  auto outer = Make<View>(Rect{{20, 10}, {100, 80}});
  outer->SetFlipped(true);
  auto inner = Make<View>(Rect{{5, 15}, {40, 30}});
  // A frame of 40 by 30 shows bounds of 20 by 15, hence two points to a unit on both axes.
  inner->SetBounds({{-10, 3}, {20, 15}});  // twice the scale
  view->AddSubview(outer.get());
  outer->AddSubview(inner.get());
  // The flipped view's top left is the window's (20, 90).
  EXPECT_EQ(outer->ConvertPointToView({0, 0}, nullptr), (Point{20, 90}));
  EXPECT_EQ(outer->ConvertPointToView({0, 80}, nullptr), (Point{20, 10}));
  // inner is not flipped inside a flipped view: its bottom left is at
  // outer's (5, 45), and a bounds unit is two points.
  EXPECT_EQ(inner->ConvertPointToView({-10, 3}, outer.get()), (Point{5, 45}));
  // Ten units right of the bounds origin are 20 points, so x goes from 5 to 25.
  EXPECT_EQ(inner->ConvertPointToView({0, 3}, outer.get()), (Point{25, 45}));
  // These points all lie outside inner's bounds, which run from -10 to 10 and from 3 to 18, so a
  // conversion that clamped would fail.
  for (const Point p : {Point{0, 0}, Point{3.5, -2.25}, Point{17, 9}}) {
    const Point there = inner->ConvertPointToView(p, view.get());
    EXPECT_EQ(inner->ConvertPointFromView(there, view.get()), p);
    const Point screen = inner->ConvertPointToScreen(p);
    const Point back = inner->ConvertPointFromScreen(screen);
    EXPECT_NEAR(back.x, p.x, 1e-9);
    EXPECT_NEAR(back.y, p.y, 1e-9);
  }
  const Rect r{{1, 2}, {3, 4}};
  ExpectRect(inner->ConvertRectFromView(inner->ConvertRectToView(r, nullptr), nullptr), r);
  // The window's content origin is the screen's (100, 100).
  EXPECT_EQ(view->ConvertPointToScreen({0, 0}), (Point{100, 100}));
  // Hit testing finds the deepest view and skips hidden ones.
  EXPECT_EQ(view->HitTest({30, 50}), inner.get());
  // The window's (30,50) is outer's (10,40), which lies in inner's frame of 5 to 45 by 15 to 45.
  // Hiding inner therefore leaves outer as the deepest hit at the same point.
  inner->SetHidden(true);
  EXPECT_EQ(view->HitTest({30, 50}), outer.get());
  EXPECT_TRUE(inner->IsHiddenOrHasHiddenAncestor());
}

// NaN and infinite origins become 0, as do NaN and negative sizes, while an oversized extent is
// cut to kMaxViewExtent. Each component is treated separately: the height of 7 survives beside a
// width of 1e300.
TEST(KitViews, BadFramesAreKeptSane) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  auto v = Make<View>(Rect{{nan, inf}, {-5, nan}});
  ExpectRect(v->Frame(), {{0, 0}, {0, 0}});
  v->SetFrame({{1, 2}, {1e300, 7}});
  EXPECT_EQ(v->Frame().size.width, View::kMaxViewExtent);
  EXPECT_EQ(v->Frame().size.height, 7);
  v->SetFrameSize({-inf, 0});
  EXPECT_EQ(v->Frame().size.width, 0);
}

TEST(KitViews, FrameAndBoundsChangesAreAnnounced) {
  auto v = Make<View>(Rect{{0, 0}, {10, 10}});
  int frames = 0, bounds = 0;
  auto& nc = NotificationCenter::Default();
  // The observers capture local counters by reference, so they must be removed before the test
  // returns.
  const auto t1 = nc.AddObserver(kViewFrameDidChangeNotification, v.get(), [&](const Notification&) { ++frames; });
  const auto t2 = nc.AddObserver(kViewBoundsDidChangeNotification, v.get(), [&](const Notification&) { ++bounds; });
  v->SetFrameOrigin({1, 1});
  v->SetFrameOrigin({1, 1});  // no change, no notice
  v->SetBoundsOrigin({5, 5});
  // With posting off the move to (2,2) goes unannounced, which leaves the frame count at 1.
  v->SetPostsFrameChangedNotifications(false);
  v->SetFrameOrigin({2, 2});
  nc.RemoveObserver(t1);
  nc.RemoveObserver(t2);
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(bounds, 1);
}

// A responder that records what reached it and may take key equivalents.
struct Link : Responder {
  Link(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
  // The call is logged before the answer, so a responder that declines still shows up. Returning
  // true ends the search.
  bool PerformKeyEquivalent(const Event&) override {
    log->push_back("kEq " + name);
    return takes;
  }
  // The base KeyDown hands the event to the next responder; skipping it when handles is set ends
  // the chain here.
  void KeyDown(const Event& e) override {
    log->push_back("keyDown " + name);
    if (!handles) Responder::KeyDown(e);
  }
  // Not owned; the vector has to outlive the responder.
  std::vector<std::string>* log;
  std::string name;
  bool takes = false;
  bool handles = false;
};

// The counterpart of Link for the view tree. It accepts first responder, passes every key down on,
// and keeps mouse events to itself.
struct LinkView : View {
  LinkView(std::vector<std::string>* log, std::string name, Rect frame) : View(frame), log(log), name(std::move(name)) {}
  bool AcceptsFirstResponder() const override { return true; }
  bool PerformKeyEquivalent(const Event&) override {
    log->push_back("kEq " + name);
    return takes;
  }
  void KeyDown(const Event& e) override {
    log->push_back("keyDown " + name);
    Responder::KeyDown(e);
  }
  void MouseDown(const Event&) override {
    log->push_back("mouseDown " + name);
    // The view leaves its window while its own event is still being delivered, and the caller has
    // to cope with that.
    if (removeOnDown) RemoveFromSuperview();
  }
  void MouseUp(const Event&) override { log->push_back("mouseUp " + name); }
  std::vector<std::string>* log;
  std::string name;
  bool takes = false;
  bool removeOnDown = false;
};

// Key equivalents visit subviews before their superview and the last added sibling first: front,
// then deep inside back, then back, then content. With no taker, the key down starts at the first
// responder and climbs through the superviews to the controller, the application and its delegate.
TEST_F(WindowFixture, KeysGoThroughKeyEquivalentsFrontToBackThenUpTheChain) {
  // Declared before the views, so it is destroyed after them.
  std::vector<std::string> log;
  auto back = Make<LinkView>(&log, "back", Rect{{0, 0}, {100, 100}});
  auto front = Make<LinkView>(&log, "front", Rect{{0, 0}, {100, 100}});
  auto deep = Make<LinkView>(&log, "deep", Rect{{0, 0}, {10, 10}});
  auto content = Make<LinkView>(&log, "content", Rect{{0, 0}, {200, 150}});
  window->SetContentView(content.get());
  content->AddSubview(back.get());
  content->AddSubview(front.get());
  back->AddSubview(deep.get());
  auto controller = Make<Link>(&log, "controller");
  auto delegate = Make<Link>(&log, "delegate");
  window->SetWindowController(controller.get());
  // The controller is linked by hand; this step carries the key on to the application and from
  // there to the delegate.
  controller->SetNextResponder(Application::Shared());
  Application::Shared()->SetDelegate(delegate.get());
  ASSERT_TRUE(window->MakeFirstResponder(deep.get()));

  ASSERT_TRUE(test::PressKey(window.get(), "us", 38));
  const std::vector<std::string> order = {"kEq front",         "kEq deep",         "kEq back",
                                          "kEq content",       "keyDown deep",     "keyDown back",
                                          "keyDown content",   "keyDown controller", "keyDown delegate"};
  // Stops here if the log is too short, because the iterators below would otherwise run past its
  // end.
  ASSERT_GE(log.size(), order.size());
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + order.size()), order);
  // The key up goes through the key equivalents too.
  EXPECT_EQ(std::vector<std::string>(log.begin() + order.size(), log.end()),
            (std::vector<std::string>{"kEq front", "kEq deep", "kEq back", "kEq content"}));

  log.clear();
  back->takes = true;
  ASSERT_TRUE(test::PressKey(window.get(), "us", 38, kCommandKeyMask));
  // back takes the key, so content is not asked and no keyDown follows. The three names come
  // twice, once for the press and once for the release.
  EXPECT_EQ(log, (std::vector<std::string>{"kEq front", "kEq deep", "kEq back", "kEq front", "kEq deep", "kEq back"}));
  // The shared application outlives this test, so it must let go of the local delegate; the window
  // likewise drops the local controller.
  Application::Shared()->SetDelegate(nullptr);
  window->SetWindowController(Application::Shared());
}

// MakeFirstResponder needs a yes from both the new responder and the old one; when either refuses,
// the current one stays.
TEST_F(WindowFixture, FirstResponderChangesAskBothSides) {
  struct Stubborn : View {
    bool AcceptsFirstResponder() const override { return true; }
    bool ResignFirstResponder() override { return false; }
  };
  auto stubborn = Make<Stubborn>();
  auto plain = Make<View>();
  view->AddSubview(stubborn.get());
  view->AddSubview(plain.get());
  EXPECT_FALSE(window->MakeFirstResponder(plain.get()));  // does not accept
  ASSERT_TRUE(window->MakeFirstResponder(stubborn.get()));
  EXPECT_FALSE(window->MakeFirstResponder(view.get()));  // will not resign
  EXPECT_EQ(window->FirstResponder(), stubborn.get());
  // A first responder taken out of the window is no longer one.
  stubborn->RemoveFromSuperview();
  // Removal doesn't wait for consent: stubborn still refuses to resign, yet loses the role.
  EXPECT_EQ(window->FirstResponder(), nullptr);
}

// The press at (20,20) hits v, which removes itself. The rest of that press belongs to no view,
// neither to v nor to the one now under the pointer.
TEST_F(WindowFixture, AViewRemovedInItsOwnMouseDownGetsNoMore) {
  std::vector<std::string> log;
  auto v = Make<LinkView>(&log, "v", Rect{{10, 10}, {50, 50}});
  v->removeOnDown = true;
  view->AddSubview(v.get());
  test::MouseDown(window.get(), {20, 20});
  test::MouseMove(window.get(), {25, 25}, 0);
  test::MouseUp(window.get(), {25, 25});
  EXPECT_EQ(log, (std::vector<std::string>{"mouseDown v"}));
  // The local Ref keeps v alive after its removal, so it can still be questioned.
  EXPECT_EQ(v->Superview(), nullptr);
  EXPECT_EQ(v->GetWindow(), nullptr);
  // The content view did not get the drag or the up either.
  for (const auto& line : view->lines) EXPECT_EQ(line.find("mouseDragged"), std::string::npos) << line;
}

// Counts DrawRect calls to show that requests are gathered until the window displays: two marked
// rectangles cost one draw. A hidden view is skipped even when it is marked and the whole window
// is displayed.
TEST_F(WindowFixture, NeedsDisplayIsClearedByDrawing) {
  struct Counting : View {
    using View::View;
    void DrawRect(const Rect& dirty) override {
      ++draws;
      last = dirty;
    }
    int draws = 0;
    Rect last;
  };
  auto v = Make<Counting>(Rect{{0, 0}, {40, 40}});
  view->AddSubview(v.get());
  window->DisplayIfNeeded();
  EXPECT_EQ(v->draws, 1);
  EXPECT_FALSE(v->NeedsDisplay());
  v->SetNeedsDisplayInRect({{1, 2}, {3, 4}});
  v->SetNeedsDisplayInRect({{10, 10}, {2, 2}});
  EXPECT_TRUE(v->NeedsDisplay());
  window->DisplayIfNeeded();
  EXPECT_EQ(v->draws, 2);
  // The window repaints from a cleared surface: the view draws all of
  // itself, not only the parts it asked for.
  ExpectRect(v->last, v->Bounds());
  v->SetHidden(true);
  v->SetNeedsDisplay(true);
  window->Display();
  EXPECT_EQ(v->draws, 2);
  EXPECT_EQ(test::Find(window.get(), "nothing"), nullptr);
  v->SetIdentifier("counting");
  // v is still hidden here, so the lookup by identifier doesn't depend on visibility.
  EXPECT_EQ(test::Find(window.get(), "counting"), v.get());
}

}  // namespace

namespace {

TEST(KitWindows, WildContentRectsGiveABoundedWindow) {
  test::UseOffscreenPlatform();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // In turn: no usable number at all, a negative and a zero size, and values far beyond the limit.
  for (const Rect r : {Rect{{nan, nan}, {nan, nan}}, Rect{{0, 0}, {-5, 0}}, Rect{{1e300, -1e300}, {1e12, 1e12}}}) {
    auto w = Window::Create(r);
    const Rect got = w->ContentRect();
    EXPECT_GE(got.size.width, 1);
    EXPECT_LE(got.size.width, View::kMaxViewExtent);
    EXPECT_LE(got.size.height, View::kMaxViewExtent);
    // Later resizing is bounded as well as creation: a NaN width still gives at least 1.
    w->SetContentSize({nan, -1});
    EXPECT_GE(w->ContentRect().size.width, 1);
    w->Close();
    EXPECT_TRUE(w->IsClosed());
    // A closed window draws and grabs nothing, and takes no events.
    int width = -1, height = -1;
    // The sizes start at -1, so the 0 expected for width shows that GrabPixels writes it even when
    // it returns no pixels.
    EXPECT_TRUE(w->GrabPixels(&width, &height).empty());
    EXPECT_EQ(width, 0);
    // Nothing is checked after this click; it only has to return normally on a closed window.
    test::Click(w.get(), {1, 1});
  }
}

// A resting pointer shows the tip of the view under it or of its nearest
// superview that has one; hidden views are not under any pointer.
TEST_F(WindowFixture, ToolTipsComeFromTheViewUnderThePointerOrItsNearestSuperviewWithOne) {
  // In window coordinates plain covers 20 to 50 on both axes, inner 60 to 90 by 20 to 50, and deep
  // 65 to 75 by 25 to 35. So (67,27) lands in deep, which has no tip, and the search climbs one
  // step to inner.
  auto outer = Make<View>(Rect{{10, 10}, {100, 80}});
  outer->SetToolTip("outer");
  auto plain = Make<View>(Rect{{10, 10}, {30, 30}});
  auto inner = Make<View>(Rect{{50, 10}, {30, 30}});
  inner->SetToolTip("inner");
  auto deep = Make<View>(Rect{{5, 5}, {10, 10}});
  auto hidden = Make<View>(Rect{{150, 10}, {30, 30}});
  hidden->SetToolTip("hidden");
  // It has a tip of its own, so an empty answer at (160,20) can only come from its being hidden.
  hidden->SetHidden(true);
  view->AddSubview(outer.get());
  outer->AddSubview(plain.get());
  outer->AddSubview(inner.get());
  inner->AddSubview(deep.get());
  view->AddSubview(hidden.get());
  const struct {
    Point at;
    const char* tip;
  } cases[] = {
      {{5, 5}, ""},          // the content view, no tip
      {{15, 15}, "outer"},   // the view itself
      {{25, 25}, "outer"},   // a subview without one
      {{65, 25}, "inner"},   // a subview with its own
      {{67, 27}, "inner"},   // two levels down
      {{160, 20}, ""},       // under a hidden view
  };
  for (const auto& c : cases) EXPECT_EQ(window->ToolTipAt(c.at), c.tip) << c.at.x << "," << c.at.y;

  // Qt's question once the pointer rests (its timer starts on desktop
  // input only): over the subview without a tip, then over none.
  QWidget* host = QWidget::find(test::NativeWindowId(window.get()));
  ASSERT_NE(host, nullptr);
  const auto rest = [host](Point at) {
    // The kit counts y up from the bottom and Qt down from the top, so y is subtracted from the
    // height.
    const QPoint local(int(at.x), host->height() - int(at.y));
    QHelpEvent help(QEvent::ToolTip, local, host->mapToGlobal(local));
    // sendEvent delivers before it returns, which is why the event can live on the stack.
    QCoreApplication::sendEvent(host, &help);
    test::RunUntilIdle();
  };
  rest({25, 25});
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text().toStdString(), "outer");
  rest({5, 5});
  // Polls instead of checking once, as a tip may stay up for a moment after Qt is told to hide it.
  EXPECT_TRUE(test::ProcessUntil([] { return !QToolTip::isVisible(); }));
}

}  // namespace
