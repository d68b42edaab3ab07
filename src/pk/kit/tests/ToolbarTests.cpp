// Toolbars on Qt's offscreen platform: the delegate's items, the saved and
// shared arrangement, overflow, validation, the context menu, the
// customisation sheet, selection and sizes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pk/Controls.h"
#include "pk/Menu.h"
#include "pk/TestDriver.h"
#include "pk/Toolbar.h"
#include "pk/UserDefaults.h"
#include "pk/Window.h"

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

using namespace pk;
namespace fs = std::filesystem;

namespace {

template <class T, class... A>
ui::Ref<T> Make(A&&... a) {
  return ui::Ref<T>::Adopt(new T(std::forward<A>(a)...));
}

const char* kId = "TestToolbar";
const std::string kSpace = kToolbarSpaceItemIdentifier;
const std::string kFlex = kToolbarFlexibleSpaceItemIdentifier;
const std::string kSep = kToolbarSeparatorItemIdentifier;

// Counts its copies, as a menu form whose copy operation must run.
class CountingMenuItem : public MenuItem {
 public:
  static int copies;
  static ui::Ref<CountingMenuItem> Make(const std::u16string& title, const ui::Selector& action) {
    auto m = ui::Ref<CountingMenuItem>::Adopt(new CountingMenuItem());
    m->SetTitle(title);
    m->SetAction(action);
    return m;
  }
  ui::Ref<MenuItem> Copy() const override {
    ++copies;
    return MenuItem::Copy();
  }
};
int CountingMenuItem::copies = 0;

// A responder that takes "act:" and validates items by a set of refused tags.
class ActTarget : public View, public ToolbarItemValidation {
 public:
  ActTarget() : View(Rect{{0, 0}, {10, 10}}) {}
  bool acceptsFirst = true;
  std::set<int> refused;
  std::set<std::u16string> refusedMenus;
  bool ValidateMenuItem(MenuItem* item) override { return !refusedMenus.count(item->Title()); }
  std::vector<std::string> performed;
  std::vector<ui::Object*> senders;
  bool AcceptsFirstResponder() const override { return acceptsFirst; }
  bool RespondsToAction(const ui::Selector& a) const override { return a.Name() == "act:"; }
  bool TryToPerform(const ui::Selector& a, ui::Object* sender) override {
    if (a.Name() != "act:") return View::TryToPerform(a, sender);
    performed.push_back(a.Name());
    senders.push_back(sender);
    return true;
  }
  bool ValidateToolbarItem(ToolbarItem* item) override { return !refused.count(item->Tag()); }
};

class Delegate : public ToolbarDelegate {
 public:
  std::vector<std::string> allowed{"A", "B", "C", kSpace, kFlex, kSep};
  std::vector<std::string> defaults{"A", kFlex, "C"};
  std::optional<std::vector<std::string>> selectable;
  std::vector<std::pair<std::string, bool>> asked;
  std::vector<std::string> added, removed;
  ui::Object* target = nullptr;
  std::map<std::string, Size> viewSizes;  // items with a custom view
  std::set<std::string> none;             // identifiers that give no item
  ui::Ref<ToolbarItem> reused;            // given for "R" every time
  bool withForms = false;
  ui::Ref<Image> image;  // for every item when set
  std::vector<std::string> ToolbarAllowedItemIdentifiers(Toolbar*) override { return allowed; }
  std::vector<std::string> ToolbarDefaultItemIdentifiers(Toolbar*) override { return defaults; }
  std::optional<std::vector<std::string>> ToolbarSelectableItemIdentifiers(Toolbar*) override { return selectable; }
  ui::Ref<ToolbarItem> ToolbarItemForIdentifier(Toolbar*, const std::string& id, bool insert) override {
    asked.push_back({id, insert});
    if (none.count(id)) return {};
    if (id == "R") {
      if (!reused) reused = ToolbarItem::Create("R");
      return reused;
    }
    auto item = ToolbarItem::Create(id);
    item->SetLabel(std::u16string(id.begin(), id.end()));
    item->SetToolTip("tip " + id.substr(0, 8));
    item->SetAction(ui::Selector("act:"));
    item->SetTarget(target);
    item->SetTag(int(id[0]));
    if (auto it = viewSizes.find(id); it != viewSizes.end()) {
      auto v = Make<View>(Rect{{0, 0}, it->second});
      item->SetView(v.get());
      item->SetMinSize(it->second);
      item->SetMaxSize(it->second);
    }
    if (image) item->SetImage(image.get());
    if (withForms) item->SetMenuFormRepresentation(CountingMenuItem::Make(u"Menu " + item->Label(), ui::Selector("act:")).get());
    return item;
  }
  void ToolbarWillAddItem(Toolbar*, ToolbarItem* item) override { added.push_back(item->ItemIdentifier()); }
  void ToolbarDidRemoveItem(Toolbar*, ToolbarItem* item) override { removed.push_back(item->ItemIdentifier()); }
};

// Records the sheets it is asked to place, and prunes the customisation
// sheet as the application's toolbar does.
class SheetWatcher : public WindowDelegate {
 public:
  std::vector<std::string> classes;
  bool prune = false;
  bool sheetVisibleWhenAsked = true;
  Rect WindowWillPositionSheet(Window*, Window* sheet, Rect rect) override {
    classes.push_back(sheet->GetClass()->Name());
    sheetVisibleWhenAsked = sheet->IsVisible();
    if (!prune) return rect;
    Button* lastCheck = nullptr;
    for (const auto& sub : sheet->ContentView()->Subviews()) {
      const auto& kids = sub->Subviews();
      if (kids.size() == 2)
        if (auto* pop = dynamic_cast<PopUpButton*>(kids[1].get())) {
          const int at = pop->IndexOfItemWithTag(kToolbarLabelOnlyTag);
          if (at >= 0) pop->RemoveItemAtIndex(at);
        }
      if (auto* b = dynamic_cast<Button*>(sub.get()); b && b->Type() == ButtonType::Switch) lastCheck = b;
    }
    if (lastCheck) lastCheck->SetHidden(true);
    return rect;
  }
};

// A toolbar that prunes its context menu once its view exists.
class PruningToolbar : public Toolbar {
 public:
  explicit PruningToolbar(std::string id) : Toolbar(std::move(id)) {}
  int hookCalls = 0;

 protected:
  void ToolbarViewCreated(View* view) override {
    ++hookCalls;
    Menu* m = view->GetMenu();
    for (int i = 0; i < m->NumberOfItems(); ++i) {
      if (m->ItemAtIndex(i)->Action().Name() != kToggleSmallToolbarIconsAction) continue;
      m->RemoveItemAtIndex(i);
      if (i >= 3 && m->ItemAtIndex(i - 3)->Tag() == kToolbarLabelOnlyTag) m->RemoveItemAtIndex(i - 3);
      break;
    }
  }
};

std::vector<std::string> Ids(const std::vector<ToolbarItem*>& items) {
  std::vector<std::string> out;
  for (auto* i : items) out.push_back(i->ItemIdentifier());
  return out;
}

struct ToolbarTest : ::testing::Test {
  static constexpr Rect kContent{{100, 100}, {600, 300}};
  void SetUp() override {
    test::UseOffscreenPlatform();
    std::string pattern = (std::filesystem::temp_directory_path() / "pk-toolbar-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    defaults = std::make_unique<UserDefaults>(dir, "defaults.json");
    Toolbar::SetConfigurationDefaults(defaults.get());
    target = Make<ActTarget>();
    delegate.target = target.get();
  }
  void TearDown() override {
    for (auto& w : windows) w->Close();
    test::RunUntilIdle();
    windows.clear();
    Toolbar::SetConfigurationDefaults(nullptr);
    defaults.reset();
    fs::remove_all(dir);
  }
  ui::Ref<Window> NewWindow(Toolbar* toolbar, Rect r = kContent) {
    ui::Ref<Window> w = Window::Create(r);
    w->MakeKeyAndOrderFront();
    if (toolbar) w->SetToolbar(toolbar);
    test::RunUntilIdle();
    windows.push_back(w);
    return w;
  }
  ui::Ref<Toolbar> NewToolbar(bool autosave = true, const char* id = kId) {
    ui::Ref<Toolbar> t = Toolbar::Create(id);
    t->SetDelegate(&delegate);
    t->SetAllowsUserCustomization(true);
    t->SetAutosavesConfiguration(autosave);
    return t;
  }
  // The button of an item in the bar.
  static Button* ButtonOf(Toolbar* t, const std::string& id) {
    return dynamic_cast<Button*>(t->ToolbarView()->ViewWithIdentifier(id));
  }
  void Click(Window* w, View* v) {
    const Rect r = v->ConvertRectToView(v->Bounds(), nullptr);
    test::Click(w, {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
    test::RunUntilIdle();
  }
  std::string dir;
  std::unique_ptr<UserDefaults> defaults;
  Delegate delegate;
  ui::Ref<ActTarget> target;
  std::vector<ui::Ref<Window>> windows;
};

TEST_F(ToolbarTest, ShowsTheDefaultSetAskingForItemsToInsertAboveTheContent) {
  ui::Ref<Toolbar> t = NewToolbar(false);
  ui::Ref<Window> w = NewWindow(t.get());
  EXPECT_EQ(Ids(t->VisibleItems()), (std::vector<std::string>{"A", kFlex, "C"}));
  // The delegate builds A and C (the platform makes its spaces), for insertion.
  EXPECT_EQ(delegate.asked, (std::vector<std::pair<std::string, bool>>{{"A", true}, {"C", true}}));
  EXPECT_EQ(delegate.added, (std::vector<std::string>{"A", kFlex, "C"}));
  ASSERT_NE(t->ToolbarView(), nullptr);
  // The bar takes the top of the window, the content view the rest; the
  // flexible space pushes C to the right edge.
  const Rect bar = t->ToolbarView()->Frame();
  const Rect content = w->ContentView()->Frame();
  EXPECT_EQ(bar.origin.y, content.size.height);
  EXPECT_EQ(bar.size.height + content.size.height, kContent.size.height);
  EXPECT_GT(bar.size.height, kToolbarRegularIconSide);
  const Rect a = ButtonOf(t.get(), "A")->ConvertRectToView(ButtonOf(t.get(), "A")->Bounds(), nullptr);
  const Rect c = ButtonOf(t.get(), "C")->ConvertRectToView(ButtonOf(t.get(), "C")->Bounds(), nullptr);
  EXPECT_LT(a.origin.x, 20);
  EXPECT_GT(c.origin.x + c.size.width, kContent.size.width - 20);
  // A click on an item sends its action with the item as the sender.
  Click(w.get(), ButtonOf(t.get(), "C"));
  ASSERT_EQ(target->senders.size(), 1u);
  EXPECT_EQ(target->senders[0], t->Items()[2].get());
  // Each item is asked for afresh: a toolbar of another identifier gets new objects.
  ui::Ref<Toolbar> other = NewToolbar(false, "Other");
  ui::Ref<Window> w2 = NewWindow(other.get());
  EXPECT_NE(other->Items()[0].get(), t->Items()[0].get());
}

// An item's control without a title is read out by the item's label; one
// with a title keeps it.
TEST_F(ToolbarTest, AnImageOnlyControlIsNamedByItsItemsLabel) {
  ui::Ref<Toolbar> t = NewToolbar(false);
  ui::Ref<Window> w = NewWindow(t.get());
  auto bare = Make<Button>(Rect{{0, 0}, {24, 24}});
  auto titled = Make<Button>(Rect{{0, 0}, {24, 24}});
  titled->SetTitle(u"Own");
  t->Items()[0]->SetView(bare.get());
  t->Items()[2]->SetView(titled.get());
  test::RunUntilIdle();
  EXPECT_EQ(bare->AccessibilityName(), u"A");
  EXPECT_EQ(titled->AccessibilityName(), u"Own");
}

TEST_F(ToolbarTest, ArrangementIsSavedRestoredAndCleanedOnLoad) {
  {
    ui::Ref<Toolbar> t = NewToolbar();
    ui::Ref<Window> w = NewWindow(t.get());
    t->InsertItemWithItemIdentifier("B", 1);
    t->MoveItem(0, 3);
    t->SetDisplayMode(ToolbarDisplayMode::IconOnly);
    EXPECT_EQ(t->ItemIdentifiers(), (std::vector<std::string>{"B", kFlex, "C", "A"}));
    w->Close();
  }
  ASSERT_TRUE(defaults->Synchronize());
  // A restart: new defaults read from the same file, a new toolbar.
  defaults = std::make_unique<UserDefaults>(dir, "defaults.json");
  Toolbar::SetConfigurationDefaults(defaults.get());
  {
    ui::Ref<Toolbar> t = NewToolbar();
    ui::Ref<Window> w = NewWindow(t.get());
    EXPECT_EQ(t->ItemIdentifiers(), (std::vector<std::string>{"B", kFlex, "C", "A"}));
    EXPECT_EQ(t->DisplayMode(), ToolbarDisplayMode::IconOnly);
    w->Close();
  }
  // Identifiers no longer allowed, unknown ones and second copies are
  // dropped; spaces may repeat.
  defaults->SetStringArray(Toolbar::ItemsDefaultsKey(kId), {"C", "Gone", "C", kSpace, kSpace, std::string(10000, 'x'), "A"});
  delegate.allowed.push_back(std::string(10000, 'y'));
  {
    ui::Ref<Toolbar> t = NewToolbar();
    ui::Ref<Window> w = NewWindow(t.get());
    EXPECT_EQ(t->ItemIdentifiers(), (std::vector<std::string>{"C", kSpace, kSpace, "A"}));
    // An allowed identifier of 10,000 characters is an item like any other.
    t->InsertItemWithItemIdentifier(std::string(10000, 'y'), 0);
    EXPECT_EQ(t->Items().size(), 5u);
    w->Close();
  }
  // A saved value that is not a list: the default set.
  defaults->SetString(Toolbar::ItemsDefaultsKey(kId), "A,B");
  {
    ui::Ref<Toolbar> t = NewToolbar();
    ui::Ref<Window> w = NewWindow(t.get());
    EXPECT_EQ(t->ItemIdentifiers(), delegate.defaults);
    w->Close();
  }
}

TEST_F(ToolbarTest, ToolbarsOfOneIdentifierFollowEachOther) {
  ui::Ref<Toolbar> t1 = NewToolbar(false);
  ui::Ref<Toolbar> t2 = NewToolbar(false);
  ui::Ref<Window> w1 = NewWindow(t1.get());
  t1->InsertItemWithItemIdentifier("B", 0);
  // A second window's toolbar starts from the arrangement shown.
  ui::Ref<Window> w2 = NewWindow(t2.get());
  EXPECT_EQ(t2->ItemIdentifiers(), (std::vector<std::string>{"B", "A", kFlex, "C"}));
  t2->RemoveItemAtIndex(1);
  t2->MoveItem(0, 2);
  t2->SetSizeMode(ToolbarSizeMode::Small);
  EXPECT_EQ(t1->ItemIdentifiers(), (std::vector<std::string>{kFlex, "C", "B"}));
  EXPECT_EQ(t1->SizeMode(), ToolbarSizeMode::Small);
  // Each toolbar has its own item objects, and each delegate call names it.
  EXPECT_NE(t1->Items()[2].get(), t2->Items()[2].get());
  EXPECT_EQ(t1->Items()[2]->GetToolbar(), t1.get());
  // Shown or hidden stays per window.
  t1->SetVisible(false);
  EXPECT_TRUE(t2->IsVisible());
}

TEST_F(ToolbarTest, NarrowWindowMovesTrailingItemsToTheOverflowMenu) {
  delegate.withForms = true;
  delegate.image = Image::WithSize({kToolbarRegularIconSide, kToolbarRegularIconSide});
  delegate.defaults = {"A", "B", kSep, "C"};
  ui::Ref<Toolbar> t = NewToolbar(false);
  ui::Ref<Window> w = NewWindow(t.get());
  View* overflow = t->ToolbarView()->ViewWithIdentifier(kToolbarOverflowButtonIdentifier);
  ASSERT_NE(overflow, nullptr);
  EXPECT_TRUE(overflow->IsHidden());
  EXPECT_TRUE(t->OverflowItems().empty());
  w->SetContentSize({100, 300});
  test::RunUntilIdle();
  EXPECT_FALSE(overflow->IsHidden());
  EXPECT_EQ(Ids(t->VisibleItems()), (std::vector<std::string>{"A"}));
  EXPECT_EQ(Ids(t->OverflowItems()), (std::vector<std::string>{"B", kSep, "C"}));
  w->ContentView()->AddSubview(target.get());
  ASSERT_TRUE(w->MakeFirstResponder(target.get()));
  CountingMenuItem::copies = 0;
  ui::Ref<Menu> m = t->MakeOverflowMenu();
  // The separator has no entry; B's and C's menu forms are copied.
  ASSERT_EQ(m->NumberOfItems(), 2);
  EXPECT_EQ(CountingMenuItem::copies, 2);
  EXPECT_EQ(m->ItemAtIndex(0)->Title(), u"Menu B");
  EXPECT_EQ(m->ItemAtIndex(1)->Title(), u"Menu C");
  EXPECT_NE(m->ItemAtIndex(0), t->Items()[1]->MenuFormRepresentation());
  EXPECT_TRUE(m->PerformActionForItemAtIndex(1));
  EXPECT_EQ(target->performed.size(), 1u);
  // The » button shows that menu; a form its target refuses is disabled.
  target->refusedMenus = {u"Menu C"};
  Click(w.get(), overflow);
  EXPECT_EQ(test::ShownMenuItems(), (std::vector<std::string>{"Menu B", "[Menu C]"}));
  EXPECT_TRUE(test::ChooseShownMenuItem("Menu B"));
  test::RunUntilIdle();
  EXPECT_EQ(target->performed.size(), 2u);
  w->SetContentSize({600, 300});
  test::RunUntilIdle();
  EXPECT_TRUE(overflow->IsHidden());
  EXPECT_EQ(t->VisibleItems().size(), 4u);
}

// A group's menu form keeps its entries in the overflow menu, brought up to
// date as the group's own opening would, without taking them from the group.
TEST_F(ToolbarTest, AGroupInTheOverflowMenuKeepsItsEntries) {
  struct Refresh : MenuDelegate {
    int opened = 0;
    void MenuWillOpen(Menu* m) override {
      ++opened;
      m->ItemAtIndex(1)->SetState(kOnState);
    }
  } refresh;
  delegate.withForms = true;
  delegate.image = Image::WithSize({kToolbarRegularIconSide, kToolbarRegularIconSide});
  delegate.defaults = {"A", "B", "C"};
  ui::Ref<Toolbar> t = NewToolbar(false);
  ui::Ref<Window> w = NewWindow(t.get());
  ui::Ref<Menu> group = Menu::Create(u"Group");
  group->AddItemWithTitle(u"Single", ui::Selector("act:"), u"");
  group->AddItemWithTitle(u"Facing", ui::Selector("act:"), u"");
  ui::Ref<Menu> deeper = Menu::Create(u"Deeper");
  deeper->AddItemWithTitle(u"Inner", ui::Selector("act:"), u"");
  group->AddItemWithTitle(u"More", {}, u"")->SetSubmenu(deeper.get());
  group->SetDelegate(&refresh);
  MenuItem* form = t->Items()[1]->MenuFormRepresentation();
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(form->SetSubmenu(group.get()));
  w->SetContentSize({100, 300});
  test::RunUntilIdle();
  ASSERT_EQ(Ids(t->OverflowItems()), (std::vector<std::string>{"B", "C"}));
  ui::Ref<Menu> m = t->MakeOverflowMenu();
  ASSERT_EQ(m->NumberOfItems(), 2);
  Menu* copied = m->ItemAtIndex(0)->Submenu();
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, group.get());
  ASSERT_EQ(copied->NumberOfItems(), 3);
  EXPECT_EQ(copied->ItemAtIndex(0)->Title(), u"Single");
  EXPECT_EQ(copied->ItemAtIndex(1)->State(), kOnState);
  EXPECT_EQ(refresh.opened, 1);
  ASSERT_NE(copied->ItemAtIndex(2)->Submenu(), nullptr);
  EXPECT_NE(copied->ItemAtIndex(2)->Submenu(), deeper.get());
  EXPECT_EQ(copied->ItemAtIndex(2)->Submenu()->ItemAtIndex(0)->Title(), u"Inner");
  // The group keeps its own entries and its place.
  EXPECT_EQ(form->Submenu(), group.get());
  EXPECT_EQ(group->NumberOfItems(), 3);
  EXPECT_EQ(group->ItemAtIndex(2)->Submenu(), deeper.get());
  form->SetSubmenu(nullptr);
}

TEST_F(ToolbarTest, ItemsFollowTheirTargetsValidation) {
  delegate.defaults = {"A", "B"};
  ui::Ref<Toolbar> t = NewToolbar(false);
  ui::Ref<Window> w = NewWindow(t.get());
  target->refused = {int('B')};
  t->ValidateVisibleItems();
  EXPECT_TRUE(t->Items()[0]->IsEnabled());
  EXPECT_FALSE(t->Items()[1]->IsEnabled());
  EXPECT_FALSE(ButtonOf(t.get(), "B")->IsEnabled());
  // Without a target an item follows the chain from the first responder.
  delegate.target = nullptr;
  t->InsertItemWithItemIdentifier("C", 2);
  w->ContentView()->AddSubview(target.get());
  ui::Ref<ActTarget> plain = Make<ActTarget>();
  w->ContentView()->AddSubview(plain.get());
  ASSERT_TRUE(w->MakeFirstResponder(target.get()));
  EXPECT_TRUE(t->Items()[2]->IsEnabled());
  target->refused = {int('C')};
  ASSERT_TRUE(w->MakeFirstResponder(plain.get()));
  EXPECT_TRUE(t->Items()[2]->IsEnabled());
  ASSERT_TRUE(w->MakeFirstResponder(target.get()));
  EXPECT_FALSE(t->Items()[2]->IsEnabled());
  EXPECT_FALSE(ButtonOf(t.get(), "C")->IsEnabled());
  // A disabled item sends nothing when clicked.
  const size_t before = target->performed.size();
  Click(w.get(), ButtonOf(t.get(), "C"));
  EXPECT_EQ(target->performed.size(), before);
}

TEST_F(ToolbarTest, ContextMenuHoldsThePlatformEntriesInOrder) {
  ui::Ref<Toolbar> t = NewToolbar(false);
  ui::Ref<Window> w = NewWindow(t.get());
  Menu* m = t->ContextMenu();
  ASSERT_NE(m, nullptr);
  struct Row {
    std::u16string title;
    std::string action;
    int tag;
  };
  const std::vector<Row> want = {{u"Icon and Text", kChangeToolbarDisplayModeAction, 1},
                                 {u"Icon Only", kChangeToolbarDisplayModeAction, 2},
                                 {u"Text Only", kChangeToolbarDisplayModeAction, 3},
                                 {u"", "", 0},
                                 {u"Customize Toolbar\u2026", kRunToolbarCustomizationAction, 0},
                                 {u"Use Small Size", kToggleSmallToolbarIconsAction, 0},
                                 {u"", "", 0},
                                 {u"Hide Toolbar", kToggleToolbarShownAction, 0}};
  ASSERT_EQ(m->NumberOfItems(), int(want.size()));
  for (size_t i = 0; i < want.size(); ++i) {
    MenuItem* it = m->ItemAtIndex(int(i));
    EXPECT_EQ(it->IsSeparatorItem(), want[i].action.empty()) << i;
    if (want[i].action.empty()) continue;
    EXPECT_EQ(it->Title(), want[i].title) << i;
    EXPECT_EQ(it->Action().Name(), want[i].action) << i;
    EXPECT_EQ(it->Tag(), want[i].tag) << i;
  }
  // The entries act on the toolbar through the bar's chain.
  const auto choose = [&](const std::string& title) {
    const Rect r = t->ToolbarView()->Frame();
    test::Click(w.get(), {r.size.width / 2, r.origin.y + 2}, 1);
    test::RunUntilIdle();
    ASSERT_FALSE(test::ShownMenuItems().empty()) << title;
    ASSERT_TRUE(test::ChooseShownMenuItem(title)) << title;
    test::RunUntilIdle();
  };
  choose("Icon Only");
  EXPECT_EQ(t->DisplayMode(), ToolbarDisplayMode::IconOnly);
  choose("Use Small Size");
  EXPECT_EQ(t->SizeMode(), ToolbarSizeMode::Small);
  choose("Hide Toolbar");
  EXPECT_FALSE(t->IsVisible());
  EXPECT_TRUE(t->ToolbarView()->IsHidden());
  EXPECT_EQ(w->ContentView()->Frame().size.height, kContent.size.height);
  // The window's own action brings it back.
  EXPECT_TRUE(SendAction(ui::Selector(kToggleToolbarShownAction), w.get(), nullptr));
  EXPECT_TRUE(t->IsVisible());
}

TEST_F(ToolbarTest, WindowKeepsItsFirstResponderAndShownStateAcrossToolbarChanges) {
  ui::Ref<Window> w = NewWindow(nullptr);
  w->ContentView()->AddSubview(target.get());
  ASSERT_TRUE(w->MakeFirstResponder(target.get()));
  ui::Ref<Toolbar> t = NewToolbar(false);
  w->SetToolbar(t.get());
  EXPECT_EQ(w->FirstResponder(), target.get());
  EXPECT_EQ(target->GetWindow(), w.get());
  // Full screen and back keep the toolbar hidden (or shown) as it was.
  t->SetVisible(false);
  w->ToggleFullScreen();
  test::RunUntilIdle();
  EXPECT_FALSE(t->IsVisible());
  w->ToggleFullScreen();
  test::RunUntilIdle();
  EXPECT_FALSE(t->IsVisible());
  t->SetVisible(true);
  w->SetToolbar(nullptr);
  EXPECT_EQ(w->FirstResponder(), target.get());
  EXPECT_EQ(w->RootView(), w->ContentView());
  EXPECT_EQ(w->ContentView()->Frame().size.height, kContent.size.height);
  EXPECT_EQ(t->GetWindow(), nullptr);
  EXPECT_EQ(t->ToolbarView(), nullptr);
}

TEST_F(ToolbarTest, PrunedContextMenuAndViewMadeOnFirstShow) {
  auto t = ui::Ref<PruningToolbar>::Adopt(new PruningToolbar(kId));
  t->SetDelegate(&delegate);
  t->SetVisible(false);
  ui::Ref<Window> w = NewWindow(t.get());
  EXPECT_EQ(t->ToolbarView(), nullptr);
  EXPECT_EQ(t->hookCalls, 0);
  // Made visible and hidden again: the view exists and the hook ran once.
  t->SetVisible(true);
  t->SetVisible(false);
  ASSERT_NE(t->ToolbarView(), nullptr);
  EXPECT_EQ(t->hookCalls, 1);
  t->SetVisible(true);
  EXPECT_EQ(t->hookCalls, 1);
  Menu* m = t->ContextMenu();
  std::vector<std::u16string> titles;
  for (const auto& it : m->Items()) titles.push_back(it->Title());
  EXPECT_EQ(titles, (std::vector<std::u16string>{u"Icon and Text", u"Icon Only", u"", u"Customize Toolbar\u2026", u"",
                                                 u"Hide Toolbar"}));
  // A display-mode change shows or hides the labels.
  Button* a = ButtonOf(t.get(), "A");
  EXPECT_EQ(a->Title(), u"A");
  const double tall = t->BarHeight();
  t->SetDisplayMode(ToolbarDisplayMode::IconOnly);
  // Without an image the label stays the only thing an item can show.
  EXPECT_EQ(a->Title(), u"A");
  auto img = Image::WithSize({16, 16});
  t->Items()[0]->SetImage(img.get());
  EXPECT_EQ(ButtonOf(t.get(), "A")->Title(), u"");
  EXPECT_EQ(ButtonOf(t.get(), "A")->GetImagePosition(), ImagePosition::ImageOnly);
  t->SetDisplayMode(ToolbarDisplayMode::IconAndLabel);
  EXPECT_EQ(ButtonOf(t.get(), "A")->Title(), u"A");
  EXPECT_EQ(ButtonOf(t.get(), "A")->GetImagePosition(), ImagePosition::ImageAbove);
  EXPECT_GE(t->BarHeight(), tall);
}

TEST_F(ToolbarTest, CustomizationSheetIsPositionedAndEditsTheArrangement) {
  delegate.viewSizes = {{"B", {28, 24}}};
  ui::Ref<Toolbar> t = NewToolbar();
  SheetWatcher watcher;
  watcher.prune = true;
  ui::Ref<Window> w = NewWindow(t.get());
  w->SetDelegate(&watcher);
  delegate.asked.clear();
  EXPECT_TRUE(SendAction(ui::Selector(kRunToolbarCustomizationAction), w.get(), nullptr));
  test::RunUntilIdle();
  Window* sheet = t->CustomizationSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(w->AttachedSheet(), sheet);
  EXPECT_EQ(watcher.classes, (std::vector<std::string>{kToolbarConfigPanelClassName}));
  EXPECT_FALSE(watcher.sheetVisibleWhenAsked);
  // The palette's items were built for the palette, not for insertion.
  std::vector<std::pair<std::string, bool>> palette = {{"A", false}, {"B", false}, {"C", false}};
  EXPECT_EQ(delegate.asked, palette);
  // The pruning left the pop-up without its text-only entry and hid the
  // small-size check box.
  auto* pop = dynamic_cast<PopUpButton*>(test::Find(sheet, "displayMode"));
  ASSERT_NE(pop, nullptr);
  EXPECT_EQ(pop->IndexOfItemWithTag(kToolbarLabelOnlyTag), -1);
  EXPECT_EQ(pop->NumberOfItems(), 2);
  View* check = test::Find(sheet, "useSmallSize");
  ASSERT_NE(check, nullptr);
  EXPECT_TRUE(check->IsHiddenOrHasHiddenAncestor());
  const auto press = [&](const std::string& id) {
    auto* b = dynamic_cast<Button*>(test::Find(sheet, id));
    ASSERT_NE(b, nullptr) << id;
    ui::Ref<Button> hold(b);
    b->PerformClick();
    test::RunUntilIdle();
  };
  // Add after the selected entry, remove, reorder, and back to the default set.
  press("arranged:A");
  press("palette:B");
  EXPECT_EQ(t->ItemIdentifiers(), (std::vector<std::string>{"A", "B", kFlex, "C"}));
  press("moveLeft");
  EXPECT_EQ(t->ItemIdentifiers(), (std::vector<std::string>{"B", "A", kFlex, "C"}));
  press("arranged:" + kFlex);
  press("removeItem");
  EXPECT_EQ(t->ItemIdentifiers(), (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_EQ(*defaults->StringArray(Toolbar::ItemsDefaultsKey(kId)), (std::vector<std::string>{"B", "A", "C"}));
  press("moveRight");  // the selection went to C, the last; nothing moves
  EXPECT_EQ(t->ItemIdentifiers(), (std::vector<std::string>{"B", "A", "C"}));
  press("useDefaultSet");
  EXPECT_EQ(t->ItemIdentifiers(), delegate.defaults);
  EXPECT_EQ(*defaults->StringArray(Toolbar::ItemsDefaultsKey(kId)), delegate.defaults);
  // Dragging: an arranged entry onto another place, a palette entry into
  // the arrangement.
  const auto drag = [&](const std::string& from, const std::string& onto) {
    View* a = test::Find(sheet, from);
    View* b = test::Find(sheet, onto);
    ASSERT_TRUE(a && b) << from << " " << onto;
    const Rect ra = a->ConvertRectToView(a->Bounds(), nullptr);
    const Rect rb = b->ConvertRectToView(b->Bounds(), nullptr);
    const Point p0{ra.origin.x + ra.size.width / 2, ra.origin.y + ra.size.height / 2};
    const Point p1{rb.origin.x + rb.size.width / 2, rb.origin.y + rb.size.height / 2};
    test::MouseDown(sheet, p0);
    test::MouseMove(sheet, {(p0.x + p1.x) / 2, (p0.y + p1.y) / 2}, 0);
    test::MouseMove(sheet, p1, 0);
    test::MouseUp(sheet, p1);
    test::RunUntilIdle();
  };
  drag("arranged:C", "arranged:A");
  EXPECT_EQ(t->ItemIdentifiers(), (std::vector<std::string>{"C", "A", kFlex}));
  drag("palette:B", "arranged:" + kFlex);
  EXPECT_EQ(t->ItemIdentifiers(), (std::vector<std::string>{"C", "A", "B", kFlex}));
  press("useDefaultSet");
  // The display mode pop-up changes the toolbar.
  ASSERT_TRUE(pop->ChooseItemAtIndex(pop->IndexOfItemWithTag(kToolbarIconOnlyTag)));
  EXPECT_EQ(t->DisplayMode(), ToolbarDisplayMode::IconOnly);
  press("done");
  EXPECT_EQ(w->AttachedSheet(), nullptr);
  EXPECT_FALSE(t->CustomizationPaletteIsRunning());
  w->SetDelegate(nullptr);
}

// With more items than two palette rows and one arrangement row hold,
// every entry still lies inside its own area of the sheet and no two
// controls cover each other.
TEST_F(ToolbarTest, CustomizationSheetShowsEveryPaletteItemAndArrangedEntry) {
  for (char c = 'D'; c <= 'W'; ++c) delegate.allowed.push_back(std::string(1, c));
  delegate.defaults.clear();
  for (char c = 'A'; c <= 'P'; ++c) delegate.defaults.push_back(std::string(1, c));
  ui::Ref<Toolbar> t = NewToolbar(false);
  ui::Ref<Window> w = NewWindow(t.get(), {{0, 0}, {900, 900}});
  ASSERT_TRUE(SendAction(ui::Selector(kRunToolbarCustomizationAction), w.get(), nullptr));
  test::RunUntilIdle();
  Window* sheet = t->CustomizationSheet();
  ASSERT_NE(sheet, nullptr);
  const auto inWindow = [](View* v) { return v->ConvertRectToView(v->Bounds(), nullptr); };
  const auto inside = [](Rect inner, Rect outer) {
    return inner.origin.x >= outer.origin.x && inner.origin.y >= outer.origin.y &&
           inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width &&
           inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height;
  };
  const auto overlap = [](Rect a, Rect b) {
    return a.origin.x < b.origin.x + b.size.width && b.origin.x < a.origin.x + a.size.width &&
           a.origin.y < b.origin.y + b.size.height && b.origin.y < a.origin.y + a.size.height;
  };
  const Rect content = inWindow(sheet->ContentView());
  View* palette = test::Find(sheet, "NSToolbarPalette");
  View* arrangement = test::Find(sheet, "NSToolbarArrangement");
  ASSERT_TRUE(palette && arrangement);
  EXPECT_TRUE(inside(inWindow(palette), content));
  EXPECT_TRUE(inside(inWindow(arrangement), content));
  for (const std::string& id : delegate.allowed) {
    View* entry = test::Find(sheet, "palette:" + id);
    ASSERT_NE(entry, nullptr) << id;
    EXPECT_TRUE(inside(inWindow(entry), inWindow(palette))) << id;
  }
  for (const std::string& id : delegate.defaults) {
    View* entry = test::Find(sheet, "arranged:" + id);
    ASSERT_NE(entry, nullptr) << id;
    EXPECT_TRUE(inside(inWindow(entry), inWindow(arrangement))) << id;
  }
  // The controls of the sheet itself stand clear of both areas and of each other.
  std::vector<std::pair<std::string, Rect>> controls;
  for (const char* id : {"useDefaultSet", "removeItem", "moveLeft", "moveRight", "displayModeGroup", "done"}) {
    View* v = test::Find(sheet, id);
    ASSERT_NE(v, nullptr) << id;
    controls.push_back({id, inWindow(v)});
    EXPECT_TRUE(inside(controls.back().second, content)) << id;
    EXPECT_FALSE(overlap(controls.back().second, inWindow(palette))) << id;
    EXPECT_FALSE(overlap(controls.back().second, inWindow(arrangement))) << id;
  }
  for (size_t i = 0; i < controls.size(); ++i)
    for (size_t j = i + 1; j < controls.size(); ++j)
      EXPECT_FALSE(overlap(controls[i].second, controls[j].second)) << controls[i].first << " " << controls[j].first;
  // An entry dropped onto the last row lands after the entries before it.
  const Rect last = inWindow(test::Find(sheet, "arranged:P"));
  const auto* add = dynamic_cast<Button*>(test::Find(sheet, "palette:W"));
  ASSERT_NE(add, nullptr);
  const Rect from = inWindow(const_cast<Button*>(add));
  const Point p0{from.origin.x + from.size.width / 2, from.origin.y + from.size.height / 2};
  const Point p1{last.origin.x + last.size.width / 2, last.origin.y + last.size.height / 2};
  test::MouseDown(sheet, p0);
  test::MouseMove(sheet, {(p0.x + p1.x) / 2, (p0.y + p1.y) / 2}, 0);
  test::MouseMove(sheet, p1, 0);
  test::MouseUp(sheet, p1);
  test::RunUntilIdle();
  const std::vector<std::string> ids = t->ItemIdentifiers();
  ASSERT_EQ(ids.size(), delegate.defaults.size() + 1);
  EXPECT_EQ(ids[ids.size() - 2], "W");
  EXPECT_EQ(ids.back(), "P");
  sheet->SheetParent()->EndSheet(sheet);
  test::RunUntilIdle();
}

TEST_F(ToolbarTest, SelectableItemsSelectOneAtATime) {
  delegate.selectable = std::vector<std::string>{"A", "B"};
  delegate.defaults = {"A", "B", "C"};
  ui::Ref<Toolbar> t = NewToolbar(false);
  ui::Ref<Window> w = NewWindow(t.get());
  EXPECT_EQ(t->SelectedItemIdentifier(), "");
  Click(w.get(), ButtonOf(t.get(), "A"));
  EXPECT_EQ(t->SelectedItemIdentifier(), "A");
  Click(w.get(), ButtonOf(t.get(), "B"));
  EXPECT_EQ(t->SelectedItemIdentifier(), "B");
  // An item that is not selectable leaves the selection.
  Click(w.get(), ButtonOf(t.get(), "C"));
  EXPECT_EQ(t->SelectedItemIdentifier(), "B");
  EXPECT_EQ(target->performed.size(), 3u);
}

TEST_F(ToolbarTest, SmallSizeKeepsFixedViewsAndShrinksImageItems) {
  delegate.viewSizes = {{"B", {28, 24}}, {"C", {0, 0}}};
  delegate.defaults = {"A", "B", "C"};
  ui::Ref<Toolbar> t = NewToolbar(false);
  ui::Ref<Window> w = NewWindow(t.get());
  auto img = Image::WithSize({32, 32});
  t->Items()[0]->SetImage(img.get());
  t->SetDisplayMode(ToolbarDisplayMode::IconOnly);
  const double regular = t->BarHeight();
  t->SetSizeMode(ToolbarSizeMode::Small);
  EXPECT_LT(t->BarHeight(), regular);
  View* view = t->Items()[1]->GetView();
  EXPECT_EQ(view->Frame().size.width, 28);
  EXPECT_EQ(view->Frame().size.height, 24);
  const Rect a = ButtonOf(t.get(), "A")->Frame();
  EXPECT_LE(a.size.height, kToolbarSmallIconSide + 1);
  // A zero-size view takes no room and breaks nothing.
  EXPECT_EQ(t->Items()[2]->GetView()->Frame().size.width, 0);
  int width = 0, height = 0;
  EXPECT_FALSE(w->GrabPixels(&width, &height).empty());
}

TEST_F(ToolbarTest, BadDelegatesShowWhatTheyCan) {
  delegate.none = {"B"};
  delegate.defaults = {"A", "B", "R", "R", "C", "Unknown"};
  delegate.allowed.push_back("R");
  ui::Ref<Toolbar> t = NewToolbar(false);
  ui::Ref<Window> w = NewWindow(t.get());
  // B gives no item, R's second answer is the same object, "Unknown" builds
  // an item the delegate chose to give (the default set is its word).
  EXPECT_EQ(t->ItemIdentifiers(), (std::vector<std::string>{"A", "R", "C", "Unknown"}));
  t->InsertItemWithItemIdentifier("R", 0);
  t->InsertItemWithItemIdentifier("B", 0);
  EXPECT_EQ(t->Items().size(), 4u);
  // An item without an image or label still has a button.
  EXPECT_NE(ButtonOf(t.get(), "R"), nullptr);
  // The palette gets the same object again: its view stays in the bar.
  auto rView = Make<View>(Rect{{0, 0}, {20, 20}});
  delegate.reused->SetView(rView.get());
  View* bar = t->ToolbarView();
  EXPECT_TRUE(rView->IsDescendantOf(bar));
  t->RunCustomizationPalette(nullptr);
  ASSERT_NE(t->CustomizationSheet(), nullptr);
  EXPECT_TRUE(rView->IsDescendantOf(bar));
  ASSERT_TRUE(test::PressButtonTitled(t->CustomizationSheet(), "Done"));
  test::RunUntilIdle();
  EXPECT_TRUE(rView->IsDescendantOf(bar));
  int width = 0, height = 0;
  EXPECT_FALSE(w->GrabPixels(&width, &height).empty());
}

}  // namespace
