// The item and menu classes over real managers with recording commands:
// creation by class name, binding, enabling, running, show/hide titles and
// the localize-listener holder.
#include <gtest/gtest.h>

#include "MenuBarTestSupport.h"
#include "menu-bar/MenuItems.h"
#include "pk/ClassRegistry.h"
#include "pk/Responder.h"
#include "pk/TestDriver.h"
#include "pk/View.h"
#include "pk/Window.h"
#include "ui/MainWindowController.h"
#include "ui-locale-proxy/UiLocalizeListenerProxy.h"

namespace {

using cst::Atom;
using mbt::Manager;
using mbt::Register;

// Gives null for an item of another class as well as for an empty reference. Most callers use the
// result unchecked, so they may pass only items made while the creator was set to a command class.
// The pointer does not own the item.
UI::MenuItemWithCommand* AsCommandItem(const ui::Ref<pk::MenuItem>& item) {
  return dynamic_cast<UI::MenuItemWithCommand*>(item.get());
}

// The members depend on their order: the localizer is installed before any title is read, and the
// creator goes before the manager it may have been given. Items made in a test body are gone
// before either.
class MenuItems : public testing::Test {
 protected:
  // Runs once, ahead of the first fixture, so both classes are registered before any window
  // manager of these tests is made. The global manager is shared by the whole suite and is
  // initialised only here.
  static void SetUpTestSuite() {
    Register("FixtureMenuWindow", UI::kWindowCommandManager);
    Register("FixtureMenuGlobal", UI::kGlobalCommandManager);
    UI::GetGlobalCommandManager()->InitializeWithContext(nullptr);
  }
  mbt::TestLocalizer localizer;
  Manager window;
  UI::MenuItemCreator creator;
};

TEST_F(MenuItems, TheCreatorMakesItemsOfItsCurrentClassWithItsMask) {
  EXPECT_EQ(creator.keyEquivalentModifierMask(), UI::kMenuMaskCommand);
  creator.setClassMenuItemByAtom(Atom("MenuItemWithCommandOnOff"));
  EXPECT_EQ(creator.classMenuItem(), "MenuItemWithCommandOnOff");
  creator.setKeyEquivalentModifierMask(UI::kMenuMaskCommand | UI::kMenuMaskOption);
  // Both overloads look up the title from the caption. The first also sets a key; the second
  // leaves the key empty but still applies the mask.
  auto a = creator.createMenuItemWith(u"t", "SomeCaption", Atom("FixtureMenuWindow"));
  auto b = creator.createMenuItemWith("OtherCaption", Atom("FixtureMenuWindow"));
  for (const auto& item : {a, b}) {
    ASSERT_TRUE(item);
    EXPECT_NE(dynamic_cast<UI::MenuItemWithCommandOnOff*>(item.get()), nullptr) << "class stays as last set";
    EXPECT_EQ(item->KeyEquivalentModifierMask(), UI::kMenuMaskCommand | UI::kMenuMaskOption) << "mask stays";
  }
  EXPECT_EQ(a->Title(), mbt::Text("en", "SomeCaption"));
  EXPECT_EQ(a->KeyEquivalent(), u"t");
  EXPECT_EQ(b->KeyEquivalent(), u"");
  // A lower-case key is shown as a capital without adding Shift, so "t" with Command and Option
  // reads "Ctrl+Alt+T".
  EXPECT_EQ(a->KeyEquivalentLabel(), "Ctrl+Alt+T");

  // A name without a class leaves the creator without one: every creation
  // is null until a class is set again.
  creator.setClassMenuItemByAtom(Atom("NoSuchMenuItemClass"));
  // Each kind of creation is tried, by command, by selector and by title alone, since all of them
  // must give null and not fall back to an earlier class.
  EXPECT_FALSE(creator.createMenuItemWith("SomeCaption", Atom("FixtureMenuWindow")));
  EXPECT_FALSE(creator.createMenuItemWithSEl(ui::Selector("hide:"), u"h", "SomeCaption"));
  EXPECT_FALSE(creator.createMenuItemWithLocalizedTitle("SomeCaption"));
  creator.setClassMenuItem("MenuItemWithLocalizedTitle");
  EXPECT_TRUE(creator.createMenuItemWithLocalizedTitle("SomeCaption"));

  // A key without text keeps the title.
  auto untitled = creator.createMenuItemWithLocalizedTitle("MissingCaption");
  // The test localizer has no text for keys that begin with "Missing". The new item had no title,
  // and it stays that way instead of showing the key.
  EXPECT_EQ(untitled->Title(), u"");

  // Keys are read back through the creator; a plain item has none.
  EXPECT_EQ(creator.localizedKeyOfItem(a.get()), "SomeCaption");
  // The key is kept even when it has no text, so a later language that has one can still supply
  // the title.
  EXPECT_EQ(creator.localizedKeyOfItem(untitled.get()), "MissingCaption");
  // This item's title equals a key used above, yet the answer is empty: the key is read from the
  // item's class and never guessed from its title.
  EXPECT_EQ(creator.localizedKeyOfItem(pk::MenuItem::Create(u"SomeCaption").get()), "");
  EXPECT_EQ(creator.localizedKeyOfItem(pk::MenuItem::SeparatorItem().get()), "");
  EXPECT_EQ(creator.localizedKeyOfItem(nullptr), "");
}

TEST_F(MenuItems, BindingTable) {
  // One command from each manager, so the checks below can tell by pointer where an item was
  // bound.
  UI::CommandMac* windowCommand = window->CommandByClassName(Atom("FixtureMenuWindow"));
  UI::CommandMac* globalCommand = UI::GetGlobalCommandManager()->CommandByClassName(Atom("FixtureMenuGlobal"));
  ASSERT_NE(windowCommand, nullptr);
  ASSERT_NE(globalCommand, nullptr);
  creator.setClassMenuItem("MenuItemWithCommand");

  // Without a manager nothing binds; an action item never binds.
  auto unbound = creator.createMenuItemWith("SomeCaption", Atom("FixtureMenuWindow"));
  // The creator has not been given a manager yet, so the item is made all the same but stays
  // unbound and disabled.
  EXPECT_EQ(AsCommandItem(unbound)->itemCommand(), nullptr);
  EXPECT_FALSE(unbound->IsEnabled());
  creator.setCommandManager(window.manager);
  auto action = creator.createMenuItemWithSEl(ui::Selector("hide:"), u"h", "SomeCaption");
  EXPECT_EQ(AsCommandItem(action)->itemCommand(), nullptr);
  // An item made for a selector carries the null command atom, which is why having a manager at
  // hand does not bind it.
  EXPECT_EQ(AsCommandItem(action)->commandClassName(), UI::NullCommandAtom());
  EXPECT_EQ(action->Action().Name(), "hide:");

  // With a manager: the global manager first, then the window's.
  auto bound = creator.createMenuItemWith("SomeCaption", Atom("FixtureMenuWindow"));
  auto global = creator.createMenuItemWith("SomeCaption", Atom("FixtureMenuGlobal"));
  EXPECT_EQ(AsCommandItem(bound)->itemCommand(), windowCommand);
  EXPECT_EQ(AsCommandItem(global)->itemCommand(), globalCommand);
  // A bound item always gets this one action, which runs whatever command it holds, while the item
  // made for a selector keeps its own.
  EXPECT_EQ(bound->Action().Name(), "itemAction:");

  // An unknown class: no command, "NSNull" and disabled for good.
  auto unknown = creator.createMenuItemWith("SomeCaption", Atom("FixtureMenuNobody"));
  auto* u = AsCommandItem(unknown);
  EXPECT_EQ(u->itemCommand(), nullptr);
  EXPECT_EQ(u->commandClassName(), UI::NullCommandAtom());
  // The unknown name was replaced by the null atom at creation, so subscribing again, even with a
  // valid manager, has no name left to search for.
  u->subscribeWithCommandManager(window.manager);
  EXPECT_FALSE(u->isEnabled());
  EXPECT_FALSE(u->isSubscribed());

  // The command's state reaches the item; a modal window disables it.
  mbt::SetEnabled(windowCommand, true);
  auto* b = AsCommandItem(bound);
  EXPECT_TRUE(b->isEnabled());
  EXPECT_TRUE(bound->IsEnabled());
  // The command itself stays enabled here. The mode alone switches the item off, and going back to
  // 1 brings it back without enabling the command again.
  windowCommand->SetViewStateMode(2);
  EXPECT_FALSE(b->isEnabled()) << "only view-state mode 1 enables";
  windowCommand->SetViewStateMode(1);
  EXPECT_TRUE(b->isEnabled());
  auto modal = pk::Window::Create({{0, 0}, {100, 100}}, pk::kStandardWindowMask);
  // The session has to end before the window closes, and until it ends the item is disabled
  // although its command is enabled.
  auto* session = pk::Application::Shared()->BeginModalSessionForWindow(modal.get());
  EXPECT_FALSE(b->isEnabled()) << "a modal window disables every command item";
  EXPECT_FALSE(pk::ValidateMenuItemAction(bound.get()));
  pk::Application::Shared()->EndModalSession(session);
  EXPECT_TRUE(pk::ValidateMenuItemAction(bound.get()));
  modal->Close();
  mbt::SetEnabled(windowCommand, false);
  EXPECT_FALSE(b->isEnabled());
  EXPECT_FALSE(pk::ValidateMenuItemAction(bound.get())) << "autoenabling keeps the command's state";

  // Running goes through the command's own manager.
  mbt::SetEnabled(windowCommand, true);
  // The log is shared and may hold entries from earlier steps. Clearing it lets the next check
  // demand exactly one run and nothing else.
  cst::Log().clear();
  b->itemAction();
  EXPECT_EQ(cst::Log(), std::vector<std::string>{"FixtureMenuWindow:run"});

  // Unsubscribing unbinds window commands and keeps global ones.
  auto* g = AsCommandItem(global);
  // Both items get the same manager and the same calls, so the different outcome after
  // unsubscribing comes from the kind of their command alone.
  b->subscribeWithCommandManager(window.manager);
  g->subscribeWithCommandManager(window.manager);
  EXPECT_TRUE(b->isSubscribed());
  b->unsubscribe();
  g->unsubscribe();
  EXPECT_EQ(b->itemCommand(), nullptr);
  EXPECT_FALSE(b->isSubscribed());
  EXPECT_EQ(g->itemCommand(), globalCommand);
  // A global command does not depend on the window, so its item still counts as subscribed after
  // unsubscribe.
  EXPECT_TRUE(g->isSubscribed());
  // A notice of the old command no longer reaches the item.
  mbt::SetEnabled(windowCommand, true);
  // The notice just sent says "enabled", so an item that still listened would have been switched
  // on.
  EXPECT_FALSE(bound->IsEnabled());
  b->unsubscribe();
  EXPECT_FALSE(b->isSubscribed()) << "twice does nothing";
  b->subscribeWithCommandManager(nullptr);
  EXPECT_EQ(b->itemCommand(), nullptr) << "a null manager finds no window command";
}

TEST_F(MenuItems, AnItemThatGoesLeavesNoObserverBehind) {
  UI::CommandMac* windowCommand = window->CommandByClassName(Atom("FixtureMenuWindow"));
  creator.setClassMenuItem("MenuItemWithCommand");
  creator.setCommandManager(window.manager);
  // The count is taken relative to what is already there, so the test does not depend on who else
  // observes the command.
  const size_t before = windowCommand->GetNotificationCenter()->Observers()->Count();
  {
    // The inner scope holds the only reference to the item. Leaving it destroys the item, which
    // must take its observer with it.
    auto item = creator.createMenuItemWith("SomeCaption", Atom("FixtureMenuWindow"));
    EXPECT_EQ(windowCommand->GetNotificationCenter()->Observers()->Count(), before + 1);
  }
  EXPECT_EQ(windowCommand->GetNotificationCenter()->Observers()->Count(), before);
  mbt::SetEnabled(windowCommand, true);  // ASan: no notice to a freed item
}

TEST_F(MenuItems, ShowHideTitlesAndCheckMarks) {
  // The class is registered first and a new manager made afterwards, because the fixture's manager
  // was already initialised when this test began.
  Register("FixtureMenuOnOff", UI::kWindowCommandManager);
  Manager onOffWindow;
  creator.setCommandManager(onOffWindow.manager);

  // A command that answers neither state always shows the show key.
  creator.setClassMenuItem("MenuItemShowHideWithCommandOnOff");
  auto plain = creator.createMenuItemWith("ShowCaption", Atom("FixtureMenuOnOff"));
  // The cast is unchecked and relies on the class set on the creator just above. The two keys are
  // the titles for the off and the on state.
  static_cast<UI::MenuItemShowHideWithCommandOnOff*>(plain.get())->setShowlLocalizedKey("ShowCaption", "HideCaption");
  static_cast<UI::MenuItemWithLocalizedTitle*>(plain.get())->updateTitle();
  EXPECT_EQ(plain->Title(), mbt::Text("en", "ShowCaption"));

  // An on/off command: the built-in layout commands answer isOnState.
  creator.setClassMenuItem("MenuItemShowHideWithCommandOnOff");
  auto layout = creator.createMenuItemWith("ShowCaption", Atom("CommandSetSingleDocumentView"));
  auto* item = static_cast<UI::MenuItemShowHideWithCommandOnOff*>(layout.get());
  item->setShowlLocalizedKey("ShowCaption", "HideCaption");
  // A checked cast, unlike those around it: it proves that this built-in command really has an on
  // state to set, which the recording command used above does not.
  auto* onOff = dynamic_cast<UI::CommandOnOffMac*>(item->itemCommand());
  ASSERT_NE(onOff, nullptr);
  // The last row returns to off, so the title is shown to follow the state both ways and not just
  // to change once.
  const std::pair<bool, const char*> rows[] = {{false, "ShowCaption"}, {true, "HideCaption"}, {false, "ShowCaption"}};
  for (const auto& [on, key] : rows) {
    // No notice is sent, so the new title can come only from updateTitle reading the command's
    // state again.
    onOff->SetIsOnState(on);
    item->updateTitle();
    EXPECT_EQ(layout->Title(), mbt::Text("en", key)) << on;
  }

  // The check mark of an on/off item.
  creator.setClassMenuItem("MenuItemWithCommandOnOff");
  // Bound to the same command of the same manager as the item above, so onOff drives the check
  // mark of this one too.
  auto check = creator.createMenuItemWith("SingleCaption", Atom("CommandSetSingleDocumentView"));
  onOff->SetIsOnState(true);
  static_cast<UI::MenuItemWithLocalizedTitle*>(check.get())->updateTitle();
  EXPECT_EQ(check->State(), pk::kMenuItemStateOn);
  onOff->SetIsOnState(false);
  static_cast<UI::MenuItemWithLocalizedTitle*>(check.get())->updateTitle();
  EXPECT_EQ(check->State(), pk::kMenuItemStateOff);

  // Panels and annotations: commands that answer neither are off.
  for (const char* cls : {"MenuItemShowHidePanel", "MenuItemShowHideAnnotations"}) {
    creator.setClassMenuItem(cls);
    auto other = creator.createMenuItemWith("ShowCaption", Atom("FixtureMenuOnOff"));
    ASSERT_TRUE(other) << cls;
    // The keys are set through the base class that both kinds share, so one loop body serves both.
    static_cast<UI::MenuItemShowHideBase*>(other.get())->setKeys("ShowCaption", "HideCaption");
    static_cast<UI::MenuItemWithLocalizedTitle*>(other.get())->updateTitle();
    EXPECT_EQ(other->Title(), mbt::Text("en", "ShowCaption")) << cls;
  }
}

TEST_F(MenuItems, MenusByKindAndUpdatingItems) {
  UI::MenuCreator menus;
  auto localized = menus.createMenu(UI::MenuCreator::kLocalizedMenu, u"A");
  auto updating = menus.createMenu(UI::MenuCreator::kUpdatingMenu, u"B");
  EXPECT_NE(dynamic_cast<UI::MenuWithLocalizedTitle*>(localized.get()), nullptr);
  // Only one direction is excluded: a localized menu must not refresh its items on opening,
  // whereas an updating menu may well have a localized title.
  EXPECT_EQ(dynamic_cast<UI::MenuWithUpdatingItems*>(localized.get()), nullptr);
  EXPECT_NE(dynamic_cast<UI::MenuWithUpdatingItems*>(updating.get()), nullptr);
  EXPECT_EQ(updating->Title(), u"B");
  // A number that is no known kind gives null instead of a default menu, so a caller that passes
  // one has to check the result.
  EXPECT_FALSE(menus.createMenu(2, u"C"));
  EXPECT_TRUE(pk::ClassRegistry::Shared().Has("MenuWithUpdatingItems"));

  // Before it shows, an updating menu refreshes its items' titles.
  auto view = UI::MenuWithUpdatingItems::menuWithLocalizedTitleKey("ViewCaption");
  EXPECT_EQ(view->Title(), mbt::Text("en", "ViewCaption"));
  creator.setClassMenuItem("MenuItemWithLocalizedTitle");
  auto item = creator.createMenuItemWithLocalizedTitle("ItemCaption");
  view->AddItem(item.get());
  localizer.language = "de";
  // Called directly, as if the menu were about to show, so no window or event is needed.
  view->WillOpen();
  // Opening a menu refreshes only titles that depend on a state. A plain titled item keeps its
  // English text here until it is localized again.
  EXPECT_EQ(item->Title(), mbt::Text("en", "ItemCaption")) << "updateTitle of a plain titled item does nothing";
  creator.setClassMenuItem("MenuItemWithCommandOnOff");
  auto onOff = creator.createMenuItemWithLocalizedTitle("OnOffCaption");
  view->AddItem(onOff.get());
  view->WillOpen();
  EXPECT_EQ(onOff->Title(), mbt::Text("de", "OnOffCaption"));
}

TEST_F(MenuItems, TheListenerProxy) {
  // The factory returns an empty pointer, and then no proxy is made at all, so a proxy that exists
  // can be counted on to have a listener.
  EXPECT_EQ(UI::UiLocalizeListenerProxy::CreateWith([] { return SODetails::BasicServiceObjectPtr<UiLocalizeListener>(); }),
            nullptr)
      << "no listener object";
  auto proxy = UI::UiLocalizeListenerProxy::Create();
  ASSERT_NE(proxy, nullptr);
  EXPECT_NE(proxy->localizeListener(), nullptr);
}

// A side panel's items over a real window: the comments list command of
// the window's manager, its page and another on the window's left bar.
// The View menu refreshes its items as it opens, and each reads the
// panel's visibility from the command by selector.
TEST_F(MenuItems, PanelItemsReadTheHideTitleWhileTheirPanelShows) {
  constexpr const char* kCommand = "CommandShowHideCommentsListPanel";
  constexpr const char* kPage = "ButtonCommentsListCaption";
  constexpr const char* kOtherPage = "OtherPageCaption";
  auto controller = UI::MainWindowController::initWithProtocol(nullptr);
  // A real window is needed because the answer depends on its side bar: which page is selected and
  // whether the bar shows.
  controller->initialize();
  controller->getMainWindow()->MakeKeyAndOrderFront();
  pk::test::RunUntilIdle();
  // Takes the window down on each way out, also when an assertion returns early. It is declared
  // before the menu and the items, so those are destroyed first and let go of the manager's
  // commands while the window still exists.
  struct TakeDown {
    ui::Ref<UI::MainWindowController>& c;
    ~TakeDown() {
      c->deinitialize();
      pk::test::RunUntilIdle();
    }
  } takeDown{controller};
  UI::SideTabBar* left = controller->getLeftSideTabBar();
  UI::MainSplitView* split = controller->getMainSplitView();
  ASSERT_NE(left, nullptr);
  ASSERT_NE(split, nullptr);
  // Two pages are needed so that the bar can be visible while the command's own panel is not.
  for (const char* key : {kPage, kOtherPage})
    left->AddSideBar(ui::Ref<pk::View>::Adopt(new pk::View(pk::Rect{{0, 0}, {200, 300}})).get(), key);
  UI::CommandManagerMac* manager = controller->getCommandManager();
  ASSERT_NE(manager->CommandByClassName(Atom(kCommand)), nullptr);

  auto view = UI::MenuWithUpdatingItems::menuWithLocalizedTitleKey("ViewCaption");
  creator.setCommandManager(manager);
  creator.setClassMenuItem("MenuItemShowHideWithCommandOnOff");
  auto onOff = creator.createMenuItemWith("ShowCaption", Atom(kCommand));
  ASSERT_TRUE(onOff);
  static_cast<UI::MenuItemShowHideWithCommandOnOff*>(onOff.get())->setShowlLocalizedKey("ShowCaption", "HideCaption");
  creator.setClassMenuItem("MenuItemShowHidePanel");
  auto panel = creator.createMenuItemWith("ShowCaption", Atom(kCommand));
  ASSERT_TRUE(panel);
  static_cast<UI::MenuItemShowHidePanel*>(panel.get())->setShowPanelLocalizedKey("ShowCaption", "HideCaption");
  for (const auto& item : {onOff, panel}) {
    // Both items must hold the very same command, so that any difference in their titles would
    // come from the item classes.
    ASSERT_EQ(AsCommandItem(item)->itemCommand(), manager->CommandByClassName(Atom(kCommand)));
    view->AddItem(item.get());
  }

  struct Step {
    const char* what;
    std::function<void()> act;
    bool barVisible;
    const char* key;
  };
  // Runs the command through its manager and lets pending work finish, so the bar has settled
  // before it is looked at.
  const auto run = [&] {
    manager->ExecuteCommandByClassName(Atom(kCommand), nullptr);
    pk::test::RunUntilIdle();
  };
  // The steps build on each other and cannot be reordered. The third shows that a visible bar is
  // not enough for the hide title: its page must be the selected one. The fourth shows that
  // running the command from another page turns to the panel instead of hiding the bar, which
  // takes a further run.
  const Step steps[] = {
      {"hidden at first", [] {}, false, "ShowCaption"},
      {"run: the bar shows the panel", run, true, "HideCaption"},
      {"the bar turns to another page", [&] { left->SelectSideBar(kOtherPage); }, true, "ShowCaption"},
      {"run: back on its page", run, true, "HideCaption"},
      {"run: the bar hides", run, false, "ShowCaption"},
  };
  for (const Step& s : steps) {
    s.act();
    // Stops at the first wrong state, since each later step starts from the one before.
    ASSERT_EQ(split->isSideTabBarVisible(UI::MainSplitView::kLeft), s.barVisible) << s.what;
    // Titles are read again only when the menu opens, so this call has to come after the step and
    // before the comparison.
    view->WillOpen();
    for (const auto& item : {onOff, panel}) EXPECT_EQ(item->Title(), mbt::Text("en", s.key)) << s.what;
  }
}

}  // namespace
