// The colour controls: the packed colour form, the palette's grid and its
// placement as an overlay of the window, the notices of a new colour, the
// shared colour panel, and segment 0's fill.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ReviewPanel.h"
#include "pk/TestDriver.h"
#include "pk/Window.h"

namespace {

// Each packed value reads alpha, red, green, blue from the top byte down. A channel is clamped to
// 0..1, multiplied by 255 and truncated, not rounded: 0.5 gives 127.5 and packs as 7F, 0.999 gives
// 254.7 and packs as FE. NaN in one channel, alpha included, turns the whole colour into
// kNoColorValue.
TEST(ReviewColors, PackedValuesClampTruncateAndRefuseNaN) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    pk::Color color;
    uint32_t packed;
  } cases[] = {
      {{0.37647, 0.745098, 1.0, 1.0}, 0xFF5FBDFFu},
      {{1, 1, 1, 1}, 0xFFFFFFFFu},
      {{0, 0, 0, 0}, 0x00000000u},
      {{0.999, 0.5, 0.0039, 1}, 0xFFFE7F00u},
      {{2.0, -1.0, 0.5, 3.0}, 0xFFFF007Fu},
      {{nan, 0, 0, 1}, UI::kNoColorValue},
      {{0, 0, 0, nan}, UI::kNoColorValue},
  };
  for (const Case& c : cases) EXPECT_EQ(UI::getPDColorValue(c.color), c.packed) << std::hex << c.packed;
  // The way back must be exact although packing truncates: a byte such as 0x10 becomes 16/255, and
  // a product that fell just short of 16 would come back as 0x0F.
  for (uint32_t value : {0xFF5FBDFFu, 0x80102030u, 0u}) EXPECT_EQ(UI::getPDColorValue(UI::colorWithPDColorValue(value)), value);
}

// Buttons fill a column from the bottom up before the next column starts, so index i stands at
// column i / 5, row i % 5. Thirty entries make six columns, and the width of 222 is two margins of
// 6 plus six steps of 35.
TEST(ReviewColors, ThePaletteIsSixColumnsOfFiveWithAGapAtColumnFiveRowZero) {
  const auto& palette = UI::MarkupPalette();
  ASSERT_EQ(palette.size(), 30u);
  for (size_t i = 0; i < palette.size(); ++i) EXPECT_EQ(palette[i].present, i != 25) << i;
  auto view = UI::ColorPopUpView::Create();
  EXPECT_EQ(view->FittingSize().width, 222);
  EXPECT_EQ(view->FittingSize().height, 126);
  EXPECT_EQ(view->getTriangelTopOffsetY(), 9);
  // Button 25 stands at column 5, row 0.
  const pk::Rect gap = UI::ColorPopUpView::ButtonFrame(25);
  EXPECT_EQ(gap.origin.x, 6 + 35 * 5);
  EXPECT_EQ(gap.origin.y, 6);
  // Index 29 is column 5, row 4, so its bottom edge lies at 6 + 21 * 4 = 90.
  const pk::Rect last = UI::ColorPopUpView::ButtonFrame(29);
  EXPECT_EQ(last.origin.y, 6 + 21 * 4);
  pk::Color picked;
  EXPECT_FALSE(view->ColorAt({gap.origin.x + 5, gap.origin.y + 5}, &picked));
  ASSERT_TRUE(view->ColorAt({last.origin.x + 5, last.origin.y + 5}, &picked));
  EXPECT_EQ(picked, palette[29].color);
  EXPECT_FALSE(view->ColorAt({3, 3}, &picked)) << "the margin";
}

class Delegate : public UI::ColorSegmentedControllerDelegate {
 public:
  // Counts the notices only; the tests read the colour itself from the control.
  void onColorChanged() override { ++changes; }
  int changes = 0;
};

class ColorControl : public testing::Test {
 protected:
  // The control is 60 points wide, its two segments of 40 and 20, and sits directly in the content
  // view, so the palette's frame and the control's can be compared without conversion.
  void SetUp() override {
    window = pk::Window::Create({{100, 100}, {400, 300}});
    control = UI::ColorSegmentedController::Create({{150, 200}, {60, 22}});
    window->ContentView()->AddSubview(control.get());
    control->initialize();
    control->setColorSegmentedControllerDelegate(&delegate);
    window->MakeKeyAndOrderFront();
  }
  void TearDown() override {
    // The colour panel is shared, so one left visible here would still be open when the next test
    // starts.
    control->deinitialize();
    if (pk::ColorPanel::SharedExists()) pk::ColorPanel::Shared()->Close();
  }
  // Calls the action directly, with no mouse event. The backdrop that closes the palette on a
  // press elsewhere therefore plays no part; tests that need it use pk::test::Click.
  void Press(int segment) {
    control->SetSelectedSegment(segment);
    control->_onColorSegmentedControllerPress(control.get());
  }
  ui::Ref<pk::Window> window;
  ui::Ref<UI::ColorSegmentedController> control;
  Delegate delegate;
};

TEST_F(ColorControl, TheSameColourNotifiesNobodyAnotherOnceAndRepaints) {
  EXPECT_EQ(UI::getPDColorValue(control->selectedColor()), 0xFF5FBDFFu);
  EXPECT_EQ(control->Width(0), 40);
  EXPECT_EQ(control->Width(1), 20);
  // Setting the present colour must stop before both the notice and the repaint.
  control->setNewColor(control->selectedColor());
  EXPECT_EQ(delegate.changes, 0);
  EXPECT_EQ(control->repaints(), 0);
  control->setNewColor(UI::MarkupPalette()[23].color);
  EXPECT_EQ(delegate.changes, 1);
  EXPECT_EQ(control->repaints(), 1);
  EXPECT_EQ(control->selectedColor(), UI::MarkupPalette()[23].color);
}

TEST_F(ColorControl, ThePalettePointsAtSegmentZeroAndAPickClosesIt) {
  Press(0);
  ASSERT_TRUE(control->paletteIsOpened());
  UI::ColorPopUpView* palette = control->palette();
  EXPECT_EQ(palette->Frame().size.width, 222);
  EXPECT_EQ(palette->Frame().size.height, 126);
  // The pointer's tip over the middle of segment 0, the palette below the
  // control.
  EXPECT_DOUBLE_EQ(palette->Frame().origin.x + palette->getTriangelTopOffsetX(), 150 + 20);
  // The palette's top edge meets the control's bottom edge at 200, which puts its origin at 200 -
  // 126 = 74.
  EXPECT_DOUBLE_EQ(palette->Frame().origin.y + palette->Frame().size.height, 200);
  // A second press closes it; a third opens it again.
  Press(0);
  EXPECT_FALSE(control->paletteIsOpened());
  Press(0);
  ASSERT_TRUE(control->paletteIsOpened());
  // Button 7 is column 1, row 2, with its origin at (41, 48); three points further in is safely on
  // the button.
  const pk::Rect button = UI::ColorPopUpView::ButtonFrame(7);
  const pk::Point local{button.origin.x + 3, button.origin.y + 3};
  pk::test::Click(window.get(), control->palette()->ConvertPointToView(local, nullptr));
  pk::test::RunUntilIdle();
  EXPECT_EQ(control->selectedColor(), UI::MarkupPalette()[7].color);
  EXPECT_EQ(delegate.changes, 1);
  EXPECT_FALSE(control->paletteIsOpened());
}

// A view that counts the presses that reach it.
class Pad : public pk::View {
 public:
  // Its top edge is at 70, below the palette's bottom at 74, so a press on it is always beside the
  // palette.
  Pad() : pk::View({{10, 10}, {80, 60}}) {}
  void MouseDown(const pk::Event&) override { ++presses; }
  int presses = 0;
};

TEST_F(ColorControl, APressBesideThePaletteClosesItAndReachesItsViewAndOneOnSegmentZeroOnlyCloses) {
  auto pad = ui::Ref<Pad>::Adopt(new Pad());
  window->ContentView()->AddSubview(pad.get());
  // A point inside segment 0, which spans the first 40 points of the control. It is given in
  // window coordinates because Click sends a real press through the window.
  auto segmentZero = [&] { return control->ConvertPointToView({10, 11}, nullptr); };
  pk::test::Click(window.get(), segmentZero());
  pk::test::RunUntilIdle();
  ASSERT_TRUE(control->paletteIsOpened());
  // Inside the palette but on no button: it stays.
  pk::test::Click(window.get(), control->palette()->ConvertPointToView({2, 2}, nullptr));
  EXPECT_TRUE(control->paletteIsOpened());
  pk::test::Click(window.get(), pad->ConvertPointToView({40, 30}, nullptr));
  pk::test::RunUntilIdle();
  EXPECT_FALSE(control->paletteIsOpened());
  EXPECT_EQ(pad->presses, 1) << "the press went on to the view under it";
  EXPECT_EQ(delegate.changes, 0);
  // The control still counts the palette as open: its next press records
  // it closed, and the one after opens it.
  pk::test::Click(window.get(), segmentZero());
  EXPECT_FALSE(control->paletteIsOpened());
  pk::test::Click(window.get(), segmentZero());
  ASSERT_TRUE(control->paletteIsOpened());
  // Open, a press on segment 0 closes it and leaves it closed.
  pk::test::Click(window.get(), segmentZero());
  pk::test::RunUntilIdle();
  EXPECT_FALSE(control->paletteIsOpened());
  // One press is enough to open it here, unlike after the press on the pad, because the control
  // itself recorded the last closing.
  pk::test::Click(window.get(), segmentZero());
  EXPECT_TRUE(control->paletteIsOpened());
  // A wheel turn closes it too.
  pk::test::Wheel(window.get(), pad->ConvertPointToView({40, 30}, nullptr), 0, -8);
  pk::test::RunUntilIdle();
  EXPECT_FALSE(control->paletteIsOpened());
  // The wheel turn must not arrive at the view below as a press.
  EXPECT_EQ(pad->presses, 1);
  pad->RemoveFromSuperview();
}

TEST_F(ColorControl, PastTheRightEdgeThePaletteEndsTenInside) {
  // The palette ends at 390, so it starts at 390 - 222 = 168. The pointer has to move along it to
  // offset 380 - 168 = 212 to stay over segment 0.
  control->SetFrameOrigin({360, 200});
  Press(0);
  ASSERT_TRUE(control->paletteIsOpened());
  const pk::Rect frame = control->palette()->Frame();
  EXPECT_DOUBLE_EQ(frame.origin.x + frame.size.width, 400 - 10);
  // The pointer still names segment 0's middle.
  EXPECT_DOUBLE_EQ(frame.origin.x + control->palette()->getTriangelTopOffsetX(), 360 + 20);
}

TEST_F(ColorControl, TheColourPanelFollowsWhileVisibleAndItsCloseDeselectsSegmentOne) {
  Press(1);
  pk::ColorPanel* panel = pk::ColorPanel::Shared();
  ASSERT_TRUE(panel->IsVisible());
  // Opening the panel hands it the control's colour, so that it does not start from a colour left
  // by earlier use.
  EXPECT_EQ(panel->GetColor(), control->selectedColor());
  control->setNewColor(UI::MarkupPalette()[2].color);
  EXPECT_EQ(panel->GetColor(), UI::MarkupPalette()[2].color);
  // A colour picked in the panel comes back through its action.
  panel->PickColor(UI::MarkupPalette()[12].color);
  EXPECT_EQ(control->selectedColor(), UI::MarkupPalette()[12].color);
  // One notice for setNewColor and one for the pick. Passing the new colour on to the panel must
  // not come back through its action as a third.
  EXPECT_EQ(delegate.changes, 2);
  EXPECT_TRUE(control->IsSelected(1));
  panel->Close();
  EXPECT_FALSE(control->IsSelected(1)) << "closing the panel deselects its segment";
  // The panel still holds entry 12 from the pick, which shows that the change to entry 3 was not
  // passed on.
  control->setNewColor(UI::MarkupPalette()[3].color);
  EXPECT_EQ(panel->GetColor(), UI::MarkupPalette()[12].color) << "a hidden panel is left alone";
}

}  // namespace
