// Menus, key equivalents and their routing, context menus, alerts, modal
// sessions and sheets on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pk/Alert.h"
#include "pk/Controls.h"
#include "pk/Foundation.h"
#include "pk/Menu.h"
#include "pk/RunLoop.h"
#include "pk/TestDriver.h"
#include "pk/TextEditing.h"
#include "pk/Toolbar.h"
#include "pk/Accessible.h"
#include "pk/Window.h"

// Qt's font database keeps fontconfig's patterns until the program ends.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

using namespace pk;

namespace {

// xkb keycodes (evdev + 8) of the keys the tests press.
constexpr uint32_t kXkbA = 38, kXkbS = 39, kXkbC = 54, kXkbZ = 52, kXkbW = 25, kXkbY = 29, kXkbReturn = 36,
                   kXkbEscape = 9;
constexpr ModifierFlags kCmd = kCommandKeyMask;

// A view that answers the actions it is given, records what it was sent
// (and by whom), and refuses validation for the actions listed.
class ActionView : public test::RecordingView {
 public:
  explicit ActionView(Rect frame, std::set<std::string> answers = {}) : RecordingView(frame), answers(std::move(answers)) {}
  std::set<std::string> answers;
  std::set<std::string> refused;
  std::vector<std::string> performed;
  std::vector<ui::Object*> senders;
  bool consumeCtrlA = false;
  std::vector<EventType> equivalents;
  bool RespondsToAction(const ui::Selector& a) const override { return answers.count(a.Name()) > 0; }
  bool TryToPerform(const ui::Selector& a, ui::Object* sender) override {
    if (!answers.count(a.Name())) return RecordingView::TryToPerform(a, sender);
    performed.push_back(a.Name());
    senders.push_back(sender);
    return true;
  }
  // Right clicks take the kit's way (a context menu), not the recording.
  void RightMouseDown(const Event& e) override { View::RightMouseDown(e); }
  bool ValidateMenuItem(MenuItem* item) override { return !refused.count(item->Action().Name()); }
  bool PerformKeyEquivalent(const Event& e) override {
    equivalents.push_back(e.type);
    return consumeCtrlA && e.keyCode == keys::kA && (e.modifierFlags & kCmd);
  }
};

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

template <class T, class... A>
ui::Ref<T> Make(A&&... a) {
  return ui::Ref<T>::Adopt(new T(std::forward<A>(a)...));
}

struct Row {
  std::u16string title;
  const char* action;
  std::u16string key;
  ModifierFlags mask;
};

// A File and an Edit menu from a table, as the application's menus are made.
ui::Ref<Menu> MainMenuFrom(const std::vector<std::pair<std::u16string, std::vector<Row>>>& table) {
  ui::Ref<Menu> main = Menu::Create(u"Main");
  for (const auto& [title, rows] : table) {
    ui::Ref<Menu> sub = Menu::Create(title);
    for (const Row& r : rows) {
      if (r.title.empty()) {
        sub->AddItem(MenuItem::SeparatorItem().get());
        continue;
      }
      ui::Ref<MenuItem> item = sub->AddItemWithTitle(r.title, ui::Selector(r.action), r.key);
      item->SetKeyEquivalentModifierMask(r.mask);
    }
    ui::Ref<MenuItem> top = main->AddItemWithTitle(title, {}, u"");
    EXPECT_TRUE(top->SetSubmenu(sub.get()));
  }
  return main;
}

std::vector<std::pair<std::u16string, std::vector<Row>>> FileAndEdit() {
  return {{u"File",
           {{u"Save", "save:", u"s", kCmd},
            {u"Save As…", "saveAs:", u"S", kCmd},
            {u"", "", u"", 0},
            {u"Close", "close:", u"w", kCmd},
            {u"Export", "export:", u"e", kCmd | kAlternateKeyMask}}},
          {u"Edit", {{u"Undo", "undo:", u"z", kCmd}, {u"Copy", "copy:", u"c", kCmd}, {u"Select All", "selectAll:", u"a", kCmd}}}};
}

class Menus : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UseOffscreenPlatform();
    window = Window::Create({{100, 100}, {300, 200}});
    window->SetTitle("Document");
    view = Make<ActionView>(Rect{{0, 0}, {300, 200}},
                            std::set<std::string>{"save:", "saveAs:", "undo:", "copy:", "selectAll:"});
    window->SetContentView(view.get());
    window->MakeKeyAndOrderFront();
    ASSERT_TRUE(window->MakeFirstResponder(view.get()));
    Application::Shared()->SetMainMenu(MainMenuFrom(FileAndEdit()).get());
    test::RunUntilIdle();
  }
  void TearDown() override {
    test::ClearModalAnswers();
    Application::Shared()->SetMainMenu(nullptr);
    Application::Shared()->SetWindowsMenu(nullptr);
    Alert::SetCancelButtonTitle(u"Cancel");
    for (const auto& w : std::vector<ui::Ref<Window>>(Application::Shared()->Windows())) w->Close();
    test::RunUntilIdle();
  }
  ui::Ref<Window> window;
  ui::Ref<ActionView> view;
};

std::string Dump(Menu* m, const std::string& path = "") {
  std::string out;
  for (const auto& item : m->Items()) {
    if (item->IsSeparatorItem()) {
      out += path + "---\n";
      continue;
    }
    const std::string title = path + UTF8(item->Title());
    if (item->Submenu()) {
      out += Dump(item->Submenu(), title + "/");
      continue;
    }
    char mask[16];
    std::snprintf(mask, sizeof mask, "%#llx", static_cast<unsigned long long>(item->EffectiveModifierMask()));
    out += title + " [" + item->KeyEquivalentLabel() + "] " + mask + "\n";
  }
  return out;
}

TEST_F(Menus, ATableMadeModelDumpsBackItsTitlesKeysAndMasks) {
  EXPECT_EQ(Dump(Application::Shared()->MainMenu()),
            "File/Save [Ctrl+S] 0x100000\n"
            "File/Save As… [Ctrl+Shift+S] 0x120000\n"
            "File/---\n"
            "File/Close [Ctrl+W] 0x100000\n"
            "File/Export [Ctrl+Alt+E] 0x180000\n"
            "Edit/Undo [Ctrl+Z] 0x100000\n"
            "Edit/Copy [Ctrl+C] 0x100000\n"
            "Edit/Select All [Ctrl+A] 0x100000\n");
  struct Label {
    std::u16string key;
    ModifierFlags mask;
    std::string label;
  };
  const Label labels[] = {
      {u"\r", 0, "Return"},
      {u"\x1b", 0, "Esc"},
      {std::u16string(1, char16_t(0xF704)), kCmd | kShiftKeyMask, "Ctrl+Shift+F1"},
      {std::u16string(1, char16_t(0xF702)), kControlKeyMask, "Super+Left"},
      {u"q", kCmd | (1ull << 30), "Ctrl+Q"},  // an unknown bit is ignored
      {u"", kCmd, ""},
      {u"ab", kCmd, ""},  // several characters are no key equivalent
  };
  for (const Label& l : labels) {
    ui::Ref<MenuItem> item = MenuItem::Create(u"x", ui::Selector("x:"), l.key);
    item->SetKeyEquivalentModifierMask(l.mask);
    EXPECT_EQ(item->KeyEquivalentLabel(), l.label) << l.label;
  }
}

TEST_F(Menus, SubmenusRefuseLoopsAndItemsMoveAsToldWithoutCrashingOnLargeMenus) {
  ui::Ref<Menu> a = Menu::Create(u"A");
  ui::Ref<Menu> b = Menu::Create(u"B");
  ui::Ref<MenuItem> toB = a->AddItemWithTitle(u"to B", {}, u"");
  ASSERT_TRUE(toB->SetSubmenu(b.get()));
  EXPECT_EQ(b->Supermenu(), a.get());
  ui::Ref<MenuItem> back = b->AddItemWithTitle(u"back to A", {}, u"");
  EXPECT_FALSE(back->SetSubmenu(a.get()));   // a loop through its supermenu
  ui::Ref<MenuItem> self = a->AddItemWithTitle(u"self", {}, u"");
  EXPECT_FALSE(self->SetSubmenu(a.get()));   // its own menu
  ui::Ref<MenuItem> again = a->AddItemWithTitle(u"again", {}, u"");
  EXPECT_FALSE(again->SetSubmenu(b.get()));  // already another item's submenu
  EXPECT_EQ(back->Submenu(), nullptr);

  ui::Ref<MenuItem> first = MenuItem::Create(u"first");
  a->InsertItem(first.get(), 0);
  b->InsertItem(first.get(), 99);  // moves, appended
  EXPECT_EQ(a->IndexOfItem(first.get()), -1);
  EXPECT_EQ(b->IndexOfItem(first.get()), 1);
  EXPECT_EQ(first->GetMenu(), b.get());
  b->RemoveItemAtIndex(7);  // out of range: nothing
  b->RemoveItem(first.get());
  EXPECT_EQ(b->NumberOfItems(), 1);

  constexpr int kMany = 10000;
  ui::Ref<Menu> big = Menu::Create(u"Big");
  for (int i = 0; i < kMany; ++i) big->AddItemWithTitle(u"item " + std::u16string(1, char16_t(u'a' + i % 26)), {}, u"");
  EXPECT_EQ(big->NumberOfItems(), kMany);
  const Size small = b->GetSize();
  EXPECT_GT(big->GetSize().height, small.height * 1000);
  big->Update();
  EXPECT_FALSE(big->ItemAtIndex(kMany - 1)->IsEnabled());  // no action, no submenu
}

// Which action a key pressed under a layout runs, through the window's
// desktop-side key handling.
TEST_F(Menus, KeysRunTheItemsBoundToThemUnderEveryLayout) {
  struct Case {
    const char* layout;
    uint32_t key;
    ModifierFlags flags;
    const char* action;
  };
  const Case cases[] = {
      {"us", kXkbS, kCmd, "save:"},
      {"us", kXkbS, kCmd | kShiftKeyMask, "saveAs:"},
      {"us", kXkbZ, kCmd, "undo:"},
      {"fr", kXkbW, kCmd, "undo:"},  // the key labelled Z on AZERTY (mac code 13)
      {"de", kXkbY, kCmd, "undo:"},  // the key labelled Z on QWERTZ
      {"ru", kXkbS, kCmd, "save:"},  // no Latin letter: the US key in its place
      {"ru", kXkbS, kCmd | kShiftKeyMask, "saveAs:"},
      {"us", kXkbS, 0, ""},               // no modifier: typing, not a key equivalent
      {"us", kXkbS, kCmd | kAlternateKeyMask, ""},  // an extra modifier
  };
  for (const Case& c : cases) {
    view->performed.clear();
    view->lines.clear();
    ASSERT_TRUE(test::PressKey(window.get(), c.layout, c.key, c.flags));
    test::RunUntilIdle();
    const std::vector<std::string> want = *c.action ? std::vector<std::string>{c.action} : std::vector<std::string>{};
    EXPECT_EQ(view->performed, want) << c.layout << " key " << c.key << " flags " << c.flags;
    // A key the menu took never reaches the first responder as typing.
    const bool typed = !view->lines.empty() && view->lines.front().rfind("keyDown", 0) == 0;
    EXPECT_EQ(typed, !*c.action) << c.layout << " key " << c.key;
  }
}

// An alternate key fires its item as the item's own key does, whatever the
// function-key bit the event carries, and the item's label keeps its own key.
TEST_F(Menus, AlternateKeysFireTheirItemAndLeaveItsLabel) {
  MenuItem* undo = Application::Shared()->MainMenu()->ItemWithTitle(u"Edit")->Submenu()->ItemWithTitle(u"Undo");
  ASSERT_NE(undo, nullptr);
  constexpr char16_t kF11FunctionKey = 0xF70E;
  undo->AddAlternateKeyEquivalent(u"y", kCmd);
  undo->AddAlternateKeyEquivalent(std::u16string(1, kF11FunctionKey), 0);
  undo->AddAlternateKeyEquivalent(u"", kCmd);  // no key: nothing added
  EXPECT_EQ(undo->AlternateKeyEquivalents().size(), 2u);
  EXPECT_EQ(undo->KeyEquivalentLabel(), "Ctrl+Z");
  EXPECT_EQ(undo->Copy()->AlternateKeyEquivalents().size(), 2u);
  struct Case {
    uint32_t key;
    ModifierFlags flags;
    bool fires;
  };
  constexpr uint32_t kXkbF11 = 95;
  const Case cases[] = {
      {kXkbY, kCmd, true}, {kXkbF11, 0, true}, {kXkbZ, kCmd, true},
      {kXkbY, 0, false},  // typing
      {kXkbY, kCmd | kShiftKeyMask, false}, {kXkbF11, kCmd, false},
  };
  for (const Case& c : cases) {
    view->performed.clear();
    ASSERT_TRUE(test::PressKey(window.get(), "us", c.key, c.flags));
    test::RunUntilIdle();
    EXPECT_EQ(view->performed == std::vector<std::string>{"undo:"}, c.fires) << "key " << c.key << " flags " << c.flags;
  }
}

TEST_F(Menus, ValidationFollowsTheChainAndADisabledItemsKeyDoesNothing) {
  ui::Ref<MenuItem> copy = Application::Shared()->MainMenu()->ItemAtIndex(1)->Submenu()->ItemWithTitle(u"Copy");
  Menu* edit = copy->GetMenu();
  // Nil-targeted: enabled only while a responder answers its action.
  auto plain = Make<ActionView>(Rect{{0, 0}, {10, 10}});
  view->AddSubview(plain.get());
  ASSERT_TRUE(window->MakeFirstResponder(plain.get()));
  plain->SetNextResponder(nullptr);  // a chain that does not reach the view
  edit->Update();
  EXPECT_FALSE(copy->IsEnabled());
  ASSERT_TRUE(test::PressKey(window.get(), "us", kXkbC, kCmd));
  test::RunUntilIdle();
  EXPECT_TRUE(view->performed.empty());
  ASSERT_FALSE(plain->lines.empty());
  EXPECT_EQ(plain->lines.front().rfind("keyDown", 0), 0u);  // the key went on to the first responder

  ASSERT_TRUE(window->MakeFirstResponder(view.get()));
  edit->Update();
  EXPECT_TRUE(copy->IsEnabled());
  // validateMenuItem says no: disabled, and its key does nothing.
  view->refused = {"copy:"};
  edit->Update();
  EXPECT_FALSE(copy->IsEnabled());
  ASSERT_TRUE(test::PressKey(window.get(), "us", kXkbC, kCmd));
  test::RunUntilIdle();
  EXPECT_TRUE(view->performed.empty());
  // Without autoenabling the item keeps the state it was given.
  edit->SetAutoenablesItems(false);
  copy->SetEnabled(true);
  edit->Update();
  EXPECT_TRUE(copy->IsEnabled());
  view->refused.clear();

  // An explicit target is held by its item: sending after the last other
  // reference went still reaches a live object.
  ui::Ref<MenuItem> item = MenuItem::Create(u"Undo", ui::Selector("undo:"));
  {
    auto target = Make<ActionView>(Rect{{0, 0}, {1, 1}}, std::set<std::string>{"undo:"});
    item->SetTarget(target.get());
  }
  ui::Ref<Menu> m = Menu::Create();
  m->AddItem(item.get());
  m->Update();
  EXPECT_TRUE(item->IsEnabled());
  EXPECT_TRUE(m->PerformActionForItemAtIndex(0));
  EXPECT_EQ(static_cast<ActionView*>(item->Target())->performed, std::vector<std::string>{"undo:"});
}

// The delegate's calls, in order, around a context menu shown at a view's
// point; the chosen item's action gets the item as its sender.
class RecordingDelegate : public MenuDelegate {
 public:
  std::vector<std::string> calls;
  void MenuWillOpen(Menu*) override { calls.push_back("willOpen"); }
  void MenuDidClose(Menu*) override { calls.push_back("didClose"); }
  int NumberOfItemsInMenu(Menu*) override {
    calls.push_back("numberOfItems");
    return 2;
  }
  bool MenuUpdateItem(Menu*, MenuItem* item, int index, bool) override {
    calls.push_back("update " + std::to_string(index));
    item->SetTitle(index == 0 ? u"Copy" : u"Paste");
    item->SetAction(ui::Selector(index == 0 ? "copy:" : "paste:"));
    return true;
  }
};

TEST_F(Menus, AContextMenuAsksItsDelegateFirstAndSendsTheChosenItem) {
  RecordingDelegate delegate;
  ui::Ref<Menu> menu = Menu::Create(u"Context");
  menu->AddItemWithTitle(u"stale", ui::Selector("stale:"), u"");
  menu->SetDelegate(&delegate);
  view->SetMenu(menu.get());
  test::Click(window.get(), {40, 50}, 1);  // a right click
  test::RunUntilIdle();
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"willOpen", "numberOfItems", "update 0", "update 1"}));
  // paste: has no responder: shown disabled.
  EXPECT_EQ(test::ShownMenuItems(), (std::vector<std::string>{"Copy", "[Paste]"}));
  ASSERT_TRUE(test::ChooseShownMenuItem("Copy"));
  test::RunUntilIdle();
  EXPECT_EQ(delegate.calls.back(), "didClose");
  ASSERT_EQ(view->performed, std::vector<std::string>{"copy:"});
  EXPECT_EQ(view->senders.front(), menu->ItemAtIndex(0));

  // The same menu from code at a point, with an event the caller made.
  view->performed.clear();
  const Event e = Event::MouseEvent(EventType::RightMouseDown, {20, 20}, 0, 0, window.get(), 1);
  ASSERT_TRUE(Menu::PopUpContextMenu(menu.get(), e, view.get()));
  EXPECT_EQ(test::ShownMenuItems().size(), 2u);
  ASSERT_TRUE(test::ChooseShownMenuItem("Copy"));
  test::RunUntilIdle();
  EXPECT_EQ(view->performed, std::vector<std::string>{"copy:"});
  // A pop-up at a point of the view, an item under the pointer.
  ASSERT_TRUE(menu->PopUpMenuPositioningItem(menu->ItemAtIndex(1), {5, 5}, view.get()));
  EXPECT_EQ(test::ShownMenuItems(), (std::vector<std::string>{"Copy", "[Paste]"}));
  EXPECT_FALSE(menu->PopUpMenuPositioningItem(nullptr, {5, 5}, nullptr));
  ASSERT_TRUE(test::ChooseShownMenuItem("Copy"));
  test::RunUntilIdle();
  EXPECT_EQ(view->performed.size(), 2u);
  EXPECT_EQ(delegate.calls.back(), "didClose");
  menu->SetDelegate(nullptr);
  view->SetMenu(nullptr);
}

// One labelled item, so that the toolbar takes room.
class OneItemToolbar : public ToolbarDelegate {
 public:
  std::vector<std::string> ToolbarAllowedItemIdentifiers(Toolbar*) override { return {"A"}; }
  std::vector<std::string> ToolbarDefaultItemIdentifiers(Toolbar*) override { return {"A"}; }
  ui::Ref<ToolbarItem> ToolbarItemForIdentifier(Toolbar*, const std::string& id, bool) override {
    auto item = ToolbarItem::Create(id);
    item->SetLabel(u"A");
    return item;
  }
};

std::vector<std::string> BarTitles(Window* w) {
  std::vector<std::string> out;
  if (auto* bar = dynamic_cast<AccessibleDrawing*>(w->MenuBar()))
    for (const auto& e : bar->AccessibilityElements()) out.push_back(e.role + ":" + UTF8(e.name));
  return out;
}

// The middle of a bar title, in window points.
Point BarTitlePoint(Window* w, size_t index) {
  auto* bar = dynamic_cast<AccessibleDrawing*>(w->MenuBar());
  if (!bar || index >= bar->AccessibilityElements().size()) return {-1, -1};
  const Rect r = bar->AccessibilityElements()[index].rect;
  return w->MenuBar()->ConvertPointToView({r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2}, nullptr);
}

TEST_F(Menus, MainWindowsShowTheMainMenuInABarAboveTheToolbarAndTheContentShrinks) {
  View* bar = window->MenuBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Frame(), (Rect{{0, 200 - kMenuBarHeight}, {300, kMenuBarHeight}}));
  EXPECT_EQ(view->Frame(), (Rect{{0, 0}, {300, 200 - kMenuBarHeight}}));
  EXPECT_EQ(dynamic_cast<AccessibleDrawing*>(bar)->AccessibilityRole(), "menu bar");
  EXPECT_EQ(BarTitles(window.get()), (std::vector<std::string>{"menu item:File", "menu item:Edit"}));
  // The bar is drawn in the window's top rows (right of the titles).
  int w = 0, h = 0;
  const auto px = window->GrabPixels(&w, &h);
  ASSERT_EQ(w, 300);
  EXPECT_EQ(px[size_t(4) * size_t(w) + 290], 0xFFEDEDEDu);
  EXPECT_EQ(px[size_t(100) * size_t(w) + 290], 0xFFFFFFFFu);

  // A toolbar goes below the bar; the content view takes what is left.
  OneItemToolbar delegate;
  ui::Ref<Toolbar> toolbar = Toolbar::Create("menu-bar-test");
  toolbar->SetDelegate(&delegate);
  window->SetToolbar(toolbar.get());
  const double tb = toolbar->ToolbarView()->Frame().size.height;
  ASSERT_GT(tb, 0);
  EXPECT_EQ(bar->Frame().origin.y, 200 - kMenuBarHeight);
  EXPECT_EQ(toolbar->ToolbarView()->Frame().origin.y, 200 - kMenuBarHeight - tb);
  EXPECT_EQ(view->Frame().size.height, 200 - kMenuBarHeight - tb);
  window->SetToolbar(nullptr);
  EXPECT_EQ(view->Frame().size.height, 200 - kMenuBarHeight);

  // Changes of the main menu show at once: a new title, a renamed and a
  // hidden one; the bar is drawn again.
  test::RunUntilIdle();
  window->DisplayIfNeeded();
  ASSERT_FALSE(bar->NeedsDisplay());
  Menu* main = Application::Shared()->MainMenu();
  main->AddItemWithTitle(u"View", {}, u"")->SetSubmenu(Menu::Create(u"View").get());
  EXPECT_TRUE(bar->NeedsDisplay());
  main->ItemAtIndex(0)->SetTitle(u"Fichier");
  main->ItemAtIndex(1)->SetHidden(true);
  EXPECT_EQ(BarTitles(window.get()), (std::vector<std::string>{"menu item:Fichier", "menu item:View"}));

  // Panels, sheets and borderless windows have no bar; the window opened
  // now has one.
  ui::Ref<Panel> panel = Panel::Create({{0, 0}, {100, 80}});
  EXPECT_EQ(panel->MenuBar(), nullptr);
  EXPECT_EQ(panel->ContentView()->Frame().size.height, 80);
  ui::Ref<Window> borderless = Window::Create({{0, 0}, {100, 80}}, kBorderlessWindowMask);
  EXPECT_EQ(borderless->MenuBar(), nullptr);
  ui::Ref<Window> sheet = Window::Create({{0, 0}, {100, 80}}, kTitledWindowMask);
  EXPECT_NE(sheet->MenuBar(), nullptr);
  int code = 0;
  window->BeginSheet(sheet.get(), [&](int c) { code = c; });
  EXPECT_EQ(sheet->MenuBar(), nullptr);
  EXPECT_EQ(sheet->ContentView()->Frame().size.height, 80);
  window->EndSheet(sheet.get(), kModalResponseStop);
  EXPECT_EQ(code, kModalResponseStop);

  // Full screen hides the bar (the presentation options auto-hide it);
  // leaving it shows the bar again.
  window->ToggleFullScreen();
  test::RunUntilIdle();
  EXPECT_EQ(window->MenuBar(), nullptr);
  EXPECT_EQ(window->RootView(), view.get());
  window->ToggleFullScreen();
  test::RunUntilIdle();
  ASSERT_NE(window->MenuBar(), nullptr);
  EXPECT_EQ(view->Frame().size.height, window->ContentRect().size.height - kMenuBarHeight);

  // Without a main menu the bar goes and the content view fills the window.
  Application::Shared()->SetMainMenu(nullptr);
  EXPECT_EQ(window->MenuBar(), nullptr);
  EXPECT_EQ(window->RootView(), view.get());
  EXPECT_EQ(view->Frame(), (Rect{{0, 0}, {300, 200}}));
  EXPECT_EQ(window->FirstResponder(), view.get());
}

TEST_F(Menus, AClickOnABarTitleOpensItsValidatedSubmenuWithItsKeysAndTheChoiceFires) {
  ASSERT_NE(window->MenuBar(), nullptr);
  test::Click(window.get(), BarTitlePoint(window.get(), 0));
  // close: and export: reach no responder: shown, disabled.
  EXPECT_EQ(test::ShownMenuItems(), (std::vector<std::string>{"Save", "Save As…", "[Close]", "[Export]"}));
  EXPECT_EQ(test::ShownMenuItemLabels(),
            (std::vector<std::string>{"Save\tCtrl+S", "Save As…\tCtrl+Shift+S", "Close\tCtrl+W", "Export\tCtrl+Alt+E"}));
  EXPECT_FALSE(test::ChooseShownMenuItem("Close"));
  ASSERT_TRUE(test::ChooseShownMenuItem("Save As…"));
  test::RunUntilIdle();
  EXPECT_EQ(view->performed, std::vector<std::string>{"saveAs:"});
  EXPECT_EQ(view->senders.front(), Application::Shared()->MainMenu()->ItemAtIndex(0)->Submenu()->ItemAtIndex(1));
  // The click went to the bar: the first responder stays.
  EXPECT_EQ(window->FirstResponder(), view.get());

  // A submenu inside a bar menu opens from it; a refused validation shows.
  view->refused.insert("undo:");
  Menu* edit = Application::Shared()->MainMenu()->ItemAtIndex(1)->Submenu();
  ui::Ref<Menu> more = Menu::Create(u"More");
  more->AddItemWithTitle(u"Select All Again", ui::Selector("selectAll:"), u"");
  edit->AddItemWithTitle(u"More", {}, u"")->SetSubmenu(more.get());
  test::Click(window.get(), BarTitlePoint(window.get(), 1));
  EXPECT_EQ(test::ShownMenuItems(), (std::vector<std::string>{"[Undo]", "Copy", "Select All", "More"}));
  ASSERT_TRUE(test::ChooseShownMenuItem("Copy"));
  test::RunUntilIdle();
  EXPECT_EQ(view->performed.back(), "copy:");

  // While the window runs modal its bar opens nothing.
  std::vector<std::string> shownWhileModal{"not asked"};
  test::AnswerModal("Document", [&](Window* w) {
    test::Click(w, BarTitlePoint(w, 0));
    shownWhileModal = test::ShownMenuItems();
    Application::Shared()->StopModalWithCode(kModalResponseStop);
  });
  EXPECT_EQ(Application::Shared()->RunModalForWindow(window.get()), kModalResponseStop);
  EXPECT_TRUE(shownWhileModal.empty());

  // A disabled title opens nothing.
  Menu* main = Application::Shared()->MainMenu();
  main->SetAutoenablesItems(false);
  main->ItemAtIndex(0)->SetEnabled(false);
  test::Click(window.get(), BarTitlePoint(window.get(), 0));
  EXPECT_TRUE(test::ShownMenuItems().empty());
  EXPECT_EQ(view->performed.size(), 2u);
}

TEST_F(Menus, KeysGoToTheViewTreeThenTheMainMenuThenTheFirstResponder) {
  view->consumeCtrlA = true;
  ASSERT_TRUE(test::PressKey(window.get(), "us", kXkbA, kCmd));
  test::RunUntilIdle();
  EXPECT_TRUE(view->performed.empty());  // the view took it before Select All
  // Downs and ups both pass through PerformKeyEquivalent.
  EXPECT_EQ(view->equivalents, (std::vector<EventType>{EventType::KeyDown, EventType::KeyUp}));
  view->consumeCtrlA = false;
  ASSERT_TRUE(test::PressKey(window.get(), "us", kXkbA, kCmd));
  test::RunUntilIdle();
  EXPECT_EQ(view->performed, std::vector<std::string>{"selectAll:"});
  // A key nobody takes reaches the first responder.
  view->lines.clear();
  ASSERT_TRUE(test::PressKey(window.get(), "us", kXkbC, kAlternateKeyMask));
  ASSERT_EQ(view->lines.size(), 2u);
  EXPECT_EQ(view->lines[0].rfind("keyDown", 0), 0u);
  EXPECT_EQ(view->lines[1].rfind("keyUp", 0), 0u);
}

TEST_F(Menus, TheWindowsMenuFollowsTheWindowsAndTheApplicationsItemsReachIt) {
  ui::Ref<Menu> windows = Menu::Create(u"Window");
  windows->AddItemWithTitle(u"Bring All to Front", ui::Selector("arrangeInFront:"), u"");
  Application::Shared()->SetWindowsMenu(windows.get());
  ui::Ref<Window> other = Window::Create({{450, 100}, {200, 100}});
  other->SetTitle("Other");
  other->MakeKeyAndOrderFront();
  auto listed = [&] {
    std::vector<std::string> out;
    for (const auto& item : windows->Items())
      if (!item->IsSeparatorItem()) out.push_back((item->State() == kMenuItemStateOn ? "* " : "  ") + UTF8(item->Title()));
    return out;
  };
  EXPECT_EQ(listed(), (std::vector<std::string>{"  Bring All to Front", "  Document", "* Other"}));
  window->MakeKeyAndOrderFront();
  EXPECT_EQ(listed(), (std::vector<std::string>{"  Bring All to Front", "* Document", "  Other"}));
  // Choosing a window's item makes it key.
  ASSERT_TRUE(windows->PerformActionForItemAtIndex(windows->IndexOfItemWithTitle(u"Other")));
  EXPECT_TRUE(other->IsKeyWindow());
  // A panel is listed only when asked, under the file's name.
  ui::Ref<Panel> panel = Panel::Create({{100, 400}, {100, 80}});
  panel->OrderFront();
  EXPECT_EQ(windows->IndexOfItemWithTitle(u"notes.pdf"), -1);
  Application::Shared()->AddWindowsItem(panel.get(), u"/tmp/notes.pdf", true);
  EXPECT_GE(windows->IndexOfItemWithTitle(u"notes.pdf"), 0);
  other->Close();
  EXPECT_EQ(windows->IndexOfItemWithTitle(u"Other"), -1);

  // The application's own actions: terminate: asks the delegate, the
  // others of another application have no responder.
  windows->Update();
  EXPECT_TRUE(windows->ItemAtIndex(0)->IsEnabled());
  ui::Ref<MenuItem> hideOthers = MenuItem::Create(u"Hide Others", ui::Selector("hideOtherApplications:"));
  ui::Ref<MenuItem> quit = MenuItem::Create(u"Quit", ui::Selector("terminate:"));
  ui::Ref<Menu> app = Menu::Create();
  app->AddItem(hideOthers.get());
  app->AddItem(quit.get());
  app->Update();
  EXPECT_FALSE(hideOthers->IsEnabled());
  EXPECT_TRUE(quit->IsEnabled());
  struct Refusing : Responder, ApplicationDelegate {
    int asked = 0;
    TerminateReply ApplicationShouldTerminate(Application*) override {
      ++asked;
      return TerminateReply::Cancel;
    }
  };
  auto delegate = ui::Ref<Refusing>::Adopt(new Refusing());
  Application::Shared()->SetDelegate(delegate.get());
  EXPECT_TRUE(app->PerformActionForItemAtIndex(1));
  Application::Shared()->SetDelegate(nullptr);
  EXPECT_EQ(delegate->asked, 1);
  EXPECT_FALSE(Application::Shared()->HasTerminated());
  // hide: miniaturises every window; the windows menu still lists them.
  EXPECT_TRUE(SendAction(ui::Selector("hide:"), nullptr, nullptr));
  test::RunUntilIdle();
  EXPECT_TRUE(window->IsMiniaturized());
  EXPECT_GE(windows->IndexOfItemWithTitle(u"Document"), 0);
}

// ---- Alerts ----

// Presses keys in the alert once it shows; the run answers the code.
int RunAlertPressing(Alert* alert, std::vector<uint32_t> keys) {
  test::AnswerModal("", [keys](Window* w) {
    for (uint32_t k : keys) test::PressKey(w, "us", k);
  });
  return alert->RunModal();
}

TEST_F(Menus, AlertsAnswerTheirButtonsCodesToReturnEscapeAndClicks) {
  struct Case {
    std::vector<std::u16string> buttons;
    std::u16string cancelWord;
    bool firstDisabled;
    std::vector<uint32_t> keys;
    int code;
  };
  const Case cases[] = {
      {{}, u"Cancel", false, {kXkbEscape, kXkbReturn}, kAlertFirstButtonReturn},  // one OK; no Cancel for Escape
      {{u"OK"}, u"Cancel", false, {kXkbReturn}, kAlertFirstButtonReturn},
      {{u"OK", u"Cancel"}, u"Cancel", false, {kXkbEscape}, kAlertSecondButtonReturn},
      {{u"Save", u"Cancel", u"Don't Save"}, u"Cancel", false, {kXkbEscape}, kAlertSecondButtonReturn},
      {{u"Save", u"Cancel", u"Don't Save"}, u"Cancel", false, {kXkbReturn}, kAlertFirstButtonReturn},
      {{u"OK", u"Abbrechen"}, u"Abbrechen", false, {kXkbEscape}, kAlertSecondButtonReturn},  // German interface
      {{u"OK", u"Cancel"}, u"Abbrechen", false, {kXkbEscape, kXkbReturn}, kAlertFirstButtonReturn},
      {{u"Delete", u"Cancel"}, u"Cancel", true, {kXkbReturn, kXkbEscape}, kAlertSecondButtonReturn},
  };
  for (const Case& c : cases) {
    Alert::SetCancelButtonTitle(c.cancelWord);
    ui::Ref<Alert> alert = Alert::Create();
    alert->SetMessageText(u"Do it?");
    alert->SetInformativeText(u"It cannot be undone.");
    alert->SetAlertStyle(AlertStyle::Critical);
    for (const auto& b : c.buttons) alert->AddButtonWithTitle(b);
    if (c.firstDisabled) alert->Buttons()[0]->SetEnabled(false);
    EXPECT_EQ(RunAlertPressing(alert.get(), c.keys), c.code) << c.buttons.size() << " buttons";
    EXPECT_EQ(Application::Shared()->ModalWindow(), nullptr);
  }
  // The third button by a click, and the last of fifty.
  ui::Ref<Alert> three = Alert::Create();
  three->SetMessageText(u"Save changes?");
  for (const char16_t* t : {u"Save", u"Cancel", u"Don't Save"}) three->AddButtonWithTitle(t);
  test::AnswerAlert("Save changes?", "Don't Save");
  EXPECT_EQ(three->RunModal(), kAlertThirdButtonReturn);
  constexpr int kManyButtons = 50;
  ui::Ref<Alert> many = Alert::Create();
  many->SetMessageText(u"Many");
  for (int i = 0; i < kManyButtons; ++i) many->AddButtonWithTitle(Ascii("B" + std::to_string(i)));
  test::AnswerAlert("Many", "B49");
  EXPECT_EQ(many->RunModal(), kAlertFirstButtonReturn + kManyButtons - 1);
}

TEST_F(Menus, UnderAModalAlertOnlyItemsActingInsideItFire) {
  ui::Ref<Alert> alert = Alert::Create();
  alert->SetMessageText(u"Password");
  auto inside = Make<ActionView>(Rect{{0, 0}, {200, 24}}, std::set<std::string>{"copy:"});
  alert->SetAccessoryView(inside.get());
  test::AnswerModal("Password", [&](Window* w) {
    EXPECT_EQ(w->FirstResponder(), inside.get());
    test::PressKey(w, "us", kXkbS, kCmd);  // Save acts on the document behind
    test::PressKey(w, "us", kXkbC, kCmd);  // Copy acts inside the alert
    test::PressKey(w, "us", kXkbReturn);
  });
  EXPECT_EQ(alert->RunModal(), kAlertFirstButtonReturn);
  EXPECT_TRUE(view->performed.empty());
  EXPECT_EQ(inside->performed, std::vector<std::string>{"copy:"});
  // With the alert gone, Save fires again.
  ASSERT_TRUE(test::PressKey(window.get(), "us", kXkbS, kCmd));
  test::RunUntilIdle();
  EXPECT_EQ(view->performed, std::vector<std::string>{"save:"});
}

TEST_F(Menus, ASecureAccessoryTakesTheTypingAndASheetCompletesOnceWithItsCode) {
  ui::Ref<Alert> alert = Alert::Create();
  alert->SetMessageText(u"Enter the password");
  auto secret = Make<SecureTextField>(Rect{{0, 0}, {200, 24}});
  alert->SetAccessoryView(secret.get());
  alert->AddButtonWithTitle(u"Open");
  alert->AddButtonWithTitle(u"Cancel");
  int calls = 0, code = 0;
  const unsigned beeps = Application::Shared()->BeepCount();
  alert->BeginSheetModalForWindow(window.get(), [&](int c) {
    ++calls;
    code = c;
    alert = nullptr;  // let go inside the sheet's own key handling
  });
  Window* sheet = window->AttachedSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->IsKeyWindow());
  test::RunUntilIdle();
  // The parent takes no input while the sheet is attached.
  view->lines.clear();
  test::Click(window.get(), {20, 20});
  EXPECT_TRUE(view->lines.empty());
  EXPECT_GT(Application::Shared()->BeepCount(), beeps);
  test::CommitText(sheet, u"s3cret");
  EXPECT_EQ(secret->StringValue(), u"s3cret");
  ASSERT_TRUE(test::PressKey(sheet, "us", kXkbReturn));
  ASSERT_TRUE(test::PressKey(sheet, "us", kXkbEscape));  // after the end: nothing
  test::RunUntilIdle();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(code, kAlertFirstButtonReturn);
  EXPECT_EQ(window->AttachedSheet(), nullptr);
  test::Click(window.get(), {20, 20});
  EXPECT_FALSE(view->lines.empty());
}

// An accessory of a label and a field: the field has the keyboard, and what
// is typed first lands in it.
TEST_F(Menus, TheFirstFieldInsideAnAlertsAccessoryTakesTheTyping) {
  ui::Ref<Alert> alert = Alert::Create();
  alert->SetMessageText(u"Labelled field");
  auto box = Make<View>(Rect{{0, 0}, {300, 24}});
  auto label = TextField::Label(u"Name:", {{0, 0}, {60, 24}});
  auto field = Make<TextField>(Rect{{65, 0}, {200, 24}});
  box->AddSubview(label.get());
  box->AddSubview(field.get());
  alert->SetAccessoryView(box.get());
  test::AnswerModal("Labelled field", [&](Window* w) {
    test::CommitText(w, u"typed");
    test::PressKey(w, "us", kXkbReturn);
  });
  EXPECT_EQ(alert->RunModal(), kAlertFirstButtonReturn);
  EXPECT_EQ(field->StringValue(), u"typed");
}

// A worker's waiting job that runs an alert gets the code the answer gave.
TEST_F(Menus, AnAlertRunForAWorkerThreadWaitingOnTheMainThreadGetsTheAnswersCode) {
  test::AnswerAlert("From a worker", "Replace");
  std::atomic<int> code{0};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    RunOnMainThread([&] {
      ui::Ref<Alert> alert = Alert::Create();
      alert->SetMessageText(u"From a worker");
      alert->AddButtonWithTitle(u"Keep");
      alert->AddButtonWithTitle(u"Replace");
      code = alert->RunModal();
    });
    done = true;
  });
  constexpr int kMaxPasses = 2000;
  for (int i = 0; i < kMaxPasses && !done; ++i) RunLoop::Main().RunMode(kDefaultMode, After(0.01));
  worker.join();
  EXPECT_EQ(code, kAlertSecondButtonReturn);
}

// ---- Modal sessions ----

TEST_F(Menus, AModalRunTakesJobsAndCommonTimersAndEndsByAStopPostedFromAWorkerThread) {
  Application* app = Application::Shared();
  ui::Ref<Window> panel = Window::Create({{400, 300}, {200, 100}});
  panel->SetTitle("Modal");
  std::atomic<int> defaultFired{0}, commonFired{0};
  std::atomic<bool> jobRan{false};
  std::thread worker;
  const unsigned beeps = app->BeepCount();
  std::mutex logMutex;
  std::vector<std::string> logged;
  SetLogSink([&](const std::string& line) {
    std::lock_guard lock(logMutex);
    logged.push_back(line);
  });
  ui::Ref<Timer> plain, common;
  test::AnswerModal("Modal", [&](Window*) {
    plain = Timer::Schedule(0.01, true, [&](Timer&) { ++defaultFired; });
    common = Timer::Schedule(0.01, true, [&](Timer&) { ++commonFired; }, kCommonModes);
    view->lines.clear();
    test::Click(window.get(), {10, 10});  // another window: dropped with a beep
    EXPECT_TRUE(view->lines.empty());
    EXPECT_EQ(app->BeepCount(), beeps + 1);
    worker = std::thread([&] {
      app->StopModalWithCode(99);  // off the main thread: refused, with a log line
      constexpr int kWaits = 500;
      for (int i = 0; i < kWaits && commonFired < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      PostToMainThread([&] { jobRan = true; });
      PostToMainThread([&] { app->StopModalWithCode(7); });
    });
  });
  EXPECT_EQ(app->RunModalForWindow(panel.get()), 7);
  worker.join();
  SetLogSink(nullptr);
  EXPECT_EQ(logged, std::vector<std::string>{"stopModal called off the main thread is refused"});
  EXPECT_TRUE(jobRan);
  EXPECT_GE(commonFired, 2);
  EXPECT_EQ(defaultFired, 0);  // default-mode timers wait for the modal run to end
  plain->Invalidate();
  common->Invalidate();
  EXPECT_EQ(app->ModalWindow(), nullptr);
  // A stop with no session does nothing.
  const int depth = RunLoop::Main().Depth();
  app->StopModal();
  app->AbortModal();
  EXPECT_EQ(RunLoop::Main().Depth(), depth);
  EXPECT_EQ(app->ModalWindow(), nullptr);
}

TEST_F(Menus, NestedSessionsAndAnAlertInAModalWindowUnwindInnermostFirst) {
  Application* app = Application::Shared();
  ui::Ref<Window> outer = Window::Create({{400, 300}, {200, 100}});
  outer->SetTitle("Outer");
  std::vector<std::string> order;
  test::AnswerModal("Outer", [&](Window*) {
    ui::Ref<Alert> alert = Alert::Create();
    alert->SetMessageText(u"Inner");
    test::AnswerModal("Inner", [&](Window* w) {
      EXPECT_EQ(app->ModalWindow(), w);
      order.push_back("answer");
      test::PressKey(w, "us", kXkbReturn);
    });
    order.push_back("alert " + std::to_string(alert->RunModal()));
    EXPECT_EQ(app->ModalWindow(), outer.get());
    app->StopModalWithCode(3);
  });
  order.push_back("outer " + std::to_string(app->RunModalForWindow(outer.get())));
  EXPECT_EQ(order, (std::vector<std::string>{"answer", "alert 1000", "outer 3"}));
  EXPECT_EQ(app->ModalWindow(), nullptr);
  // Closing a modal window aborts its session.
  test::AnswerModal("Outer", [&](Window* w) { w->Close(); });
  EXPECT_EQ(app->RunModalForWindow(outer.get()), kModalResponseAbort);

  // A session run step by step answers "continue" until it is stopped.
  ui::Ref<Window> stepped = Window::Create({{400, 300}, {200, 100}});
  Application::ModalSession* session = app->BeginModalSessionForWindow(stepped.get());
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(app->ModalWindow(), stepped.get());
  EXPECT_EQ(app->RunModalSession(session), kModalResponseContinue);
  PostToMainThread([&] { app->StopModalWithCode(5); });
  int code = kModalResponseContinue;
  constexpr int kSteps = 100;
  for (int i = 0; i < kSteps && code == kModalResponseContinue; ++i) code = app->RunModalSession(session);
  EXPECT_EQ(code, 5);
  app->EndModalSession(session);
  EXPECT_EQ(app->ModalWindow(), nullptr);
}

}  // namespace
