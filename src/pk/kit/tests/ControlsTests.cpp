// Buttons, pop-up buttons, segmented controls, progress indicators and the
// colour panel, clicked through the window's own event delivery.
#include <cmath>
#include <limits>

#include "ControlsTestSupport.h"
#include "pk/Controls.h"
#include "pk/RunLoop.h"
#include "pk/Text.h"

using namespace pk;
using controls_test::ControlsWindow;
using controls_test::Make;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Opaque red as 0xAARRGGBB, the layout in which the grabbed pixels are compared.
constexpr uint32_t kRed = 0xFFFF0000u;

// Adds a button that sends clicked: to the target. A null target is allowed and leaves the action
// to the responder chain. The caller gets its own reference and can go on using the button after
// it leaves its superview.
ui::Ref<Button> AddButton(View* parent, ButtonType type, Rect frame, ui::Object* target) {
  auto b = Make<Button>(frame);
  b->SetButtonType(type);
  b->SetTitle(u"Press");
  b->SetTarget(target);
  b->SetAction(ui::Selector("clicked:"));
  parent->AddSubview(b.get());
  return b;
}

// One row per button type. The list holds the state expected after each click, so its length is
// also the number of clicks made and of actions expected.
struct ButtonCase {
  ButtonType type;
  bool allowsMixed;
  std::vector<int> statesAfterClicks;
};

TEST_F(ControlsWindow, ButtonClicksGiveTheStatesAndActionsOfEachType) {
  const ButtonCase cases[] = {
      {ButtonType::Toggle, false, {kOnState, kOffState, kOnState}},
      {ButtonType::Switch, false, {kOnState, kOffState, kOnState}},
      // With mixed allowed the cycle is on, off, mixed: off goes to mixed.
      {ButtonType::Switch, true, {kMixedState, kOnState, kOffState, kMixedState}},
      {ButtonType::Radio, false, {kOnState, kOnState}},
      {ButtonType::MomentaryChange, false, {kOffState, kOffState}},
      {ButtonType::MomentaryPushIn, false, {kOffState}},
      {ButtonType::PushOnPushOff, false, {kOnState, kOffState}},
  };
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(int(c.type));
    // The target is shared by the rows, so its record starts empty for each of them.
    target->sent.clear();
    auto b = AddButton(content.get(), c.type, {{20, 20}, {100, 30}}, target.get());
    b->SetAllowsMixedState(c.allowsMixed);
    for (size_t i = 0; i < c.statesAfterClicks.size(); ++i) {
      // Separate clicks, far enough apart in time not to count as doubles.
      ClickIn(b.get(), {50, 15});
      // A new button starts off. A radio button goes on at the first click and stays on at the
      // second, while the momentary types end each click off.
      EXPECT_EQ(b->State(), c.statesAfterClicks[i]) << "after click " << i + 1;
      EXPECT_FALSE(b->IsHighlighted());
    }
    // Each click sends one action even where the state stays the same: the radio row expects two
    // actions for its two clicks.
    ASSERT_EQ(target->sent.size(), c.statesAfterClicks.size());
    EXPECT_EQ(target->sent.front().sender, b.get());
    // The next row puts its button at the same place, so this one has to go or both would lie
    // under the same click.
    b->RemoveFromSuperview();
  }
}

TEST_F(ControlsWindow, AMomentaryChangeButtonShowsItsAlternateTitleOnlyWhilePressed) {
  auto b = AddButton(content.get(), ButtonType::MomentaryChange, {{20, 20}, {100, 30}}, target.get());
  b->SetAlternateTitle(u"Pressed");
  // Press and release are delivered apart so that the highlight can be read in between.
  test::MouseDown(window.get(), InWindow(b.get(), {50, 15}));
  EXPECT_TRUE(b->IsHighlighted());
  EXPECT_EQ(target->sent.size(), 0u);  // the action waits for the mouse up
  test::MouseUp(window.get(), InWindow(b.get(), {50, 15}));
  EXPECT_FALSE(b->IsHighlighted());
  EXPECT_EQ(target->Count("clicked:"), 1u);
}

TEST_F(ControlsWindow, DisabledButtonsAndReleasesOutsideSendNothing) {
  auto b = AddButton(content.get(), ButtonType::Toggle, {{20, 20}, {100, 30}}, target.get());
  b->SetEnabled(false);
  ClickIn(b.get(), {50, 15});
  // PerformClick reaches the button without a mouse event, so it shows that the disabled state is
  // honoured there as well as in event delivery.
  b->PerformClick();
  EXPECT_EQ(b->State(), kOffState);
  EXPECT_FALSE(b->SendAction());
  b->SetEnabled(true);
  // Pressed inside, released outside: no state change, no action.
  test::MouseDown(window.get(), InWindow(b.get(), {50, 15}));
  // The point (300, 200) lies outside the 100 × 30 button but still inside the window, at (320,
  // 220). Leaving the button drops the highlight while the mouse is still down.
  test::MouseMove(window.get(), InWindow(b.get(), {300, 200}), 0);
  EXPECT_FALSE(b->IsHighlighted());
  test::MouseUp(window.get(), InWindow(b.get(), {300, 200}));
  EXPECT_EQ(b->State(), kOffState);
  EXPECT_TRUE(target->sent.empty());
}

TEST_F(ControlsWindow, AnActionWithoutTargetGoesUpTheResponderChain) {
  // The content view does not answer clicked:, the window's controller does.
  auto b = AddButton(content.get(), ButtonType::MomentaryPushIn, {{20, 20}, {100, 30}}, nullptr);
  // RespondsToAction answers whether the controller takes an action and TryToPerform carries it
  // out. Both test the same name, so they can't disagree about clicked:.
  struct Controller : Responder {
    int clicks = 0;
    bool RespondsToAction(const ui::Selector& a) const override { return a.Name() == "clicked:"; }
    bool TryToPerform(const ui::Selector& a, ui::Object*) override {
      if (a.Name() != "clicked:") return false;
      ++clicks;
      return true;
    }
  };
  auto controller = Make<Controller>();
  window->SetWindowController(controller.get());
  ClickIn(b.get(), {50, 15});
  EXPECT_EQ(controller->clicks, 1);
  window->SetWindowController(nullptr);
  EXPECT_FALSE(b->SendAction());  // nobody answers now
}

TEST_F(ControlsWindow, SizeToFitHoldsABoldSmallTitleWithThePadding) {
  // The 10 × 10 frame is too small for the title, so the first SizeToFit has to grow it.
  auto b = AddButton(content.get(), ButtonType::MomentaryPushIn, {{20, 20}, {10, 10}}, target.get());
  b->SetTitle(u"Open Recent Document");
  ui::Ref<Font> bold = Font::BoldSystemFont(kSmallSystemFontSize);
  ui::Ref<Font> plain = Font::SystemFont(kSmallSystemFontSize);
  ASSERT_TRUE(bold && plain);
  b->SetFont(bold.get());
  b->SizeToFit();
  TextAttributes a;
  a.font = bold.get();
  // Wrapping is off so the title measures as one line, the shape the button is expected to fit.
  a.wrap = false;
  const Size text = MeasureText(b->Title(), a);
  // Padding counts on both sides and the sum is rounded up afterwards. Rounding the text first
  // could give another width when the padding is not a whole number.
  EXPECT_EQ(b->Frame().size.width, std::ceil(text.width + 2 * kButtonHorizontalPadding));
  EXPECT_EQ(b->Frame().size.height, std::ceil(text.height + 2 * kButtonVerticalPadding));
  const double boldWidth = b->Frame().size.width;
  b->SetFont(plain.get());
  b->SizeToFit();
  // The same title in the plain font is narrower, so SizeToFit must measure with the font set now
  // and must be able to shrink the frame as well.
  EXPECT_LT(b->Frame().size.width, boldWidth);
}

TEST_F(ControlsWindow, AnImageOnlyButtonShowsItsImageAndNoTitle) {
  auto img = Image::WithSize({16, 16});
  // While focus is locked, the current graphics context draws into the image; UnlockFocus has to
  // end that before the window is drawn.
  ASSERT_TRUE(img && img->LockFocus());
  GraphicsContext::Current()->SetFillColor({1, 0, 0, 1});
  GraphicsContext::Current()->FillRect({{0, 0}, {16, 16}});
  img->UnlockFocus();
  auto b = AddButton(content.get(), ButtonType::MomentaryPushIn, {{40, 40}, {32, 32}}, target.get());
  // Without a border the sampled pixels show the image or what lies behind it.
  b->SetBordered(false);
  b->SetImage(img.get());
  b->SetImagePosition(ImagePosition::ImageOnly);
  int w = 0, h = 0;
  auto px = window->GrabPixels(&w, &h);
  ASSERT_EQ(w, 400);
  // The button's middle (56, 56 from the bottom left) in a grab from the top.
  EXPECT_EQ(px[size_t(h - 56) * size_t(w) + 56], kRed);
  // The 32 × 32 button starts at 40, so the centred image covers 48 to 64 on both axes. Point (45,
  // 45) is inside the button but beside the image.
  EXPECT_NE(px[size_t(h - 45) * size_t(w) + 45], kRed);  // outside the centred 16 × 16
  b->SetImagePosition(ImagePosition::NoImage);
  px = window->GrabPixels(&w, &h);
  EXPECT_NE(px[size_t(h - 56) * size_t(w) + 56], kRed);
}

TEST_F(ControlsWindow, AKeyEquivalentClicksTheButton) {
  auto b = AddButton(content.get(), ButtonType::MomentaryPushIn, {{20, 20}, {100, 30}}, target.get());
  b->SetKeyEquivalent(u"\r");
  constexpr uint32_t kXkbReturn = 36, kXkbA = 38;
  // A key that is not the equivalent is still delivered, but leaves the button alone.
  ASSERT_TRUE(test::PressKey(window.get(), "us", kXkbA));
  EXPECT_TRUE(target->sent.empty());
  ASSERT_TRUE(test::PressKey(window.get(), "us", kXkbReturn));
  EXPECT_EQ(target->Count("clicked:"), 1u);
  b->SetEnabled(false);
  // The count stays at 1 because a disabled button ignores its key equivalent too.
  ASSERT_TRUE(test::PressKey(window.get(), "us", kXkbReturn));
  EXPECT_EQ(target->Count("clicked:"), 1u);
}

TEST_F(ControlsWindow, PopUpItemsKeepTagsImagesAndKeysAndChooseAsTheMenuDoes) {
  auto p = Make<PopUpButton>(Rect{{20, 200}, {150, 24}});
  content->AddSubview(p.get());
  p->SetTarget(target.get());
  p->SetAction(ui::Selector("changed:"));
  PopUpMenuItem fit;
  fit.title = u"Fit Width";
  fit.tag = 7;
  fit.keyEquivalent = u"0";
  fit.keyEquivalentModifiers = kCommandKeyMask;
  fit.image = Image::WithSize({8, 8});
  p->AddItem(fit);
  // The separator takes an index of its own: Fit Width is 0, the separator 1, Actual Size 2 and
  // Zoom In 3.
  p->AddSeparator();
  PopUpMenuItem off;
  off.title = u"Actual Size";
  off.tag = 9;
  off.enabled = false;
  p->AddItem(off);
  p->AddItemWithTitle(u"Zoom In");
  // The first item added to an empty pop-up becomes the selected one without any call to select
  // it.
  EXPECT_EQ(p->IndexOfSelectedItem(), 0);
  EXPECT_EQ(p->TitleOfSelectedItem(), u"Fit Width");
  EXPECT_EQ(p->ItemAtIndex(0)->keyEquivalent, u"0");
  EXPECT_EQ(p->ItemAtIndex(0)->keyEquivalentModifiers, kCommandKeyMask);
  EXPECT_EQ(p->IndexOfItemWithTag(9), 2);
  // ChooseItemAtIndex acts as a user's choice does: it refuses what a menu would not let the user
  // pick, and a refusal sends no action.
  EXPECT_FALSE(p->ChooseItemAtIndex(2));  // disabled
  EXPECT_FALSE(p->ChooseItemAtIndex(1));  // separator
  EXPECT_FALSE(p->ChooseItemAtIndex(99));
  EXPECT_TRUE(target->sent.empty());
  EXPECT_TRUE(p->ChooseItemAtIndex(3));
  EXPECT_EQ(p->StringValue(), u"Zoom In");
  EXPECT_EQ(target->Count("changed:"), 1u);
  p->RemoveItemAtIndex(0);
  EXPECT_EQ(p->IndexOfSelectedItem(), 2);  // the same item, moved up
  // Selecting from code is not bound by the enabled flag: tag 9 belongs to the disabled item,
  // which ChooseItemAtIndex refused above.
  EXPECT_TRUE(p->SelectItemWithTag(9));
  EXPECT_FALSE(p->SelectItemWithTag(12345));
  // A pull-down shows its first item as the title.
  p->SetPullsDown(true);
  EXPECT_EQ(p->AccessibilityName(), u"");  // the separator is first now
  p->RemoveAllItems();
  EXPECT_EQ(p->IndexOfSelectedItem(), -1);
  EXPECT_EQ(p->TitleOfSelectedItem(), u"");
}

// The clicks go to the segments in the order given; selectedAfter has one entry per segment, and
// selectedSegment is what SelectedSegment reports at the end.
struct SegmentCase {
  SegmentSwitchTracking mode;
  std::vector<int> clicks;
  std::vector<bool> selectedAfter;
  int selectedSegment;
};

TEST_F(ControlsWindow, SegmentsSelectAsEachTrackingModeDoesAndADisabledOneIgnoresClicks) {
  // SelectedSegment follows the last segment clicked, not the last one still selected. In the
  // SelectAny row, segment 2 goes on and off again, yet 2 is reported while only segment 0 stays
  // selected; the momentary row reports 2 with nothing selected.
  const SegmentCase cases[] = {
      {SegmentSwitchTracking::SelectOne, {0, 2}, {false, false, true}, 2},
      {SegmentSwitchTracking::SelectAny, {0, 2, 2}, {true, false, false}, 2},
      {SegmentSwitchTracking::Momentary, {0, 2}, {false, false, false}, 2},
      // The disabled segment 1 takes nothing.
      {SegmentSwitchTracking::SelectOne, {0, 1}, {true, false, false}, 0},
  };
  for (const SegmentCase& c : cases) {
    SCOPED_TRACE(int(c.mode));
    target->sent.clear();
    auto s = Make<SegmentedControl>(Rect{{20, 100}, {300, 24}});
    content->AddSubview(s.get());
    s->SetSegmentCount(3);
    s->SetLabel(u"One", 0);
    s->SetLabel(u"Two", 1);
    s->SetLabel(u"Three", 2);
    s->SetEnabled(false, 1);
    s->SetTrackingMode(c.mode);
    s->SetTarget(target.get());
    s->SetAction(ui::Selector("changed:"));
    size_t expectedActions = 0;
    for (int seg : c.clicks) {
      const Rect r = s->SegmentRect(seg);
      // SegmentRect is in the control's own coordinates, so its middle can be passed straight to
      // ClickIn; 12 is half the control's height.
      ClickIn(s.get(), {r.origin.x + r.size.width / 2, 12});
      // Segment 1 is disabled in each row, so a click on it must add no action.
      if (seg != 1) ++expectedActions;
      // Later clicks are not double clicks of earlier ones.
      test::RunUntilIdle();
    }
    for (int seg = 0; seg < 3; ++seg) EXPECT_EQ(s->IsSelected(seg), c.selectedAfter[size_t(seg)]) << seg;
    EXPECT_EQ(s->SelectedSegment(), c.selectedSegment);
    EXPECT_EQ(target->sent.size(), expectedActions);
    s->RemoveFromSuperview();
  }
}

TEST_F(ControlsWindow, ADisabledSegmentedControlTakesNoClick) {
  auto s = Make<SegmentedControl>(Rect{{20, 100}, {300, 24}});
  content->AddSubview(s.get());
  s->SetSegmentCount(2);
  s->SetTarget(target.get());
  s->SetAction(ui::Selector("changed:"));
  s->SetEnabled(false);
  ClickIn(s.get(), {10, 12});
  // -1 means that no segment has been selected yet.
  EXPECT_EQ(s->SelectedSegment(), -1);
  EXPECT_TRUE(target->sent.empty());
  // Widths: a fixed one and equal shares of the rest.
  s->SetWidth(100, 0);
  // NaN counts as no fixed width, so segment 1 takes what segment 0 leaves of the control: 300 -
  // 100 = 200.
  s->SetWidth(kNaN, 1);
  EXPECT_EQ(s->SegmentRect(0).size.width, 100);
  EXPECT_EQ(s->SegmentRect(1).size.width, 200);
}

// A range and a value to set, then the value and the fraction of the range expected back.
struct ProgressCase {
  double min, max, value;
  double expectValue, expectFraction;
};

TEST(Progress, ValuesClampToTheRangeAndNoNaNGetsIn) {
  test::UseOffscreenPlatform();
  const ProgressCase cases[] = {
      {0, 100, 50, 50, 0.5},
      {0, 100, 150, 100, 1},
      {0, 100, -5, 0, 0},
      {0, 100, kNaN, 0, 0},  // ignored: the value stays at 0
      {0, 100, kInf, 100, 1},
      {0, 100, -kInf, 0, 0},
      {10, 10, 10, 10, 0},  // an empty range
      {-kInf, kInf, 0, 0, 0.5},
  };
  for (const ProgressCase& c : cases) {
    auto p = Make<ProgressIndicator>(Rect{{0, 0}, {100, 12}});
    p->SetIndeterminate(false);
    // The range is set before the value because the value is clamped to it: with 0 to 100, setting
    // 150 leaves 100 and a fraction of 1.
    p->SetMinValue(c.min);
    p->SetMaxValue(c.max);
    p->SetDoubleValue(c.value);
    EXPECT_EQ(p->DoubleValue(), c.expectValue) << c.value;
    // An empty range gives 0 and an infinite one 0.5, two cases where dividing by the length of
    // the range would give NaN.
    EXPECT_DOUBLE_EQ(p->Fraction(), c.expectFraction) << c.value;
    EXPECT_FALSE(std::isnan(p->Fraction()));
  }
  auto p = Make<ProgressIndicator>(Rect{{0, 0}, {100, 12}});
  // NaN is ignored, so the maximum stays at its default of 100.
  p->SetMaxValue(kNaN);
  EXPECT_EQ(p->MaxValue(), 100);
  p->SetMaxValue(-10);  // below the minimum: the minimum follows
  EXPECT_EQ(p->MinValue(), -10);
  // The range is now -10 to -10, so even an infinite step ends at -10.
  p->IncrementBy(kInf);
  EXPECT_EQ(p->DoubleValue(), -10);
}

TEST_F(ControlsWindow, TheSharedColourPanelSendsAPickedColourOnce) {
  ColorPanel* panel = ColorPanel::Shared();
  EXPECT_EQ(panel, ColorPanel::Shared());
  panel->SetTarget(target.get());
  panel->SetAction(ui::Selector("colorChanged:"));
  // A colour set from code sends no action and doesn't open the panel; the click further down does
  // send one.
  panel->SetColor({0, 0, 1, 1});
  EXPECT_TRUE(target->sent.empty());
  EXPECT_FALSE(panel->IsVisible());
  panel->MakeKeyAndOrderFront();
  test::RunUntilIdle();
  EXPECT_TRUE(panel->IsVisible());
  // A click on the first swatch.
  Window* w = panel->GetPanel();
  ASSERT_TRUE(w->IsVisible());
  const Color first = ColorPanel::Swatches().front();
  const double top = w->ContentRect().size.height;
  // y counts from the bottom of the content, so top - 14 is a point 14 below its upper edge,
  // inside the first swatch.
  test::Click(w, {14, top - 14});
  ASSERT_EQ(target->Count("colorChanged:"), 1u);
  EXPECT_EQ(target->sent.front().sender, panel);
  EXPECT_EQ(panel->GetColor(), first);
  // The panel is shared and outlasts this test, while the target belongs to the fixture, so it is
  // detached before the fixture lets go of it.
  panel->SetTarget(nullptr);
  panel->Close();
  EXPECT_FALSE(panel->IsVisible());
}

}  // namespace
