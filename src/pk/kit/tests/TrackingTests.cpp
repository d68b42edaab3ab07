/*
 * Sends synthetic pointer moves to an offscreen window and checks what the kit makes of them:
 * events from tracking areas, and the cursor chosen by cursor rectangles. A RecordingView keeps
 * one text line per event, and Kinds cuts those lines down to event names so that the order can be
 * compared without coordinates. The cursor stack is also driven directly, without a window. Cursor
 * state is static and outlives a test, so the cursor tests begin with ResetCursor.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KitTestSupport.h"
#include "pk/View.h"

using namespace pk;
using kit_test::WindowFixture;

namespace {

// Keeps the text before the first space of each line. A line without a space is kept whole, since
// find then gives npos and substr takes everything.
std::vector<std::string> Kinds(const test::RecordingView& v) {
  std::vector<std::string> out;
  for (const auto& line : v.lines) out.push_back(line.substr(0, line.find(' ')));
  return out;
}

TEST_F(WindowFixture, TrackingAreasReportEnteredMovedExitedInOrder) {
  // The view covers 50 to 90 on both axes. Of the five moves below, (60,60) enters, (70,70) and
  // (75,72) move inside and (120,120) leaves; the entering move gives no mouseMoved of its own.
  const std::vector<std::string> crossing = {"mouseEntered", "mouseMoved", "mouseMoved", "mouseExited"};
  const struct {
    unsigned options;
    bool whileNotKey;  // still reports while the window is not key
  } cases[] = {{0x253, true}, {0x23, false}, {0x83, true}};
  // A failing case is traced by its options in decimal: 595, 35 or 131.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    for (const bool key : {true, false}) {
      SCOPED_TRACE(key);
      // A new view for each pass starts with no recorded lines.
      auto v = ui::Ref<test::RecordingView>::Adopt(new test::RecordingView({{50, 50}, {40, 40}}));
      view->AddSubview(v.get());
      auto area = ui::Ref<TrackingArea>::Adopt(new TrackingArea({{0, 0}, {40, 40}}, c.options, v.get()));
      v->AddTrackingArea(area.get());
      // Such an area depends on its view being first responder, so the view must take that role
      // before the pointer moves.
      if (c.options & kTrackingActiveWhenFirstResponder) {
        ASSERT_TRUE(window->MakeFirstResponder(v.get()));
      }
      if (key)
        window->MakeKeyAndOrderFront();
      else
        window->OrderOut();
      // Makes sure the pass runs in the state it is meant for; otherwise an empty record would
      // prove nothing.
      EXPECT_EQ(window->IsKeyWindow(), key);
      // Starts outside the area, so that the next move is a real crossing.
      test::MouseMove(window.get(), {10, 10});
      test::MouseMove(window.get(), {60, 60});
      test::MouseMove(window.get(), {70, 70});
      test::MouseMove(window.get(), {75, 72});
      test::MouseMove(window.get(), {120, 120});
      if (key || c.whileNotKey)
        EXPECT_EQ(Kinds(*v), crossing);
      else
        EXPECT_TRUE(v->lines.empty());
      // The window serves all passes: the old view would lie under the next one, and a pass that
      // ordered the window out must bring it back.
      v->RemoveFromSuperview();
      window->MakeKeyAndOrderFront();
    }
  }
}

TEST_F(WindowFixture, AnAreaWithoutMovedReportsOnlyTheCrossingAndAHiddenViewNothing) {
  auto v = ui::Ref<test::RecordingView>::Adopt(new test::RecordingView({{50, 50}, {40, 40}}));
  view->AddSubview(v.get());
  // The rectangle is empty on purpose: with kTrackingInVisibleRect the area covers the visible
  // part of the view, so (60,60) still enters it.
  auto area = ui::Ref<TrackingArea>::Adopt(
      new TrackingArea({}, kTrackingMouseEnteredAndExited | kTrackingActiveAlways | kTrackingInVisibleRect, v.get()));
  v->AddTrackingArea(area.get());
  test::MouseMove(window.get(), {60, 60});
  test::MouseMove(window.get(), {61, 61});
  test::MouseMove(window.get(), {10, 10});
  EXPECT_EQ(Kinds(*v), (std::vector<std::string>{"mouseEntered", "mouseExited"}));
  v->lines.clear();
  // The pointer is outside by now, so the next move would be an entry if the view were showing.
  v->SetHidden(true);
  test::MouseMove(window.get(), {60, 60});
  EXPECT_TRUE(v->lines.empty());
  // An area taken away reports nothing more.
  v->SetHidden(false);
  v->RemoveTrackingArea(area.get());
  test::MouseMove(window.get(), {65, 65});
  EXPECT_TRUE(v->lines.empty());
}

// The rows are one running sequence, each building on the state left by the last. Set replaces the
// top entry, so after "set closed" the first pop returns to PointingHand, not OpenHand. Hides are
// counted: two need two unhides, and a surplus unhide or a pop of the empty stack changes nothing.
TEST(KitCursors, StackHideAndUnhide) {
  test::UseOffscreenPlatform();
  ASSERT_TRUE(test::ResetCursor());
  const struct {
    const char* step;
    CursorKind current;
    size_t depth;
    bool hidden;
  } table[] = {
      {"push hand", CursorKind::PointingHand, 1, false}, {"push open", CursorKind::OpenHand, 2, false},
      {"set closed", CursorKind::ClosedHand, 2, false},  {"hide", CursorKind::ClosedHand, 2, true},
      {"hide", CursorKind::ClosedHand, 2, true},         {"unhide", CursorKind::ClosedHand, 2, true},
      {"unhide", CursorKind::ClosedHand, 2, false},      {"unhide", CursorKind::ClosedHand, 2, false},
      {"pop", CursorKind::PointingHand, 1, false},       {"pop", CursorKind::Arrow, 0, false},
      {"pop", CursorKind::Arrow, 0, false},              {"push ibeam", CursorKind::IBeam, 1, false},
  };
  for (const auto& row : table) {
    // A std::string makes the comparisons below compare text; on const char* they would compare
    // addresses.
    const std::string s = row.step;
    if (s == "push hand") Cursor::Push(CursorKind::PointingHand);
    if (s == "push open") Cursor::Push(CursorKind::OpenHand);
    if (s == "push ibeam") Cursor::Push(CursorKind::IBeam);
    if (s == "set closed") Cursor::Set(CursorKind::ClosedHand);
    if (s == "hide") Cursor::Hide();
    if (s == "unhide") Cursor::Unhide();
    if (s == "pop") Cursor::Pop();
    SCOPED_TRACE(s);
    EXPECT_EQ(Cursor::Current(), row.current);
    EXPECT_EQ(Cursor::StackDepth(), row.depth);
    EXPECT_EQ(Cursor::IsHidden(), row.hidden);
  }
  ASSERT_TRUE(test::ResetCursor());
}

TEST_F(WindowFixture, CursorRectanglesSetTheCursorUnderThePointer) {
  struct Linky : View {
    using View::View;
    // The rectangle is in the view's own coordinates, so in the window it spans 30 to 50 on both
    // axes.
    void ResetCursorRects() override { AddCursorRect({{0, 0}, {20, 20}}, CursorKind::PointingHand); }
  };
  ASSERT_TRUE(test::ResetCursor());
  auto v = ui::Ref<Linky>::Adopt(new Linky({{30, 30}, {40, 40}}));
  view->AddSubview(v.get());
  test::MouseMove(window.get(), {35, 35});
  EXPECT_EQ(Cursor::Current(), CursorKind::PointingHand);
  test::MouseMove(window.get(), {60, 60});  // in the view, outside its rectangle
  EXPECT_EQ(Cursor::Current(), CursorKind::Arrow);
  test::MouseMove(window.get(), {31, 49});
  EXPECT_EQ(Cursor::Current(), CursorKind::PointingHand);
  v->RemoveFromSuperview();
  // Still within the old rectangle, so a rectangle that outlived its view would show here as
  // PointingHand.
  test::MouseMove(window.get(), {31, 48});
  EXPECT_EQ(Cursor::Current(), CursorKind::Arrow);
}

}  // namespace
