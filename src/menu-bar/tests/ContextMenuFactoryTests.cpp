// The window kit's context-menu factories over the main menu's creators,
// reached through a bridge record, and real window managers with recording
// commands: the document view's two factories, their structure, the menus
// they build and how those follow the language.
#include <gtest/gtest.h>

#include <optional>

#include "FakeUiBridge.h"
#include "MenuBarTestSupport.h"
#include "menu-bar/MenuItems.h"
#include "pk/Responder.h"
#include "pk/View.h"
#include "pk/Window.h"
#include "service-common/ServiceProviderClient.h"
#include "ui/ContextMenus.h"
#include "ui/UiBridgeClient.h"

namespace {

using cst::Atom;
using mbt::Manager;
using mbt::Register;

template <class T>
using Ptr = SODetails::BasicServiceObjectPtr<T>;


// A main window's controller as the commands find it.
class WindowOwner : public pk::Responder, public UI::MainWindowControllerProtocol {
 public:
  // The manager is borrowed from the fixture's window, which therefore has to outlive this
  // controller's use.
  explicit WindowOwner(UI::CommandManagerMac* manager) : manager_(manager) {}
  UI::CommandManagerMac* getCommandManager() const override { return manager_; }

 private:
  UI::CommandManagerMac* manager_;
};

// Fills in the command and title key and leaves the other fields at their defaults; NestedFactory
// sets kind, image and children on the result.
UI::ContextMenuStructureItem CommandItem(const char* command, const char* key) {
  UI::ContextMenuStructureItem item;
  item.commandAtom = Atom(command);
  item.titleKey = key;
  return item;
}

// Two items of the tests' recording commands.
class RunFactory : public UI::CtxMenuFactoryImplBase<RunFactory> {
 public:
  static void _Ctor(UI::_ContextMenuStructure& structure) {
    // The order matters: the tests choose these items by index, 0 for the first command and 1 for
    // the second.
    structure.items = {CommandItem("FixtureContextFirst", "FirstCaption"),
                       CommandItem("FixtureContextSecond", "SecondCaption")};
  }
};

// An item with an image and a sub-menu, and an item of an unknown kind
// whose children must not show either.
class NestedFactory : public UI::CtxMenuFactoryImplBase<NestedFactory> {
 public:
  static void _Ctor(UI::_ContextMenuStructure& structure) {
    UI::ContextMenuStructureItem parent = CommandItem("FixtureContextFirst", "ParentCaption");
    // The item is still expected in the built menu, so an image name that finds nothing must not
    // cost the item.
    parent.imageName = "NoSuchImage";
    parent.kind = UI::ContextMenuStructureItem::kCommandWithImage;
    parent.children = {CommandItem("FixtureContextSecond", "ChildCaption")};
    // Copied after the child was added, so the two differ in title and kind alone. If the unknown
    // kind were let through, its title would turn up beside the parent's.
    UI::ContextMenuStructureItem unknown = parent;
    unknown.titleKey = "UnknownKindCaption";
    unknown.kind = 3;
    structure.items = {parent, unknown};
  }
};

// Separators are written as "-", so one comparison of vectors checks titles, order and the places
// of the separators.
std::vector<std::u16string> Titles(pk::Menu* menu) {
  std::vector<std::u16string> out;
  for (const auto& item : menu->Items()) out.push_back(item->IsSeparatorItem() ? u"-" : item->Title());
  return out;
}

// Turns the exception by which the kit's calls report failure into a code that can be compared,
// with kOk when nothing was thrown. Exceptions of other types pass through and fail the test.
int32_t CodeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ServiceObjectException& e) {
    return e.GetCode();
  }
  return SOResult::kOk;
}

class ContextMenuFactories : public testing::Test {
 protected:
  void SetUp() override {
    // The command classes are registered before the window's manager is made, which the tests then
    // ask for them by atom.
    Register("FixtureContextFirst", UI::kWindowCommandManager);
    Register("FixtureContextSecond", UI::kWindowCommandManager);
    for (const char* name : {"CommandBlInputCopy", "CommandBlInputPaste", "CommandBlInputCut", "CommandBlInputDelete",
                             "CommandSendObjectToBack", "CommandBringObjectToFront", "CommandToggleClipEditMode"})
      Register(name, UI::kWindowCommandManager);
    window.emplace();
    ASSERT_EQ(UI::StartUiBridge(&fake.bridge), 0);
    // Completes the path a factory needs to reach the commands: from the view to its window, to
    // the window's controller, to the command manager. BadCallsBuildNothing breaks this path at
    // different places.
    owner = ui::Ref<WindowOwner>::Adopt(new WindowOwner(window->manager));
    mainWindow = pk::Window::Create({{0, 0}, {400, 300}});
    mainWindow->SetWindowController(owner.get());
    view = ui::Ref<pk::View>::Adopt(new pk::View({{0, 0}, {400, 300}}));
    mainWindow->SetContentView(view.get());
    // Enables just the two fixture commands; a test that needs others to run enables them itself.
    for (const char* name : {"FixtureContextFirst", "FixtureContextSecond"})
      mbt::SetEnabled(window->manager->CommandByClassName(Atom(name)), true);
    // Drops whatever the setup recorded, so that tests can compare the whole log.
    cst::Log().clear();
  }
  // The window manager goes last, because the controller reached through mainWindow keeps a bare
  // pointer to it.
  void TearDown() override {
    UI::StopUiBridge();
    mainWindow->Close();
    window.reset();
  }

  // The menu the factory builds for `v`, or null with the factory's code.
  ui::Ref<pk::Menu> Build(ContextMenuFactory* factory, pk::View* v, int32_t* code = nullptr) {
    pk::Menu* made = nullptr;
    // The wrapper carries the address of made, where the factory puts the new menu. When the call
    // throws before that, made is still null and the returned reference is empty.
    UI::ContextMenuInstanceWrapper wrapper{&made};
    const int32_t result = CodeOf([&] { factory->CreateCtxMenu(v, &wrapper); });
    // Written on success as well, so a caller that asks for the code reads kOk and not an old
    // value.
    if (code) *code = result;
    return ui::Ref<pk::Menu>::Adopt(made);
  }

  mbt::TestLocalizer localizer;
  orlo_test::FakeUiBridge fake{"ApplicationMenu_Edit", u"Edit"};
  // Optional so that SetUp can make it after registering the commands and TearDown can end it
  // ahead of the other members.
  std::optional<Manager> window;
  ui::Ref<WindowOwner> owner;
  ui::Ref<pk::Window> mainWindow;
  ui::Ref<pk::View> view;
};

TEST_F(ContextMenuFactories, RootAndTextAreTwoFactoriesOfTheDocumentViewsEightItems) {
  auto root = UI::GetCtxtMenuFactory(Atom("Root"));
  auto text = UI::GetCtxtMenuFactory(Atom("Text"));
  ASSERT_TRUE(root);
  ASSERT_TRUE(text);
  // The two menus have equal content, yet each atom must have a factory object of its own.
  EXPECT_NE(root.get(), text.get());

  UI::_ContextMenuStructure* structure = nullptr;
  root->GetStructure(&structure);
  ASSERT_NE(structure, nullptr);
  // A null place for the answer is reported as an invalid argument, not ignored.
  EXPECT_EQ(CodeOf([&] { root->GetStructure(nullptr); }), SOResult::kInvalidArgument);
  struct Expected {
    int32_t kind;
    const char* command;
    const char* key;
  };
  // Kind 0 is a command row and kind 2 a separator, which names the "NSNull" command and has an
  // empty key. The table is compared with the structure of Root; for Text the built titles are
  // compared below.
  const std::vector<Expected> expected = {{0, "CommandBlInputCopy", "ButtonCopyCaption"},
                                          {2, "NSNull", ""},
                                          {0, "CommandAddTextMarkupHighlight", "ButtonTextHighlihtCaption"},
                                          {0, "CommandAddTextMarkupUnderline", "ButtonTextUnderlineCaption"},
                                          {0, "CommandAddTextMarkupStrikeOut", "ButtonTextStrikeOutCaption"},
                                          {2, "NSNull", ""},
                                          {0, "CommandAddReplyStickerNote2FocusAnnot", "ButtonReplyCaption"},
                                          {0, "CommandDeleteFocusAnnot", "ContextMenuDeleteAnnotationCaption"}};
  // Has to stop the test on a mismatch, since the loop below indexes the items by the expected
  // size.
  ASSERT_EQ(structure->items.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const UI::ContextMenuStructureItem& item = structure->items[i];
    EXPECT_EQ(item.kind, expected[i].kind) << i;
    EXPECT_EQ(item.commandAtom, Atom(expected[i].command)) << i;
    EXPECT_EQ(item.titleKey, expected[i].key) << i;
    // These rows use none of the optional fields, so a stray name, image, child or extra value
    // fails here with the row's index.
    EXPECT_TRUE(item.name.empty() && item.imageName.empty() && item.children.empty() && item.extra == 0) << i;
  }

  // The separators at positions 1 and 5 match the rows of kind 2 above.
  const std::vector<std::u16string> titles = {
      mbt::Text("en", "ButtonCopyCaption"),  u"-", mbt::Text("en", "ButtonTextHighlihtCaption"),
      mbt::Text("en", "ButtonTextUnderlineCaption"), mbt::Text("en", "ButtonTextStrikeOutCaption"), u"-",
      mbt::Text("en", "ButtonReplyCaption"), mbt::Text("en", "ContextMenuDeleteAnnotationCaption")};
  for (ContextMenuFactory* factory : {root.get(), text.get()}) {
    auto menu = Build(factory, view.get());
    ASSERT_TRUE(menu);
    // The concrete type matters to callers: allowOperations is reached through this cast.
    EXPECT_NE(dynamic_cast<UI::_CtxMenuImpl*>(menu.get()), nullptr);
    EXPECT_EQ(Titles(menu.get()), titles);
  }
  // The creator the main menu shares keeps its own class and manager.
  fake.items->setClassMenuItem("MenuItemWithLocalizedTitle");
  // The menu is dropped at once; what counts is the state in which building it leaves the shared
  // creator.
  Build(root.get(), view.get());
  EXPECT_EQ(fake.items->classMenuItem(), "MenuItemWithLocalizedTitle");
  EXPECT_EQ(fake.items->getCommandManager(), nullptr);
}

// A page object under the edit tool: Copy, Paste, Cut and Delete, then the
// stacking order, then the way into clipping-path editing; images also
// offer their crop. A clipping path under the clip edit tool: its deletion
// and the way out.
TEST_F(ContextMenuFactories, PageObjectImageAndClipMenus) {
  auto transform = UI::GetCtxtMenuFactory(Atom("Transform"));
  auto image = UI::GetCtxtMenuFactory(Atom("Image"));
  auto clip = UI::GetCtxtMenuFactory(Atom("ClipEdit"));
  ASSERT_TRUE(transform);
  ASSERT_TRUE(image);
  ASSERT_TRUE(clip);
  EXPECT_NE(transform.get(), image.get());
  using Items = std::vector<std::pair<const char*, const char*>>;
  // The eight rows common to page objects and images end with a separator, so that what is pushed
  // later forms a last group of its own.
  const Items object = {{"CommandBlInputCopy", "ButtonCopyCaption"},
                        {"CommandBlInputPaste", "ButtonPasteCaption"},
                        {"CommandBlInputCut", "ButtonCutCaption"},
                        {"CommandBlInputDelete", "ButtonDeleteCaption"},
                        {"NSNull", ""},
                        {"CommandSendObjectToBack", "ContextMenuSendToBackCaption"},
                        {"CommandBringObjectToFront", "ContextMenuBringToFrontCaption"},
                        {"NSNull", ""}};
  // Two copies that part from here: the transform list grows to nine rows and the image list to
  // ten, with the crop ahead of the clipping path.
  Items transformItems = object, imageItems = object;
  transformItems.push_back({"CommandToggleClipEditMode", "ContextMenuEditClippingPathCaption"});
  imageItems.push_back({"CommandToggleImageCropMode", "ContextMenuCropImageCaption"});
  imageItems.push_back({"CommandToggleClipEditMode", "ContextMenuEditClippingPathCaption"});
  const Items clipItems = {{"CommandDeleteClippingPath", "ContextMenuDeleteClippingPathCaption"},
                           {"CommandToggleClipEditMode", "ContextMenuDoneCaption"}};
  // The rows point at the local lists above, which live until the end of the test.
  const std::pair<ContextMenuFactory*, const Items*> rows[] = {
      {transform.get(), &transformItems}, {image.get(), &imageItems}, {clip.get(), &clipItems}};
  for (const auto& [factory, expected] : rows) {
    UI::_ContextMenuStructure* structure = nullptr;
    factory->GetStructure(&structure);
    ASSERT_NE(structure, nullptr);
    ASSERT_EQ(structure->items.size(), expected->size());
    std::vector<std::u16string> titles;
    for (size_t i = 0; i < expected->size(); ++i) {
      EXPECT_EQ(structure->items[i].commandAtom, Atom((*expected)[i].first)) << i;
      EXPECT_EQ(structure->items[i].titleKey, (*expected)[i].second) << i;
      // An empty key marks a separator, so the expected titles come from the same table as the
      // expected structure.
      titles.push_back(*(*expected)[i].second ? mbt::Text("en", (*expected)[i].second) : u"-");
    }
    auto menu = Build(factory, view.get());
    ASSERT_TRUE(menu);
    EXPECT_EQ(Titles(menu.get()), titles);
  }
}

// The operations word the edit tool passes with the menu decides which of
// the page-object items are enabled, each time the menu is about to show;
// items of the document view's menus need no bit and stay enabled.
TEST_F(ContextMenuFactories, PageObjectItemsAreEnabledByTheOperationsTheToolAllows) {
  const char* const commands[] = {"CommandBlInputCopy",      "CommandBlInputPaste",       "CommandBlInputCut",
                                  "CommandBlInputDelete",    "CommandSendObjectToBack",   "CommandBringObjectToFront",
                                  "CommandToggleClipEditMode"};
  for (const char* name : commands) {
    UI::CommandMac* command = window->manager->CommandByClassName(Atom(name));
    ASSERT_NE(command, nullptr) << name;
    // With the commands enabled, a digit of 0 further down can come from the operations word
    // alone.
    mbt::SetEnabled(command, true);
  }
  auto transform = UI::GetCtxtMenuFactory(Atom("Transform"));
  ASSERT_TRUE(transform);
  auto menu = Build(transform.get(), view.get());
  auto* kitMenu = dynamic_cast<UI::_CtxMenuImpl*>(menu.get());
  ASSERT_NE(kitMenu, nullptr);
  // Enabled items in menu order, the separators left out: Copy, Paste, Cut,
  // Delete, Send to Back, Bring to Front, Edit Clipping Path.
  auto enabled = [&] {
    std::string out;
    for (const auto& item : menu->Items())
      if (!item->IsSeparatorItem()) out += item->IsEnabled() ? '1' : '0';
    return out;
  };
  // 29 is 1 + 4 + 8 + 16 and 31 adds 2, so 2 stands for Paste and 16 for the clipping path. The
  // bits 1, 4 and 8 cover Copy, Cut and Delete together; the cases below do not tell them apart.
  constexpr uint32_t kCopyCutDeleteClip = 29, kWithPaste = 31, kToBack = 32, kToFront = 64, kClip = 16;
  // Read from the left in menu order. 29 | 32 is 61, giving "1011101": Paste is off for want of 2,
  // Send to Back is on through 32, and Bring to Front is off for want of 64.
  const std::pair<uint32_t, const char*> cases[] = {{kCopyCutDeleteClip, "1011001"},
                                                    {kWithPaste, "1111001"},
                                                    {kWithPaste & ~kClip, "1111000"},
                                                    {kCopyCutDeleteClip | kToBack, "1011101"},
                                                    {kWithPaste | kToFront, "1111011"},
                                                    {kWithPaste | kToBack | kToFront, "1111111"},
                                                    {0, "0000000"}};
  for (const auto& [operations, wanted] : cases) {
    kitMenu->allowOperations(operations);
    // kitMenu and menu are the same object. The word is set first and Update then brings the items
    // in line with it.
    menu->Update();
    EXPECT_EQ(enabled(), wanted) << operations;
  }
  // A disabled item runs nothing when chosen.
  kitMenu->allowOperations(kCopyCutDeleteClip);
  cst::Log().clear();
  // The word 29 lacks the 32 that Send to Back needs. Its command was enabled above, so an empty
  // log shows that the item held the run back.
  menu->PerformActionForItemAtIndex(menu->IndexOfItemWithTitle(mbt::Text("en", "ContextMenuSendToBackCaption")));
  EXPECT_TRUE(cst::Log().empty());

  auto root = UI::GetCtxtMenuFactory(Atom("Root"));
  ASSERT_TRUE(root);
  auto rootMenu = Build(root.get(), view.get());
  auto* rootKit = dynamic_cast<UI::_CtxMenuImpl*>(rootMenu.get());
  ASSERT_NE(rootKit, nullptr);
  // The empty word switched off the whole page-object menu in the last case above, which makes it
  // the strictest word to try on Root.
  rootKit->allowOperations(0);
  // Its Copy has no bit: enabled with an empty word, where the page
  // object's Copy is not.
  EXPECT_TRUE(rootMenu->ItemAtIndex(0)->Title() == mbt::Text("en", "ButtonCopyCaption"));
  EXPECT_TRUE(rootMenu->ItemAtIndex(0)->IsEnabled());
}

TEST_F(ContextMenuFactories, ItemsRunTheirWindowsCommandsWithoutFollowingTheirState) {
  auto made = RunFactory::CreateInstance();
  // A borrowed pointer: made owns the factory and has to stay in scope while it is used.
  auto* factory = static_cast<ContextMenuFactory*>(made.get());
  UI::CommandMac* first = window->manager->CommandByClassName(Atom("FixtureContextFirst"));
  ASSERT_NE(first, nullptr);
  // Disabled before the menu is built, so an item that took over its command's state at creation
  // would show it.
  mbt::SetEnabled(first, false);
  auto menu = Build(factory, view.get());
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->NumberOfItems(), 2);
  pk::MenuItem* firstItem = menu->ItemAtIndex(0);
  EXPECT_TRUE(firstItem->IsEnabled()) << "a context item shows enabled whatever its command's state";
  // Validation is a separate way to the enabled state and must give the same answer as the item.
  EXPECT_TRUE(pk::ValidateMenuItemAction(firstItem));
  // A disabled command does not run; once enabled it does, and no notice
  // reaches the item in between.
  menu->PerformActionForItemAtIndex(0);
  EXPECT_TRUE(cst::Log().empty());
  mbt::SetEnabled(first, true);
  // The toggling ends on disabled, so an item still observing its command would now be disabled
  // too.
  mbt::SetEnabled(first, false);
  EXPECT_TRUE(firstItem->IsEnabled());
  mbt::SetEnabled(first, true);
  menu->PerformActionForItemAtIndex(0);
  menu->PerformActionForItemAtIndex(1);
  // The first command was chosen twice but appears once, as the choice made while it was disabled
  // left no entry.
  EXPECT_EQ(cst::Log(), (std::vector<std::string>{"FixtureContextFirst:run", "FixtureContextSecond:run"}));
  // The window's commands go before the menu does: choosing then runs
  // nothing (ASan: nothing freed is touched).
  window->manager->ReleaseAllCommands();
  // Emptied after the release, so the check below sees nothing but the last choice.
  cst::Log().clear();
  menu->PerformActionForItemAtIndex(0);
  EXPECT_TRUE(cst::Log().empty());
}

TEST_F(ContextMenuFactories, BadCallsBuildNothing) {
  auto root = UI::GetCtxtMenuFactory(Atom("Root"));
  ASSERT_TRUE(root);
  int32_t code = 0;
  // A null view is a bad argument, unlike the views further down, which are valid but lead to no
  // command manager and give kFailed.
  EXPECT_FALSE(Build(root.get(), nullptr, &code));
  EXPECT_EQ(code, SOResult::kInvalidArgument);
  EXPECT_EQ(CodeOf([&] { root->CreateCtxMenu(view.get(), nullptr); }), SOResult::kInvalidArgument);
  // Here the wrapper exists but names no place for the menu, which must be refused just like a
  // null wrapper.
  UI::ContextMenuInstanceWrapper empty;
  EXPECT_EQ(CodeOf([&] { root->CreateCtxMenu(view.get(), &empty); }), SOResult::kInvalidArgument);
  // A view of no main window, and one in a window of another kind.
  auto loose = ui::Ref<pk::View>::Adopt(new pk::View({{0, 0}, {10, 10}}));
  EXPECT_FALSE(Build(root.get(), loose.get(), &code));
  EXPECT_EQ(code, SOResult::kFailed);
  auto other = pk::Window::Create({{0, 0}, {100, 100}});
  auto inOther = ui::Ref<pk::View>::Adopt(new pk::View({{0, 0}, {10, 10}}));
  // This window was given no controller, so the path from the view ends there although the view
  // does sit in a window.
  other->SetContentView(inOther.get());
  EXPECT_FALSE(Build(root.get(), inOther.get(), &code));
  EXPECT_EQ(code, SOResult::kFailed);
  other->Close();
  // Without the main menu's creators.
  UI::StopUiBridge();
  // Uses the view that works in the other tests, so the failure comes from the stopped bridge.
  EXPECT_FALSE(Build(root.get(), view.get(), &code));
  EXPECT_EQ(code, SOResult::kFailed);
  // Started again so that TearDown finds the bridge running, as it does after the other tests.
  ASSERT_EQ(UI::StartUiBridge(&fake.bridge), 0);
}

TEST_F(ContextMenuFactories, UnknownKindsAreLeftOutAndALanguageChangeRetitlesSubMenusToo) {
  // An atom of the test's own, so that registering under it does not displace one of the factories
  // the other tests ask for.
  const uint32_t atom = Atom("NestedTestMenu");
  auto made = NestedFactory::CreateInstance();
  auto* factory = static_cast<ContextMenuFactory*>(made.get());
  ASSERT_TRUE(UI::RegCtxMenuFactory(atom, factory));
  EXPECT_FALSE(UI::RegCtxMenuFactory(atom, nullptr));
  // The refused null must leave the first registration in place. Both sides are compared as
  // ServiceObject because their static types differ.
  EXPECT_EQ(static_cast<ServiceObject*>(UI::GetCtxtMenuFactory(atom).get()), made.get());

  auto menu = Build(factory, view.get());
  ASSERT_TRUE(menu);
  // One title from two structure items: the one of kind 3 is gone, and its child with it.
  EXPECT_EQ(Titles(menu.get()), (std::vector<std::u16string>{mbt::Text("en", "ParentCaption")}));
  // A bare pointer into menu. It is used again after the language change, so the sub-menu has to
  // be retitled in place and not replaced.
  pk::Menu* sub = menu->ItemAtIndex(0)->Submenu();
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(Titles(sub), (std::vector<std::u16string>{mbt::Text("en", "ChildCaption")}));

  localizer.language = "de";
  // Setting the language on the localizer does not touch a menu already built; this call makes the
  // menu fetch its titles anew, down to the sub-menu.
  dynamic_cast<UI::LocalizeDelegate*>(menu.get())->localize();
  EXPECT_EQ(Titles(menu.get()), (std::vector<std::u16string>{mbt::Text("de", "ParentCaption")}));
  EXPECT_EQ(Titles(sub), (std::vector<std::u16string>{mbt::Text("de", "ChildCaption")}));
  // Children run their commands as the top-level items do.
  sub->PerformActionForItemAtIndex(0);
  // SetUp enabled the child's command and emptied the log, so this one entry comes from the choice
  // in the sub-menu.
  EXPECT_EQ(cst::Log(), (std::vector<std::string>{"FixtureContextSecond:run"}));

  // Takes the test's factory out of the registry again before made lets go of it at the end of the
  // test.
  ASSERT_TRUE(UI::UnregtxMenuFactory(atom));
  EXPECT_FALSE(UI::GetCtxtMenuFactory(atom));
  EXPECT_TRUE(UI::UnregtxMenuFactory(atom)) << "removing what is not there succeeds";
}

}  // namespace
