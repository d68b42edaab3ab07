// The main window's split view with side bars that announce width limits
// (or none): folding and bringing back, divider drags, double clicks on the
// dividers, window resizes and garbage limits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pk/Event.h"
#include "pk/TestDriver.h"
#include "pk/Window.h"
#include "ui/MainWindowController.h"

namespace {

// The size the window and the split view start with. Expected positions are worked out from kWidth
// and the divider thickness, not written as fixed numbers.
constexpr double kWidth = 800, kHeight = 600;

// A side bar that is both a view and a source of limits. The limits are plain public fields, so a
// test can change them while the bar is already in the split view.
struct Bar : pk::View, UI::SideBarWidthLimits {
  Bar(float minimum, float maximum) : minimum_(minimum), maximum_(maximum) {}
  float minWidth() const override { return minimum_; }
  float maxWidth() const override { return maximum_; }
  float minimum_, maximum_;
};

// A bar that announces nothing.
struct PlainBar : pk::View {};

class MainSplit : public ::testing::Test {
 protected:
  // Runs once before the first window of the suite is made, so that no test opens a window on a
  // real screen.
  static void SetUpTestSuite() { pk::test::UseOffscreenPlatform(); }
  void SetUp() override {
    window = pk::Window::Create({{0, 0}, {kWidth, kHeight}});
    split = ui::Ref<UI::MainSplitView>::Adopt(new UI::MainSplitView({{0, 0}, {kWidth, kHeight}}));
    split->SetAutoresizingMask(pk::kViewWidthSizable | pk::kViewHeightSizable);
    window->SetContentView(split.get());
  }
  void TearDown() override { window->Close(); }
  // Bars of the given limits, folded away as the main window starts.
  void Fill(pk::View* left, pk::View* right) {
    centre = ui::Ref<pk::View>::Adopt(new pk::View());
    split->setContentView(left, UI::MainSplitView::kLeft);
    split->setContentView(centre.get(), UI::MainSplitView::kCentre);
    split->setContentView(right, UI::MainSplitView::kRight);
    split->collapseSideBarPanels();
  }
  // Slots are 0 for the left bar, 1 for the document area and 2 for the right bar. The slot must
  // be filled, as the result is not checked for null.
  double WidthOf(int index) const { return split->getSubView(index)->Frame().size.width; }
  double XOf(int index) const { return split->getSubView(index)->Frame().origin.x; }
  // Read from the view, so the expected positions hold for any divider thickness.
  double T() const { return split->DividerThickness(); }

  ui::Ref<pk::Window> window;
  ui::Ref<UI::MainSplitView> split;
  ui::Ref<pk::View> centre;
};

TEST_F(MainSplit, StartUpFoldsBothBarsAndTogglesBringThemBackAtTheirWidth) {
  auto left = ui::Ref<Bar>::Adopt(new Bar(150, 300));
  auto right = ui::Ref<Bar>::Adopt(new Bar(120, 250));
  Fill(left.get(), right.get());
  EXPECT_FALSE(split->isLeftBarVisible());
  EXPECT_FALSE(split->isRightBarVisible());
  EXPECT_TRUE(left->IsHidden());
  // Remembered at the minimum: the bars started 0 wide.
  EXPECT_FLOAT_EQ(split->lastLeftBarWidth(), 150);
  EXPECT_FLOAT_EQ(split->lastRightBarWidth(), 120);

  split->toggleSideTabBar(UI::MainSplitView::kLeft);
  EXPECT_TRUE(split->isLeftBarVisible());
  EXPECT_DOUBLE_EQ(WidthOf(0), 150);
  // The document area starts one divider after the bar, not right at its edge.
  EXPECT_DOUBLE_EQ(XOf(1), 150 + T());
  // Dragged wider, folded, brought back: the dragged width returns.
  split->SetPositionOfDivider(220, 0);
  EXPECT_DOUBLE_EQ(WidthOf(0), 220);
  split->toggleSideTabBar(0);
  EXPECT_FALSE(split->isLeftBarVisible());
  EXPECT_DOUBLE_EQ(WidthOf(0), 0);
  split->toggleSideTabBar(0);
  EXPECT_DOUBLE_EQ(WidthOf(0), 220);

  // The right bar comes back at the right edge, the document area between.
  split->toggleSideTabBar(UI::MainSplitView::kRight);
  EXPECT_TRUE(split->isRightBarVisible());
  EXPECT_DOUBLE_EQ(WidthOf(2), 120);
  // The right bar is anchored by its far edge: with 120 wide it starts at 680 and ends at 800.
  EXPECT_DOUBLE_EQ(XOf(2) + WidthOf(2), kWidth);
  EXPECT_DOUBLE_EQ(XOf(1), 220 + T());
  EXPECT_DOUBLE_EQ(XOf(1) + WidthOf(1) + T(), XOf(2));

  // Index 1 and others do nothing.
  for (int index : {1, 3, -1}) split->toggleSideTabBar(index);
  EXPECT_TRUE(split->isLeftBarVisible());
  EXPECT_TRUE(split->isRightBarVisible());
  EXPECT_FALSE(split->getSubView(1)->IsHidden());

  // A window resize keeps both bars, the right one at the right edge.
  window->SetContentSize({1000, 500});
  EXPECT_DOUBLE_EQ(WidthOf(0), 220);
  EXPECT_DOUBLE_EQ(WidthOf(2), 120);
  EXPECT_DOUBLE_EQ(XOf(2) + WidthOf(2), 1000);
  EXPECT_DOUBLE_EQ(split->getSubView(0)->Frame().size.height, 500);
}

TEST_F(MainSplit, ARememberedWidthBelowTheMinimumComesBackAtTheMinimum) {
  auto left = ui::Ref<Bar>::Adopt(new Bar(150, 300));
  Fill(left.get(), nullptr);
  // Opened at 150 and folded again, so 150 is the remembered width when the minimum rises to 180.
  // On return the larger of the two wins, and it is also what is remembered from then on.
  split->toggleSideTabBar(0);
  // The bar's limit rises while it is folded.
  split->toggleSideTabBar(0);
  left->minimum_ = 180;
  split->toggleSideTabBar(0);
  EXPECT_DOUBLE_EQ(WidthOf(0), 180);
  EXPECT_FLOAT_EQ(split->lastLeftBarWidth(), 180);
}

TEST_F(MainSplit, DividerDragsStayWithinTheAnnouncedLimitsAndAreFreeWithout) {
  struct Case {
    double proposed, expectedLeft;
  };
  auto left = ui::Ref<Bar>::Adopt(new Bar(150, 300));
  auto right = ui::Ref<Bar>::Adopt(new Bar(100, 200));
  Fill(left.get(), right.get());
  split->toggleSideTabBar(0);
  split->toggleSideTabBar(2);
  // Against limits of 150 and 300, a proposal of 50 is raised to 150, 250 passes, and 600 is cut
  // to 300.
  for (const Case& c : {Case{50, 150}, Case{250, 250}, Case{600, 300}}) {
    split->SetPositionOfDivider(c.proposed, 0);
    EXPECT_DOUBLE_EQ(WidthOf(0), c.expectedLeft) << c.proposed;
  }
  // Divider 1: the right bar between 100 and 200 wide.
  split->SetPositionOfDivider(kWidth - T() - 50, 1);
  EXPECT_DOUBLE_EQ(WidthOf(2), 100);
  split->SetPositionOfDivider(350, 1);
  EXPECT_DOUBLE_EQ(WidthOf(2), 200);

  // Bars without limits follow the proposed position.
  auto plainLeft = ui::Ref<PlainBar>::Adopt(new PlainBar());
  auto plainRight = ui::Ref<PlainBar>::Adopt(new PlainBar());
  Fill(plainLeft.get(), plainRight.get());
  // The bar is still folded from Fill; placing the divider alone opens it, without a toggle.
  split->SetPositionOfDivider(40, 0);
  EXPECT_DOUBLE_EQ(WidthOf(0), 40);
  split->SetPositionOfDivider(700, 0);
  EXPECT_DOUBLE_EQ(WidthOf(0), 700);
  // min() of a float is the smallest positive normal number, not a negative one, so no limit means
  // practically 0 up to the largest float.
  EXPECT_FLOAT_EQ(split->_getMinWidth(0), std::numeric_limits<float>::min());
  EXPECT_FLOAT_EQ(split->_getMaxWidth(0), std::numeric_limits<float>::max());
}

TEST_F(MainSplit, DoubleClicksFoldTheMatchingBarNeverTheDocumentArea) {
  auto left = ui::Ref<Bar>::Adopt(new Bar(150, 300));
  auto right = ui::Ref<Bar>::Adopt(new Bar(100, 200));
  Fill(left.get(), right.get());
  split->toggleSideTabBar(0);
  split->toggleSideTabBar(2);
  split->DoubleClickOnDivider(0);
  EXPECT_FALSE(split->isLeftBarVisible());
  EXPECT_TRUE(split->isRightBarVisible());
  split->DoubleClickOnDivider(1);
  EXPECT_FALSE(split->isRightBarVisible());
  // Both dividers border the document area, so either double click could have picked it; it must
  // stay open even with both bars folded.
  EXPECT_FALSE(split->IsSubviewCollapsed(centre.get()));
  EXPECT_FALSE(split->SplitViewCanCollapseSubview(split.get(), centre.get()));
  // The delegate is asked directly with bar and divider mismatched. Only the left bar with divider
  // 0 and the right bar with divider 1 belong together.
  EXPECT_FALSE(split->SplitViewShouldCollapseSubviewForDoubleClickOnDivider(split.get(), left.get(), 1));
  EXPECT_FALSE(split->SplitViewShouldCollapseSubviewForDoubleClickOnDivider(split.get(), right.get(), 0));
  // Divider 0 stays shown although the left bar is folded at this point, so there is still
  // something to drag it open with.
  EXPECT_FALSE(split->SplitViewShouldHideDividerAtIndex(split.get(), 0));
}

TEST_F(MainSplit, GarbageLimitsAndAZeroWideViewNeitherCrashNorPinAPane) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN limits count as no limits, which the next checks and the free move to 90 confirm.
  auto left = ui::Ref<Bar>::Adopt(new Bar(nan, nan));
  auto right = ui::Ref<Bar>::Adopt(new Bar(300, 100));  // inverted
  Fill(left.get(), right.get());
  EXPECT_FLOAT_EQ(split->_getMinWidth(0), std::numeric_limits<float>::min());
  EXPECT_FLOAT_EQ(split->_getMaxWidth(0), std::numeric_limits<float>::max());
  split->toggleSideTabBar(0);
  split->SetPositionOfDivider(90, 0);
  EXPECT_DOUBLE_EQ(WidthOf(0), 90);
  split->toggleSideTabBar(2);
  // With the minimum above the maximum no exact width is laid down; it only has to be finite and
  // not negative.
  split->SetPositionOfDivider(400, 1);
  EXPECT_TRUE(std::isfinite(WidthOf(2)));
  EXPECT_GE(WidthOf(2), 0);

  // With no room at all, the open left bar is folded and brought back. Every pane must still have
  // a finite position and a width of at least 0.
  window->SetContentSize({0, 0});
  split->toggleSideTabBar(0);
  split->toggleSideTabBar(0);
  for (int i = 0; i < UI::MainSplitView::kSlots; ++i) {
    EXPECT_GE(WidthOf(i), 0) << i;
    EXPECT_TRUE(std::isfinite(XOf(i))) << i;
  }
}

}  // namespace
