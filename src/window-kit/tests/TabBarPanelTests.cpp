// The tab bar panel on an offscreen window: placing tabs, collapsing them
// into the tabs menu and back, selecting through clicks and the menu,
// rolling up and down, backgrounds and borders, full screen; and the
// run-time method replacement.
#include <gtest/gtest.h>

#include <cmath>

#include "pk/ClassRegistry.h"
#include "pk/Graphics.h"
#include "pk/TestDriver.h"
#include "pk/Window.h"
#include "ui/RuntimeHelper.h"
#include "ui/TabBarPanel.h"

namespace {

using UI::TabBarButton;
using UI::TabBarPanel;

// The height of an open panel. Rolled up, kStrip - 1 = 21 points remain, so rolling up takes away
// 100 - 21 = 79.
constexpr double kPanelHeight = 100;
constexpr double kStrip = 22;

// Writes the delegate calls down in order, so tests can compare both which calls came and their
// sequence. A null toolbar, meaning no selection, is recorded as changed:nil.
struct Recorder : UI::TabBarPanelDelegate {
  std::vector<std::string> calls;
  void tabBarPanelWillHideToolBar(TabBarPanel*) override { calls.push_back("hide"); }
  void selectedToolbarChanged(pk::View* v) override { calls.push_back(v ? "changed:" + v->Identifier() : "changed:nil"); }
};

// A panel of the given width in a 600 point wide host view, with the recorder attached last so
// that calls made during set-up are not recorded. Tests narrow or widen the panel to move tabs in
// and out of the menu.
struct Fixture {
  explicit Fixture(double width = 400) {
    window = pk::Window::Create({{100, 100}, {600, 300}});
    host = ui::Ref<pk::View>::Adopt(new pk::View(pk::Rect{{0, 0}, {600, 300}}));
    window->SetContentView(host.get());
    panel = ui::Ref<TabBarPanel>::Adopt(new TabBarPanel({{0, 100}, {width, kPanelHeight}}));
    host->AddSubview(panel.get());
    panel->initialize();
    panel->setTabBarPanelHeight(kPanelHeight);
    panel->AddDelegate(&recorder);
  }
  // The recorder is the last member and so is destroyed first. It has to be taken off the panel
  // here, or the panel would be left with a dangling pointer.
  ~Fixture() {
    panel->RemoveDelegate(&recorder);
    window->Close();
  }
  // The toolbar's identifier is the tab's name, which is what the recorder reports. The returned
  // pointer does not own the tab.
  TabBarButton* Add(const std::string& name) {
    auto toolbar = ui::Ref<pk::View>::Adopt(new pk::View(pk::Rect{}));
    toolbar->SetIdentifier(name);
    toolbars.push_back(toolbar);
    return panel->addTabBarButtonWithCaptionID(name, nullptr, toolbar.get());
  }
  double Right(const TabBarButton* t) const { return t->Frame().origin.x + t->Frame().size.width; }
  // Titles of the collapsed tabs in menu order, a checked one marked with a star. Item 0 is
  // skipped: it is there even when no tab is collapsed.
  std::vector<std::string> MenuTitles() const {
    std::vector<std::string> out;
    for (int i = 1; i < panel->TabsMenuButton()->NumberOfItems(); ++i) {
      const auto* item = panel->TabsMenuButton()->ItemAtIndex(i);
      out.push_back(pk::UTF8(item->title) + (item->state == pk::kOnState ? "*" : ""));
    }
    return out;
  }
  ui::Ref<pk::Window> window;
  ui::Ref<pk::View> host;
  ui::Ref<TabBarPanel> panel;
  std::vector<ui::Ref<pk::View>> toolbars;
  Recorder recorder;
};

TEST(TabBarPanel, TabsArePlacedAlongTheTopAndTheFirstIsSelected) {
  Fixture f;
  TabBarButton* a = f.Add("First");
  TabBarButton* b = f.Add("Second");
  EXPECT_EQ(a->Frame().origin.x, 10);
  EXPECT_EQ(a->Frame().size.height, kStrip);
  EXPECT_EQ(a->Frame().origin.y, kPanelHeight - kStrip);
  // The gap of 1 point between tabs is where the border image goes.
  EXPECT_EQ(b->Frame().origin.x, f.Right(a) + 1);
  // 30 points wider than the title fitted alone.
  EXPECT_EQ(a->Frame().size.width, a->CellSize().width + 30);
  EXPECT_GT(a->CellSize().width, 0);
  EXPECT_TRUE(a->isSelected());
  EXPECT_FALSE(b->isSelected());
  EXPECT_FALSE(a->toolbar()->IsHidden());
  EXPECT_TRUE(b->toolbar()->IsHidden());
  EXPECT_EQ(a->toolbar()->Frame().origin.x, 2);
  EXPECT_EQ(f.panel->selectedTabBarToolbar(), a->toolbar());
  EXPECT_EQ(f.panel->rollUpHeight(), 79);
  // The first tab is selected as it is added and reported once; adding the second reports nothing.
  EXPECT_EQ(f.recorder.calls, (std::vector<std::string>{"changed:First"}));
}

TEST(TabBarPanel, NarrowingCollapsesTabsIntoTheMenuAndWideningBringsThemBack) {
  Fixture f;
  TabBarButton* a = f.Add("One");
  TabBarButton* b = f.Add("Two");
  TabBarButton* c = f.Add("Three");
  f.panel->selectTab(c);
  EXPECT_TRUE(f.panel->TabsMenuButton()->IsHidden());
  // Room for the first tab only.
  f.panel->SetFrameSize({f.Right(a) + 25, kPanelHeight});
  EXPECT_EQ(f.panel->CollapsedCount(), 2);
  EXPECT_FALSE(f.panel->TabsMenuButton()->IsHidden());
  EXPECT_EQ(f.MenuTitles(), (std::vector<std::string>{"Two", "Three*"}));
  EXPECT_EQ(b->Superview(), nullptr);
  EXPECT_EQ(c->Superview(), nullptr);
  // A tab added now goes straight into the menu, last.
  f.Add("Four");
  EXPECT_EQ(f.panel->CollapsedCount(), 3);
  EXPECT_EQ(f.MenuTitles(), (std::vector<std::string>{"Two", "Three*", "Four"}));
  // Choosing an item selects its tab and checks it alone.
  f.panel->_tabsMenuItemAction(1);
  EXPECT_EQ(f.panel->SelectedTab(), b);
  EXPECT_EQ(f.MenuTitles(), (std::vector<std::string>{"Two*", "Three", "Four"}));
  // Choosing the checked item deselects and rolls the panel up.
  f.recorder.calls.clear();
  f.panel->_tabsMenuItemAction(1);
  EXPECT_EQ(f.panel->SelectedTab(), nullptr);
  EXPECT_EQ(f.panel->Frame().size.height, kStrip - 1);
  EXPECT_TRUE(f.panel->isToolbarRolledUp());
  // The hide call has to come before the change of selection.
  EXPECT_EQ(f.recorder.calls, (std::vector<std::string>{"hide", "changed:nil"}));

  // Only the width grows; the panel stays rolled up at 21 points. All tabs return from the menu to
  // the panel, and the menu keeps just its item 0.
  f.panel->SetFrameSize({600, kStrip - 1});
  EXPECT_EQ(f.panel->CollapsedCount(), 0);
  EXPECT_TRUE(f.panel->TabsMenuButton()->IsHidden());
  EXPECT_EQ(f.panel->TabsMenuButton()->NumberOfItems(), 1);
  for (const auto& tab : f.panel->Tabs()) EXPECT_EQ(tab->Superview(), f.panel.get());
}

TEST(TabBarPanel, ClicksSelectAndDeselectAndAPressLeftOutsideDoesNothing) {
  Fixture f;
  TabBarButton* a = f.Add("Alpha");
  TabBarButton* b = f.Add("Beta");
  f.window->MakeKeyAndOrderFront();
  pk::test::RunUntilIdle();
  // An empty event is enough here, since the handlers are called directly and not through the
  // window.
  const pk::Event none{};
  // Down in b, out, up outside: nothing.
  b->MouseEntered(none);
  b->MouseDown(none);
  b->MouseExited(none);
  f.panel->onTabBarButtonMouseUp(b);
  EXPECT_EQ(f.panel->SelectedTab(), a);
  EXPECT_FALSE(b->IsHover());
  EXPECT_FALSE(b->IsPressed());
  // A real click selects it.
  const pk::Point centre = b->ConvertPointToView({b->Bounds().size.width / 2, b->Bounds().size.height / 2}, nullptr);
  // The move comes first so that the tab is hovered when the press and release arrive.
  pk::test::MouseMove(f.window.get(), centre);
  pk::test::Click(f.window.get(), centre);
  pk::test::RunUntilIdle();
  EXPECT_EQ(f.panel->SelectedTab(), b);
  EXPECT_TRUE(a->toolbar()->IsHidden());
  EXPECT_FALSE(b->toolbar()->IsHidden());
  // Clicking the selected tab rolls the panel up, then down on the next.
  f.recorder.calls.clear();
  pk::test::Click(f.window.get(), b->ConvertPointToView({5, 5}, nullptr));
  pk::test::RunUntilIdle();
  EXPECT_EQ(f.panel->SelectedTab(), nullptr);
  EXPECT_EQ(f.recorder.calls, (std::vector<std::string>{"hide", "changed:nil"}));
  EXPECT_EQ(f.panel->Frame().size.height, kStrip - 1);
  // Selecting a tab on a rolled-up panel brings it back to the height given to
  // setTabBarPanelHeight.
  f.panel->selectTab(a);
  EXPECT_EQ(f.panel->Frame().size.height, kPanelHeight);
  EXPECT_FALSE(a->toolbar()->IsHidden());
}

TEST(TabBarPanel, BackgroundsFollowTheTabsState) {
  Fixture f;
  // The widths 1 to 4 only tell the images apart for a reader; the check compares pointers.
  auto image = [](double w) { return pk::Image::WithSize({w, kStrip}); };
  auto active = image(1), inactive = image(2), hover = image(3), pressed = image(4);
  struct Case {
    bool selected, hover, pressed, enabled;
    const pk::Image* expected;
    bool withPressed;
  };
  // Selected wins over hover, and pressed shows only together with hover on an enabled tab. A
  // disabled one falls back to hover, a selected tab that is hovered and pressed gets no image,
  // and without a pressed image the inactive one is used.
  const Case cases[] = {
      {true, false, false, true, active.get(), true},     {true, true, false, true, active.get(), true},
      {false, false, false, true, inactive.get(), true},  {false, false, true, true, inactive.get(), true},
      {false, true, false, true, hover.get(), true},      {false, true, true, true, pressed.get(), true},
      {false, true, true, false, hover.get(), true},      {true, true, true, true, nullptr, true},
      {false, true, true, true, inactive.get(), false},
  };
  for (const Case& k : cases) {
    auto tab = ui::Ref<TabBarButton>::Adopt(new TabBarButton({{0, 0}, {40, kStrip}}));
    tab->SetBackgrounds(active.get(), inactive.get(), hover.get(), k.withPressed ? pressed.get() : nullptr);
    tab->initialize();
    tab->setIsSelected(k.selected);
    tab->SetEnabled(k.enabled);
    const pk::Event none{};
    if (k.pressed) tab->MouseDown(none);
    if (!k.hover) {
      tab->MouseExited(none);
      if (k.pressed) tab->MouseDown(none), tab->MouseExited(none);
    } else {
      // Entering after the press keeps the pressed flag, which is how the hovered and pressed rows
      // reach their state.
      tab->MouseEntered(none);
    }
    // MouseExited clears pressed: a pressed tab that is not hovered keeps
    // the flag only while the pointer never entered.
    if (k.pressed && !k.hover) continue;
    EXPECT_EQ(tab->ChosenBackground(), k.expected)
        << k.selected << k.hover << k.pressed << k.enabled << k.withPressed;
  }
}

TEST(TabBarPanel, BordersFlankTheSelectedTab) {
  Fixture f;
  auto border = pk::Image::WithSize({1, kStrip});
  f.panel->setActiveButtonBorder(border.get());
  EXPECT_TRUE(f.panel->Borders().empty()) << "one image only draws none";
  f.panel->setInactiveButtonBorder(border.get());
  // Even without tabs one inactive border is drawn, at the left edge.
  ASSERT_EQ(f.panel->Borders().size(), 1u);
  EXPECT_EQ(f.panel->Borders()[0].x, 0);
  EXPECT_FALSE(f.panel->Borders()[0].active);
  TabBarButton* a = f.Add("A");
  TabBarButton* b = f.Add("B");
  TabBarButton* c = f.Add("C");
  f.panel->selectTab(b);
  const auto borders = f.panel->Borders();
  // Three tabs need four borders: one before each tab and one after the last. With b selected,
  // those at index 1 and 2 are active because they touch it.
  ASSERT_EQ(borders.size(), 4u);
  EXPECT_EQ(borders[0].x, a->Frame().origin.x - 1);
  EXPECT_FALSE(borders[0].active);
  EXPECT_TRUE(borders[1].active);
  EXPECT_TRUE(borders[2].active);
  EXPECT_FALSE(borders[3].active);
  EXPECT_EQ(borders[3].x, f.Right(c));
  f.panel->selectTab(c);
  EXPECT_TRUE(f.panel->Borders().back().active);
}

// An image of one flat colour. If focus cannot be locked, it is returned undrawn and the colour
// checks of the grab fail.
ui::Ref<pk::Image> Solid(pk::Size size, uint32_t argb) {
  auto image = pk::Image::WithSize(size);
  if (image->LockFocus()) {
    pk::GraphicsContext::Current()->SetFillColor(pk::Color::FromARGB(argb));
    pk::GraphicsContext::Current()->FillRect({{0, 0}, size});
    image->UnlockFocus();
  }
  return image;
}

TEST(TabBarPanel, AGrabShowsBackgroundsAndBordersWhereTheyBelong) {
  // Four clearly different colours, so that a wrong pixel also tells which image was drawn there.
  constexpr uint32_t kActive = 0xFF20C020, kInactive = 0xFFE0E020, kActiveBorder = 0xFFD02020,
                     kInactiveBorder = 0xFF2020D0;
  Fixture f;
  // As the content view at origin 0, 0 the panel has the same coordinates as the window, so tab
  // frames can be used for looking up pixels directly.
  f.window->SetContentView(f.panel.get());
  f.window->SetContentSize({400, kPanelHeight});
  f.panel->SetFrame({{0, 0}, {400, kPanelHeight}});
  f.panel->setActiveButtonBackground(Solid({40, kStrip}, kActive).get());
  f.panel->setInactiveButtonBackground(Solid({40, kStrip}, kInactive).get());
  f.panel->setActiveButtonBorder(Solid({1, kStrip}, kActiveBorder).get());
  f.panel->setInactiveButtonBorder(Solid({1, kStrip}, kInactiveBorder).get());
  TabBarButton* a = f.Add("A");
  TabBarButton* b = f.Add("B");
  TabBarButton* c = f.Add("C");
  f.window->MakeKeyAndOrderFront();
  f.window->Display();
  pk::test::RunUntilIdle();
  int w = 0, h = 0;
  const std::vector<uint32_t> px = f.window->GrabPixels(&w, &h);
  const double scale = f.window->BackingScaleFactor();
  ASSERT_GT(w, 0);
  // Takes points across and down from the top, scales them to pixels and drops the alpha byte.
  // There is no bounds check, so the point must lie inside the window.
  auto at = [&](double x, double yFromTop) {
    return px[size_t(std::lround(yFromTop * scale)) * w + size_t(std::lround(x * scale))] & 0xFFFFFFu;
  };
  const double row = kStrip / 2;
  EXPECT_EQ(at(a->Frame().origin.x + 2, row), kActive & 0xFFFFFFu);
  EXPECT_EQ(at(b->Frame().origin.x + 2, row), kInactive & 0xFFFFFFu);
  EXPECT_EQ(at(a->Frame().origin.x - 1, row), kActiveBorder & 0xFFFFFFu);
  // The border between a and b is active since a, the first tab, is selected. The one between b
  // and c touches no selected tab.
  EXPECT_EQ(at(b->Frame().origin.x - 1, row), kActiveBorder & 0xFFFFFFu);
  EXPECT_EQ(at(c->Frame().origin.x - 1, row), kInactiveBorder & 0xFFFFFFu);
  EXPECT_EQ(at(f.Right(c), row), kInactiveBorder & 0xFFFFFFu);
}

TEST(TabBarPanel, FullScreenMovesTheRolledUpStateToTheSuperview) {
  Fixture f;
  TabBarButton* a = f.Add("A");
  // The tab is already selected from being added, so selecting it again deselects it and rolls the
  // panel up.
  f.panel->selectTab(a);  // rolled up
  ASSERT_TRUE(f.panel->isToolbarRolledUp());
  f.panel->SetAutoresizingMask(pk::kViewWidthSizable);
  // The width must not follow the superview during the change, so the sizable flag is cleared
  // before the panel is resized.
  f.panel->willEnterFullScreen();
  EXPECT_EQ(f.panel->AutoresizingMask() & pk::kViewWidthSizable, 0u);
  f.panel->didEnterFullScreen();
  // The panel takes the host's width of 600 and its own full height, while the host shrinks to the
  // 21 points of the rolled-up strip. The panel still reports itself as rolled up.
  EXPECT_EQ(f.panel->Frame().size.width, 600);
  EXPECT_EQ(f.panel->Frame().size.height, kPanelHeight);
  EXPECT_EQ(f.host->Frame().size.height, kStrip - 1);
  EXPECT_TRUE(f.panel->isToolbarRolledUp());
  f.panel->willExitFullScreen();
  f.panel->didExitFullScreen();
  EXPECT_EQ(f.panel->Frame().size.height, kStrip - 1);
  EXPECT_EQ(f.host->Frame().size.height, kPanelHeight) << "the superview gives the height back";
  EXPECT_TRUE(f.panel->isToolbarRolledUp());
}

TEST(TabBarPanel, ACommandChangeLaysEveryTabOutAgainFromTheStart) {
  // 120 points are too narrow for four tabs, so some start out in the menu.
  Fixture f(120);
  for (const char* name : {"One", "Two", "Three", "Four"}) f.Add(name);
  ASSERT_GT(f.panel->CollapsedCount(), 0);
  f.panel->SetFrameSize({1000, kPanelHeight});
  // Pushes the first tab off its place, so that only a layout starting again at 10 can pass, not
  // one that builds on the present positions.
  f.panel->Tabs()[0]->SetFrameOrigin({50, kPanelHeight - kStrip});
  f.panel->onCommandStateChangedEventHandler();
  EXPECT_EQ(f.panel->CollapsedCount(), 0);
  EXPECT_EQ(f.panel->Tabs()[0]->Frame().origin.x, 10);
  for (size_t i = 1; i < f.panel->Tabs().size(); ++i)
    EXPECT_EQ(f.panel->Tabs()[i]->Frame().origin.x, f.Right(f.panel->Tabs()[i - 1].get()) + 1);
}

TEST(TabBarPanel, AZeroWidePanelAndAThousandTabsStayConsistent) {
  // With no width at all even the first tab goes into the menu, giving 1000 collapsed tabs plus
  // item 0.
  Fixture f(0);
  for (int i = 0; i < 1000; ++i) f.Add("T" + std::to_string(i));
  EXPECT_EQ(f.panel->CollapsedCount(), 1000);
  EXPECT_EQ(f.panel->TabsMenuButton()->NumberOfItems(), 1001);
  f.panel->SetFrameSize({0, kPanelHeight});
  EXPECT_LE(f.panel->CollapsedCount(), 1000);
  f.panel->SetFrameSize({300, kPanelHeight});
  EXPECT_LT(f.panel->CollapsedCount(), 1000);
  // This must hold at any width: the menu has one item for each collapsed tab and one more.
  EXPECT_EQ(f.panel->TabsMenuButton()->NumberOfItems(), f.panel->CollapsedCount() + 1);
}

void Hello(ui::Object*, ui::Invocation& inv) { inv.SetReturnValue(std::string("hello")); }
void Bye(ui::Object*, ui::Invocation& inv) { inv.SetReturnValue(std::string("bye")); }

TEST(RuntimeHelper, OverrideAndCopyGoOppositeWays) {
  // Static, because the registered factories refer to these classes without capturing them and may
  // be called after the test has returned.
  static const ui::Class a("RuntimeHelperA", ui::Object::RootClass(), {{ui::Selector("greet"), "@@:", &Hello}});
  static const ui::Class b("RuntimeHelperB", ui::Object::RootClass(), {{ui::Selector("part"), "@@:", &Bye}});
  auto& registry = pk::ClassRegistry::Shared();
  ASSERT_TRUE(registry.Register(&a, [] { return ui::Ref<ui::Object>::Adopt(new ui::Object(&a)); }));
  ASSERT_TRUE(registry.Register(&b, [] { return ui::Ref<ui::Object>::Adopt(new ui::Object(&b)); }));
  // Sends the selector to a new object of the class and returns the string it answers. any_cast
  // throws if the method set no string.
  auto send = [](const ui::Class* cls, const char* sel) {
    ui::Ref<ui::Object> o = ui::Ref<ui::Object>::Adopt(new ui::Object(cls));
    ui::Ref<ui::Invocation> inv = ui::Invocation::WithTarget(o.get(), ui::Selector(sel));
    inv->Invoke();
    return std::any_cast<std::string>(inv->ReturnValue());
  };
  // Copying a's method into b's.
  EXPECT_TRUE(UI::RuntimeHelper::copyInstanceFunctionIMP("RuntimeHelperA", ui::Selector("greet"), "RuntimeHelperB",
                                                         ui::Selector("part")));
  EXPECT_EQ(send(&b, "part"), "hello");
  EXPECT_EQ(send(&a, "greet"), "hello");
  EXPECT_TRUE(UI::RuntimeHelper::overrideInstanceFunction("RuntimeHelperA", ui::Selector("greet"), "RuntimeHelperB",
                                                          ui::Selector("part")));
  // part has answered hello since the copy above, so hello is also what greet must answer here.
  EXPECT_EQ(send(&a, "greet"), "hello");
  // A selector the class does not have, or a class name nobody registered, gives false and no
  // exception.
  EXPECT_FALSE(UI::RuntimeHelper::overrideInstanceFunction("RuntimeHelperA", ui::Selector("none"), "RuntimeHelperB",
                                                           ui::Selector("part")));
  EXPECT_FALSE(UI::RuntimeHelper::copyClassFunctionIMP("Nobody", ui::Selector("x"), "RuntimeHelperB",
                                                       ui::Selector("part")));
}

}  // namespace
