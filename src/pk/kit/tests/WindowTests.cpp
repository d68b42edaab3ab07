// Windows, panels and overlays on Qt's offscreen platform: key and main
// moves with their delegate calls, closing, ordering, window states and
// borderless children inside their parent.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>
#include <QWindow>
#include <string>
#include <vector>

#include "pk/Graphics.h"
#include "pk/RunLoop.h"
#include "pk/TestDriver.h"
#include "pk/Window.h"
#include "pk/WindowController.h"

using namespace pk;

namespace {

// Every delegate call as "name:title", in order, into one shared log.
struct LoggingDelegate : WindowDelegate {
  // The log is borrowed, not owned: the fixture gives the same vector to both of its delegates, so
  // one list shows the order of calls across two windows. The vector has to outlive the delegate.
  explicit LoggingDelegate(std::vector<std::string>* log) : log(log) {}
  std::vector<std::string>* log;
  // The answer WindowShouldClose gives; a test sets it to false to veto a close.
  bool allowClose = true;
  // Keeps the last mask proposed to WindowWillUseFullScreenPresentationOptions, so that a test can
  // look at it after the toggle.
  unsigned fullScreenOptions = 0;
  unsigned answerOptions = 0;
  // A separate flag, because an answerOptions of 0 could itself be an answer; while it is false
  // the proposal is handed back unchanged.
  bool answerSet = false;
  // The title is read at the moment of the call, so a window needs its title before the first
  // event a test wants to recognise.
  void Note(const char* what, Window* w) { log->push_back(std::string(what) + ":" + w->Title()); }
  bool WindowShouldClose(Window* w) override {
    Note("shouldClose", w);
    return allowClose;
  }
  void WindowWillClose(Window* w) override { Note("willClose", w); }
  void WindowDidBecomeKey(Window* w) override { Note("becomeKey", w); }
  void WindowDidResignKey(Window* w) override { Note("resignKey", w); }
  void WindowDidBecomeMain(Window* w) override { Note("becomeMain", w); }
  void WindowDidResignMain(Window* w) override { Note("resignMain", w); }
  unsigned WindowWillUseFullScreenPresentationOptions(Window* w, unsigned proposed) override {
    Note("fullScreenOptions", w);
    fullScreenOptions = proposed;
    return answerSet ? answerOptions : proposed;
  }
  void WindowWillEnterFullScreen(Window* w) override { Note("willEnterFullScreen", w); }
  void WindowDidEnterFullScreen(Window* w) override { Note("didEnterFullScreen", w); }
  void WindowWillExitFullScreen(Window* w) override { Note("willExitFullScreen", w); }
  void WindowDidExitFullScreen(Window* w) override { Note("didExitFullScreen", w); }
};

// Draws its lower half only and records its clicks.
struct HalfDrawnView : test::RecordingView {
  using test::RecordingView::RecordingView;
  // Fills from y 0 to half the height and leaves the rest untouched: with bounds of 100 by 80 that
  // is rows 0 to 40. The untouched rows show whatever the window's background is. Without a
  // current context nothing is drawn.
  void DrawRect(const Rect&) override {
    GraphicsContext* c = GraphicsContext::Current();
    if (!c) return;
    c->CGSetFillColor(1, 0, 0, 1);
    c->CGFillRect({{0, 0}, {Bounds().size.width, Bounds().size.height / 2}});
  }
};

// A view whose click makes a panel with becomesKeyOnlyIfNeeded key.
struct FieldView : View {
  using View::View;
  // This answer is what sets the view apart from the panel's bare content when a click decides
  // whether the panel becomes key.
  bool NeedsPanelToBecomeKey() const override { return true; }
};

// Holds up to two windows and a panel, with one delegate for each of the windows and a common log.
// Tests store their windows in these members rather than in locals, so that they are closed even
// when an ASSERT leaves the test early.
class Windows : public ::testing::Test {
 protected:
  void SetUp() override { test::UseOffscreenPlatform(); }
  void TearDown() override {
    // Members a test never filled are null and are skipped. Windows a test has already closed get
    // a second Close here, so Close has to put up with being repeated.
    for (auto* w : {&a, &b}) {
      if (*w) (*w)->Close();
    }
    if (panel) panel->Close();
    // Lets work queued by the closing run while the delegates and the log still exist.
    test::RunUntilIdle();
  }
  // The rectangle is the content's, in desktop coordinates. The window is returned without being
  // shown, and the delegate is only borrowed, so it must live as long as the window can call it.
  ui::Ref<Window> Make(const std::string& title, Rect r, LoggingDelegate* d,
                       unsigned style = kStandardWindowMask) {
    auto w = Window::Create(r, style);
    w->SetTitle(title);
    w->SetDelegate(d);
    return w;
  }
  // The order of these members matters: they are destroyed from the last to the first, so the
  // references to the windows go before the delegates, and the delegates before the log they write
  // to.
  std::vector<std::string> log;
  LoggingDelegate da{&log}, db{&log};
  ui::Ref<Window> a, b;
  ui::Ref<Panel> panel;
};

TEST_F(Windows, KeyAndMainMoveWithTheDelegateCallsInOrder) {
  a = Make("A", {{100, 100}, {300, 200}}, &da);
  b = Make("B", {{500, 100}, {300, 200}}, &db);
  a->MakeKeyAndOrderFront();
  EXPECT_EQ(log, (std::vector<std::string>{"becomeKey:A", "becomeMain:A"}));
  log.clear();
  b->MakeKeyAndOrderFront();
  // Key is handed over completely before main is: A resigns key, B takes it, and only then does
  // the same happen for main.
  EXPECT_EQ(log, (std::vector<std::string>{"resignKey:A", "becomeKey:B", "resignMain:A", "becomeMain:B"}));
  EXPECT_TRUE(b->IsKeyWindow());
  EXPECT_TRUE(b->IsMainWindow());
  EXPECT_FALSE(a->IsKeyWindow());
  EXPECT_FALSE(a->IsMainWindow());
  EXPECT_EQ(Application::Shared()->KeyWindow(), b.get());
  EXPECT_EQ(Application::Shared()->MainWindow(), b.get());
  // The list runs from front to back, so the window ordered front last comes first.
  EXPECT_EQ(Application::Shared()->OrderedWindows(), (std::vector<Window*>{b.get(), a.get()}));

  // A click in A moves key and main back.
  log.clear();
  // The point is in A's own coordinates, not the desktop's.
  test::Click(a.get(), {10, 10});
  EXPECT_EQ(log, (std::vector<std::string>{"resignKey:B", "becomeKey:A", "resignMain:B", "becomeMain:A"}));

  // Ordering out gives up key and main, and leaves the front-to-back list.
  log.clear();
  a->OrderOut();
  // B is still visible but is not made key in A's place: the log holds no becomeKey:B.
  EXPECT_EQ(log, (std::vector<std::string>{"resignKey:A", "resignMain:A"}));
  EXPECT_FALSE(a->IsVisible());
  EXPECT_EQ(Application::Shared()->OrderedWindows(), (std::vector<Window*>{b.get()}));
}

TEST_F(Windows, ACloseVetoKeepsTheWindow) {
  a = Make("A", {{100, 100}, {300, 200}}, &da);
  a->MakeKeyAndOrderFront();
  da.allowClose = false;
  log.clear();
  a->PerformClose();
  // A refused close stops after the question, with no willClose and no change of key or main.
  EXPECT_EQ(log, (std::vector<std::string>{"shouldClose:A"}));
  EXPECT_FALSE(a->IsClosed());
  EXPECT_TRUE(a->IsVisible());
  EXPECT_TRUE(a->IsKeyWindow());

  da.allowClose = true;
  log.clear();
  a->PerformClose();
  // willClose comes while the window is still key and main; it resigns both afterwards.
  EXPECT_EQ(log, (std::vector<std::string>{"shouldClose:A", "willClose:A", "resignKey:A", "resignMain:A"}));
  EXPECT_TRUE(a->IsClosed());
  EXPECT_EQ(Application::Shared()->KeyWindow(), nullptr);
  // The window object is still alive through the reference in a, so its number can be read, but
  // the application no longer finds a window under it.
  EXPECT_EQ(Application::Shared()->WindowWithNumber(a->WindowNumber()), nullptr);
}

TEST_F(Windows, StyleTitleFrameAndAppearance) {
  a = Make("Document", {{120, 140}, {320, 240}}, &da, kTitledWindowMask | kClosableWindowMask);
  EXPECT_EQ(a->StyleMask(), kTitledWindowMask | kClosableWindowMask);
  EXPECT_EQ(a->Title(), "Document");
  a->MakeKeyAndOrderFront();
  // Create takes the content rectangle; the frame around it may be larger.
  EXPECT_EQ(a->ContentRect(), (Rect{{120, 140}, {320, 240}}));
  // The frame holds the content whatever the desktop's decorations.
  const Rect f = a->Frame();
  EXPECT_LE(f.origin.x, 120);
  EXPECT_LE(f.origin.y, 140);
  EXPECT_GE(f.size.width, 320);
  EXPECT_GE(f.size.height, 240);
  // Grows the frame by 100 and 50. The decorations keep their size, so the content grows by the
  // same amounts: 320 + 100 = 420 and 240 + 50 = 290.
  a->SetFrame({{50, 60}, {f.size.width + 100, f.size.height + 50}}, true);
  EXPECT_EQ(a->Frame(), (Rect{{50, 60}, {f.size.width + 100, f.size.height + 50}}));
  EXPECT_EQ(a->ContentRect().size, (Size{420, 290}));

  // The minimum applies to the content and also limits sizes set from code: the 100 by 100 asked
  // for next becomes 400 by 300.
  a->SetMinSize({400, 300});
  a->SetContentSize({100, 100});
  EXPECT_EQ(a->ContentRect().size, (Size{400, 300}));

  // Centred across, with more room below than above.
  a->Center();
  const Rect v = a->VisibleFrame();
  const Rect c = a->Frame();
  // Compares the left margin with the right one; the tolerance of 1 allows for rounding when the
  // free width is odd.
  EXPECT_NEAR(c.origin.x - v.origin.x, v.origin.x + v.size.width - (c.origin.x + c.size.width), 1);
  // The gap on the low-y side has to be the larger one, which is the room below the window when y
  // runs upwards.
  EXPECT_GT(c.origin.y - v.origin.y, v.origin.y + v.size.height - (c.origin.y + c.size.height));

  a->SetAlphaValue(0.5);
  EXPECT_EQ(a->AlphaValue(), 0.5);
  // Values above 1 are clamped, so 7 reads back as 1.
  a->SetAlphaValue(7);
  EXPECT_EQ(a->AlphaValue(), 1);
  a->SetAcceptsMouseMovedEvents(true);
  EXPECT_TRUE(a->AcceptsMouseMovedEvents());
  a->SetHasShadow(false);
  EXPECT_FALSE(a->HasShadow());
  EXPECT_TRUE(a->IsVisible());

  // A clear background shows through: the grab's pixels are transparent.
  a->SetOpaque(false);
  a->SetBackgroundColor(Color::Clear());
  int w = 0, h = 0;
  const auto pixels = a->GrabPixels(&w, &h);
  // Has to be an ASSERT, because the next line reads the first pixel.
  ASSERT_FALSE(pixels.empty());
  // Alpha is the top byte of a pixel, so the shift by 24 leaves only that byte.
  EXPECT_EQ(pixels[0] >> 24, 0u);
  a->SetBackgroundColor(Color::White());
  // The window is still non-opaque here: a solid background alone is enough to make the pixel
  // fully opaque white.
  EXPECT_EQ(a->GrabPixels(&w, &h)[0], 0xFFFFFFFFu);
}

// Asking for key is not an error, it just has no effect and makes no delegate call. This holds for
// a borderless window on the desktop; once it is an overlay inside a parent, a click can make it
// key, as AnOverlayFollowsItsParentAndStaysInside shows.
TEST_F(Windows, BorderlessWindowsAreNeverKeyOrMain) {
  a = Make("plain", {{100, 100}, {100, 100}}, &da, kBorderlessWindowMask);
  a->MakeKeyAndOrderFront();
  EXPECT_FALSE(a->CanBecomeKeyWindow());
  EXPECT_FALSE(a->IsKeyWindow());
  EXPECT_FALSE(a->IsMainWindow());
  EXPECT_TRUE(log.empty());
}

TEST_F(Windows, FloatingLevelsStayInFront) {
  a = Make("A", {{100, 100}, {300, 200}}, &da);
  b = Make("B", {{500, 100}, {300, 200}}, &db);
  a->MakeKeyAndOrderFront();
  // The level is set before either OrderFront here. A is ordered front last, so with equal levels
  // it would lead the list; B stays first only through its level.
  b->SetLevel(kPopUpMenuWindowLevel);
  b->OrderFront();
  a->OrderFront();
  EXPECT_EQ(Application::Shared()->OrderedWindows(), (std::vector<Window*>{b.get(), a.get()}));
  EXPECT_EQ(b->Level(), kPopUpMenuWindowLevel);
}

TEST_F(Windows, ZoomMiniaturiseAndFullScreenAreWindowStates) {
  a = Make("A", {{100, 100}, {300, 200}}, &da);
  a->MakeKeyAndOrderFront();
  // Zoom is a toggle: the first call zooms, the second restores.
  a->Zoom();
  EXPECT_TRUE(a->IsZoomed());
  a->Zoom();
  EXPECT_FALSE(a->IsZoomed());

  log.clear();
  a->ToggleFullScreen();
  // The delegate is asked for its options before the window starts to enter full screen. Leaving
  // asks nothing, so the exit below logs two calls only.
  EXPECT_EQ(log, (std::vector<std::string>{"fullScreenOptions:A", "willEnterFullScreen:A", "didEnterFullScreen:A"}));
  EXPECT_TRUE(da.fullScreenOptions & kPresentationFullScreen);
  EXPECT_TRUE(a->IsFullScreen());
  EXPECT_TRUE(a->StyleMask() & kFullScreenWindowMask);
  EXPECT_TRUE(Application::Shared()->PresentationOptions() & kPresentationFullScreen);
  log.clear();
  a->ToggleFullScreen();
  EXPECT_EQ(log, (std::vector<std::string>{"willExitFullScreen:A", "didExitFullScreen:A"}));
  EXPECT_FALSE(a->IsFullScreen());
  EXPECT_EQ(Application::Shared()->PresentationOptions(), kPresentationDefault);

  // The delegate's own options are used, full screen always among them.
  da.answerSet = true;
  // The answer leaves out the full screen bit on purpose; the application's options must still
  // contain it.
  da.answerOptions = kPresentationAutoHideDock;
  a->ToggleFullScreen();
  EXPECT_EQ(Application::Shared()->PresentationOptions(), kPresentationAutoHideDock | kPresentationFullScreen);
  a->ToggleFullScreen();

  a->Miniaturize();
  // Gives the event loop a turn before the state and the loss of key are checked.
  test::RunUntilIdle();
  EXPECT_TRUE(a->IsMiniaturized());
  EXPECT_FALSE(a->IsKeyWindow());
  a->Deminiaturize();
  EXPECT_FALSE(a->IsMiniaturized());
}

TEST_F(Windows, PanelsAreKeyButNeverMain) {
  a = Make("A", {{100, 100}, {300, 200}}, &da);
  a->MakeKeyAndOrderFront();
  panel = Panel::Create({{450, 100}, {150, 200}});
  panel->SetTitle("P");
  panel->SetDelegate(&db);
  panel->SetFloatingPanel(true);
  EXPECT_TRUE(panel->IsPanel());
  EXPECT_TRUE(panel->IsFloatingPanel());
  EXPECT_TRUE(panel->StyleMask() & kUtilityWindowMask);
  log.clear();
  panel->MakeKeyAndOrderFront();
  // Nothing is logged for main: A gives up key to the panel but remains the main window.
  EXPECT_EQ(log, (std::vector<std::string>{"resignKey:A", "becomeKey:P"}));
  EXPECT_TRUE(panel->IsKeyWindow());
  EXPECT_TRUE(a->IsMainWindow());
  EXPECT_EQ(panel->ContentRect(), (Rect{{450, 100}, {150, 200}}));
  // Floating: in front of the main window even when that comes forward.
  a->OrderFront();
  EXPECT_EQ(Application::Shared()->OrderedWindows().front(), panel.get());
}

TEST_F(Windows, APanelThatBecomesKeyOnlyIfNeeded) {
  a = Make("A", {{100, 100}, {300, 200}}, &da);
  a->MakeKeyAndOrderFront();
  panel = Panel::Create({{450, 100}, {200, 100}});
  panel->SetTitle("P");
  panel->SetBecomesKeyOnlyIfNeeded(true);
  EXPECT_TRUE(panel->BecomesKeyOnlyIfNeeded());
  // The field covers the right half of the 200 wide content, x from 100 to 200. The click at x 20
  // therefore misses it and leaves key with A, while the one at x 150 hits it and makes the panel
  // key.
  auto field = ui::Ref<FieldView>::Adopt(new FieldView({{100, 0}, {100, 100}}));
  panel->ContentView()->AddSubview(field.get());
  // OrderFront shows the panel without asking for key, so A is still key when the first click
  // comes.
  panel->OrderFront();
  test::Click(panel.get(), {20, 20});
  EXPECT_TRUE(a->IsKeyWindow());
  EXPECT_FALSE(panel->IsKeyWindow());
  test::Click(panel.get(), {150, 20});
  EXPECT_TRUE(panel->IsKeyWindow());
  EXPECT_TRUE(a->IsMainWindow());
}

TEST_F(Windows, AnOverlayFollowsItsParentAndStaysInside) {
  a = Make("A", {{100, 100}, {400, 300}}, &da);
  a->MakeKeyAndOrderFront();
  b = Make("note", {{150, 150}, {100, 80}}, &db, kBorderlessWindowMask);
  // Adding a borderless window as a child makes it an overlay: it becomes visible without being
  // ordered front, and it does not appear in the application's list of ordered windows.
  a->AddChildWindow(b.get());
  ASSERT_TRUE(b->IsOverlay());
  EXPECT_EQ(b->ParentWindow(), a.get());
  EXPECT_TRUE(b->IsVisible());
  // An overlay still reports its rectangle in desktop coordinates, not relative to its parent.
  EXPECT_EQ(b->ContentRect(), (Rect{{150, 150}, {100, 80}}));
  EXPECT_EQ(Application::Shared()->OrderedWindows(), (std::vector<Window*>{a.get()}));

  // Moves with its parent.
  a->SetFrameOrigin({300, 200});
  // Read back instead of assumed to be 300, 200, since the call above places the frame and
  // decorations can shift the content. The overlay keeps its offset of 150 - 100 = 50 on both
  // axes.
  Rect content = a->ContentRect();
  EXPECT_EQ(b->ContentRect(), (Rect{{content.origin.x + 50, content.origin.y + 50}, {100, 80}}));

  // Placed outside, it is clamped into the parent's content.
  b->SetFrameOrigin({1000, -50});
  // The largest x offset that fits is 400 - 100 = 300, and a y below the parent's content is
  // raised to the content's own origin.
  EXPECT_EQ(b->ContentRect(), (Rect{{content.origin.x + 300, content.origin.y}, {100, 80}}));

  // Shrinking the parent keeps it inside; growing again gives it back its size.
  a->SetContentSize({60, 50});
  const Rect pr = a->ContentRect();
  // A parent of 60 by 50 is smaller than the 100 by 80 overlay, so moving it is not enough: it has
  // to shrink as well.
  Rect r = b->ContentRect();
  EXPECT_GE(r.origin.x, pr.origin.x);
  EXPECT_GE(r.origin.y, pr.origin.y);
  EXPECT_LE(r.origin.x + r.size.width, pr.origin.x + pr.size.width);
  EXPECT_LE(r.origin.y + r.size.height, pr.origin.y + pr.size.height);
  a->SetContentSize({400, 300});
  // The overlay's own size survives the squeeze. Only the size is checked here, not the place it
  // returns to.
  EXPECT_EQ(b->ContentRect().size, (Size{100, 80}));

  // Key on a click; the parent stays main; a click on the parent takes key back.
  log.clear();
  test::Click(b.get(), {10, 10});
  EXPECT_TRUE(b->IsKeyWindow());
  EXPECT_TRUE(a->IsMainWindow());
  EXPECT_EQ(log, (std::vector<std::string>{"resignKey:A", "becomeKey:note"}));
  log.clear();
  // The point has to miss the overlay, or the click would land on it and key would not move back.
  test::Click(a.get(), {300, 250});
  EXPECT_TRUE(a->IsKeyWindow());
  EXPECT_FALSE(b->IsKeyWindow());
  EXPECT_EQ(log, (std::vector<std::string>{"resignKey:note", "becomeKey:A"}));

  // Closing the parent closes the overlay inside it.
  a->Close();
  EXPECT_TRUE(b->IsClosed());
}

TEST_F(Windows, AnOverlayTakenOutIsADesktopWindowAgain) {
  a = Make("A", {{100, 100}, {400, 300}}, &da);
  a->MakeKeyAndOrderFront();
  b = Make("note", {{150, 150}, {100, 80}}, &db, kBorderlessWindowMask);
  a->AddChildWindow(b.get());
  a->RemoveChildWindow(b.get());
  EXPECT_FALSE(b->IsOverlay());
  EXPECT_EQ(b->ParentWindow(), nullptr);
  EXPECT_TRUE(a->ChildWindows().empty());
  // Going in and coming out again leaves the desktop rectangle unchanged.
  EXPECT_EQ(b->ContentRect(), (Rect{{150, 150}, {100, 80}}));
}

// A save's spinner: an overlay that runs a modal session inside its parent,
// then is taken out, drawn as a window of its own and closed before its
// parent; also one that had a desktop window (its id asked) before it became
// an overlay. Inside the parent it has no desktop window of its own: one
// shared by the parent's drawing and, once taken out, by its own, left the
// platform to free it twice when both windows went.
TEST_F(Windows, AnOverlayRunModalInsideItsParentHasNoDesktopWindowOfItsOwn) {
  for (const bool idAskedBefore : {false, true}) {
    SCOPED_TRACE(idAskedBefore ? "id asked before" : "never a desktop window");
    a = Make("A", {{100, 100}, {400, 300}}, &da);
    a->MakeKeyAndOrderFront();
    b = Make("spinner", {{150, 150}, {100, 80}}, &db, kBorderlessWindowMask);
    if (idAskedBefore) {
      // Asking for the id makes the window get a desktop window before it turns into an overlay,
      // which is the second case.
      ASSERT_NE(test::NativeWindowId(b.get()), 0u);
    }
    a->AddChildWindow(b.get());
    ASSERT_TRUE(b->IsOverlay());
    // The id leads back to the parent's widget and from there to its QWindow, under which native
    // windows of its contents would hang as children.
    QWindow* desktopWindow = QWidget::find(test::NativeWindowId(a.get()))->windowHandle();
    ASSERT_NE(desktopWindow, nullptr);
    // Stays at -1 if the posted function never runs, so the check for 0 fails in that case too.
    qsizetype nativeWhileModal = -1;
    // Has to be posted before RunModalForWindow, which blocks: the function runs inside the modal
    // loop and is what ends it. Its captures by reference hold because the call returns before
    // these locals go.
    PostToMainThread([&] {
      // findChildren searches the whole tree below the window, so nested native windows count as
      // well.
      nativeWhileModal = desktopWindow->findChildren<QWindow*>().size();
      a->Display();
      test::RunUntilIdle();
      Application::Shared()->StopModal();
    });
    Application::Shared()->RunModalForWindow(b.get());
    EXPECT_EQ(nativeWhileModal, 0) << "desktop windows inside the parent's";
    EXPECT_EQ(b->ParentWindow(), a.get());
    a->RemoveChildWindow(b.get());
    ASSERT_FALSE(b->IsOverlay());
    ASSERT_TRUE(b->IsVisible());
    b->Display();
    test::RunUntilIdle();
    b->Close();
    a->Close();
    // Their desktop windows go now, as the program's loop would take them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(a->IsClosed());
    EXPECT_TRUE(b->IsClosed());
    // Dropping the references ends this round's windows before the next round makes its own, and
    // leaves TearDown nothing to close after the last one.
    a = nullptr;
    b = nullptr;
  }
}

TEST_F(Windows, TheClearPartOfANonOpaqueOverlayLetsClicksThroughToItsParent) {
  a = Make("A", {{100, 100}, {400, 300}}, &da);
  // Fills the parent's whole content, so a click the overlay lets through is recorded here.
  auto below = ui::Ref<test::RecordingView>::Adopt(new test::RecordingView({{0, 0}, {400, 300}}));
  a->SetContentView(below.get());
  a->MakeKeyAndOrderFront();
  // The overlay's content covers (50..150, 50..130) of the parent; it draws
  // its rows 50..90 and leaves 90..130 clear.
  b = Make("note", {{150, 150}, {100, 80}}, &db, kBorderlessWindowMask);
  auto note = ui::Ref<HalfDrawnView>::Adopt(new HalfDrawnView({{0, 0}, {100, 80}}));
  b->SetContentView(note.get());
  const auto clicks = [](const test::RecordingView& v) {
    size_t n = 0;
    // rfind with position 0 matches only at the start of a line, and the comparison adds 1 or 0 to
    // the count.
    for (const auto& line : v.lines) n += line.rfind("mouseDown", 0) == 0;
    return n;
  };
  // The overlay sits at offset 50, 50. So {100, 70} is {50, 20} in the overlay, within the drawn
  // rows 0 to 40; {100, 110} is {50, 60}, in the clear ones; {20, 20} lies outside it.
  struct Case {
    bool opaque;
    Point at;  // in the parent's content
    bool reachesNote;
  } cases[] = {
      {false, {100, 70}, true},    // on the drawn half
      {false, {100, 110}, false},  // on the clear half: the parent's
      {false, {20, 20}, false},    // beside the overlay
      {true, {100, 110}, true},    // an opaque overlay takes its whole rectangle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "opaque " << c.opaque << " at " << c.at.x << "," << c.at.y);
    b->SetOpaque(c.opaque);
    // In the opaque case the white background fills the half the view leaves undrawn.
    b->SetBackgroundColor(c.opaque ? Color{1, 1, 1, 1} : Color::Clear());
    a->AddChildWindow(b.get());
    ASSERT_TRUE(b->IsOverlay());
    b->Display();
    // The views keep their lines from earlier cases, so only the difference around the click
    // counts.
    const size_t noteBefore = clicks(*note), belowBefore = clicks(*below);
    // The click is given to the parent at a point of its content, not to the overlay by name, so
    // the hit testing decides which view gets it.
    test::ClickWhereShown(a.get(), c.at);
    EXPECT_EQ(clicks(*note) - noteBefore, c.reachesNote ? 1u : 0u);
    EXPECT_EQ(clicks(*below) - belowBefore, c.reachesNote ? 0u : 1u);
    // Taken out again so that the next case can change opacity and background and add it afresh;
    // its desktop rectangle stays the same between rounds.
    a->RemoveChildWindow(b.get());
  }
}

TEST_F(Windows, AModalWindowTakesTheInputUntilStopped) {
  a = Make("A", {{100, 100}, {300, 200}}, &da);
  b = Make("B", {{500, 100}, {300, 200}}, &db);
  auto viewA = ui::Ref<test::RecordingView>::Adopt(new test::RecordingView({{0, 0}, {300, 200}}));
  auto viewB = ui::Ref<test::RecordingView>::Adopt(new test::RecordingView({{0, 0}, {300, 200}}));
  a->SetContentView(viewA.get());
  b->SetContentView(viewB.get());
  a->MakeKeyAndOrderFront();
  Window* modalSeen = nullptr;
  // Queued first, since RunModalForWindow returns only after StopModalWithCode; the code given
  // there becomes its result.
  PostToMainThread([&] {
    modalSeen = Application::Shared()->ModalWindow();
    test::Click(a.get(), {10, 10});
    test::Click(b.get(), {10, 10});
    Application::Shared()->StopModalWithCode(7);
  });
  EXPECT_EQ(Application::Shared()->RunModalForWindow(b.get()), 7);
  EXPECT_EQ(modalSeen, b.get());
  EXPECT_EQ(Application::Shared()->ModalWindow(), nullptr);
  // The click on A is dropped, not held back until the modal session ends. The two events in B's
  // view come from the single click on B.
  EXPECT_TRUE(viewA->events.empty());
  EXPECT_EQ(viewB->events.size(), 2u);
}

}  // namespace

namespace {

// The hooks write through log without a check, so it has to be set after construction and before
// the first GetWindow.
struct OrderController : WindowController {
  using WindowController::WindowController;
  std::vector<std::string>* log = nullptr;
  void WindowWillLoad() override { log->push_back("windowWillLoad"); }
  void AwakeFromNib() override { log->push_back("awakeFromNib"); }
  void WindowDidLoad() override {
    // Calls GetWindow from inside the load it reports on. That inner call must return what has
    // been built so far, null included, and not start a second load.
    log->push_back(std::string("windowDidLoad ") + (GetWindow() ? GetWindow()->Title() : "none"));
  }
};

struct OrderViewController : ViewController {
  using ViewController::ViewController;
  std::vector<std::string> log;
  void AwakeFromNib() override { log.push_back("awakeFromNib"); }
  void ViewDidLoad() override { log.push_back(GetView() ? "viewDidLoad view" : "viewDidLoad none"); }
};

TEST(Controllers, TheInterfaceNamePicksTheBuilderAndLoadingRunsInAppKitsOrder) {
  test::UseOffscreenPlatform();
  std::vector<std::string> log;
  RegisterWindowInterface("TestPanel", [&](WindowController&) {
    log.push_back("build");
    auto w = Window::Create({{10, 10}, {100, 100}});
    w->SetTitle("built");
    return w;
  });
  EXPECT_TRUE(HasInterface("TestPanel"));
  auto c = ui::Ref<OrderController>::Adopt(new OrderController("TestPanel"));
  c->log = &log;
  // Constructing the controller loads nothing; the first GetWindow does.
  EXPECT_FALSE(c->IsWindowLoaded());
  Window* w = c->GetWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"windowWillLoad", "build", "awakeFromNib", "windowDidLoad built"}));
  // The controller follows its window in the responder chain, so events the window leaves
  // unhandled can reach it.
  EXPECT_EQ(w->NextResponder(), c.get());
  EXPECT_EQ(c->GetWindow(), w);  // loaded once
  EXPECT_EQ(log.size(), 4u);
  c->Close();
  EXPECT_TRUE(w->IsClosed());

  // An interface nobody registered loads nothing, and says so once.
  std::vector<std::string> missingLog;
  auto missing = ui::Ref<OrderController>::Adopt(new OrderController("NoSuchInterface"));
  missing->log = &missingLog;
  EXPECT_EQ(missing->GetWindow(), nullptr);
  // The hooks run even though no window was built, so WindowDidLoad must expect GetWindow to be
  // null.
  EXPECT_EQ(missingLog, (std::vector<std::string>{"windowWillLoad", "awakeFromNib", "windowDidLoad none"}));

  RegisterViewInterface("TestView", [](ViewController&) { return ui::Ref<View>::Adopt(new View({{0, 0}, {5, 5}})); });
  auto vc = ui::Ref<OrderViewController>::Adopt(new OrderViewController("TestView"));
  ASSERT_NE(vc->GetView(), nullptr);
  // A view controller loads in the same way on its first GetView, and the view is already in place
  // when ViewDidLoad runs.
  EXPECT_EQ(vc->log, (std::vector<std::string>{"awakeFromNib", "viewDidLoad view"}));
}

}  // namespace

namespace {

TEST(Documents, TheBaseReadsAndWritesNothing) {
  auto doc = ui::Ref<Document>::Adopt(new Document());
  ui::Ref<Error> error;
  // Having no data is reported twice over, by an empty optional and by the error the caller passed
  // in.
  EXPECT_FALSE(doc->DataOfType("pdf", &error).has_value());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Domain(), "NSOSStatusErrorDomain");
  EXPECT_EQ(error->Code(), -4);
  ui::Ref<Error> readError;
  // The base returns true and still fills in the error, so a set error does not mean here that the
  // read returned false.
  EXPECT_TRUE(doc->ReadFromData({1, 2, 3}, "pdf", &readError));
  ASSERT_TRUE(readError);
  EXPECT_EQ(readError->Code(), -4);
  // Passing no place for the error is allowed, and so is empty data.
  EXPECT_TRUE(doc->ReadFromData({}, "pdf", nullptr));
  EXPECT_FALSE(Document::AutosavesInPlace());
}

}  // namespace
