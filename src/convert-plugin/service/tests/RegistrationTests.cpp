// The conversion plug-in's registration with a bridge record of the test's
// own: the six command classes for the global manager, the File menu's
// submenu after the recent-files item, the toolbar group before the last
// entry; what a failing step leaves behind (no command class) and what
// de-init takes back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ConvertProgress.h"
#include "FakeUiBridge.h"
#include "PDFCreatorPlugin.h"
#include "menu-bar/MenuItems.h"
#include "pk/ClassRegistry.h"
#include "pk/Menu.h"
#include "pk/RunLoop.h"
#include "ui-command-base/CommandBase.h"
#include "ui/ToolbarRegistration.h"

namespace {

using orlo_test::FakeToolbarItem;
using orlo_test::FakeUiBridge;
uint32_t AtomOf(const char* name) { return FakeUiBridge::AtomOf(name); }

constexpr int32_t kOk = 0, kNoBridge = 2, kNoRecent = 8;
constexpr uint32_t kNoCommand = 0xFFFFFFFFu;

// The order matters: registration and withdrawal are both compared with this list element by
// element.
const char* const kClassOrder[] = {"CommandCreatePDFFromImageFiles",         "CommandConvertFromWordToPDFOnline",
                                   "CommandConvertFromExcelToPDFOnline",     "CommandConvertFromPowerPointToPDFOnline",
                                   "CommandConvertFromAnyFileToPDFOnline",   "CommandConvertFileToPDFOnline"};

std::vector<uint32_t> ClassAtoms() {
  std::vector<uint32_t> atoms;
  for (const char* name : kClassOrder) atoms.push_back(AtomOf(name));
  return atoms;
}

// A global, because the unregister callback is a plain function pointer and carries no context.
// The constructor of Fake clears it, so each new fake starts with an empty record.
std::vector<uint32_t> g_unregistered;
void RecordUnregister(unsigned atom) { g_unregistered.push_back(atom); }

// A toolbar group that keeps what is appended to it.
class FakeGroup : public FakeToolbarItem {
 public:
  using FakeToolbarItem::FakeToolbarItem;
  // The bridge's creation function for toolbar items. It ignores the difference between a group
  // and a button, so the buttons made through it are FakeGroup objects too, told apart by their
  // type field.
  static ui::Object* Create(UI::ToolbarItemTypes type, const UI::ToolbarItemCreateCtx* context) {
    return new FakeGroup(type, *context);
  }
  unsigned long subItemCount() const override { return subs.size(); }
  // at() throws for an index out of range, so a wrong index shows up as a test failure.
  UI::ToolbarRegItemProtocol* getSubItemByIndex(unsigned long i) const override { return subs.at(i).get(); }
  void pushBackSubItem(UI::ToolbarRegItemProtocol* item) override {
    // An item of a foreign class is dropped without an error; the count of sub-items in the test
    // would then be short.
    auto* made = dynamic_cast<FakeToolbarItem*>(item);
    if (!made) return;
    // Adopt takes over a reference without adding one, so the group first retains the item to have
    // a reference of its own beside the caller's.
    made->Retain();
    subs.push_back(ui::Ref<FakeToolbarItem>::Adopt(made));
  }
  std::vector<ui::Ref<FakeToolbarItem>> subs;
};

// A File menu of `before` plain items, the recent-files item (or not) and
// two more; a toolbar registry of `toolbarItems` entries.
struct Fake : FakeUiBridge {
  // Borrowed from the base, which is fully constructed before this initialiser runs.
  pk::Menu* file = menu.get();

  // The menu ends up with `before` + 3 entries, or + 2 without the recent-files item: Fake(2,
  // true, 3) has five menu entries and three toolbar entries.
  Fake(int before, bool withRecent, int toolbarItems) : FakeUiBridge("ApplicationMenu_File", u"File") {
    bridge.createToolbarRegistrationItemProtocol = &FakeGroup::Create;
    // Chooses the class of the items created from here on, so it comes before the first creation.
    items->setClassMenuItem("MenuItemWithLocalizedTitle");
    for (int i = 0; i < before; ++i)
      file->AddItem(items->createMenuItemWithLocalizedTitle("MenuFileItem" + std::to_string(i)).get());
    if (withRecent) file->AddItem(items->createMenuItemWithLocalizedTitle("MenuFileOpenRecentCaption").get());
    file->AddItem(pk::MenuItem::SeparatorItem().get());
    file->AddItem(items->createMenuItemWithLocalizedTitle("MenuFileCloseCaption").get());
    for (int i = 0; i < toolbarItems; ++i) AddToolbarItem(UI::ImageItem, "ToolbarItem");
    g_unregistered.clear();
  }
  // What is still registered: the atoms the bridge recorded, less those withdrawn. The bridge's
  // own list keeps its entries after a withdrawal, so a test can tell "registered and taken back"
  // from "never registered".
  std::vector<uint32_t> CommandClasses() const {
    std::vector<uint32_t> left = registered;
    for (uint32_t atom : g_unregistered) std::erase(left, atom);
    return left;
  }
  // The registry's entry made by the plug-in, or null.
  FakeGroup* Group() const {
    // The identifier is tested for null first, since building a std::string from a null pointer is
    // undefined.
    for (const auto& e : registry->entries)
      if (e->context.identifier && std::string(e->context.identifier) == "MenuCreatePDFFromCaption")
        return dynamic_cast<FakeGroup*>(e.get());
    return nullptr;
  }
};

// A static object, so the reference handed to a plug-in stays valid for the rest of the program.
const PluginApi::CppPluginDescription& Description() {
  static const PluginApi::CppPluginDescription d(L"Converter Plugin", L"about", L"legal");
  return d;
}

converter::UIOnlineConvertServiceManager* SharedManager() {
  return converter::UIOnlineConvertServiceManager::getSharedInstance();
}

// The plug-in is given the address of the fake's bridge, so the fake must outlive it; the tests
// declare the fake first, and locals are destroyed in reverse order. Withdrawals go to the
// recorder above.
converter::PDFCreatorPlugin MakePlugin(Fake& fake) {
  pk::RunLoop::Main();
  return converter::PDFCreatorPlugin(Description(), {}, &fake.bridge, &RecordUnregister);
}

TEST(ConvertRegistration, SubmenuFollowsRecentFilesAndGroupGoesBeforeTheLastEntry) {
  struct Case {
    int before;
    int toolbarItems;
    size_t groupAt;
  };
  // With five entries the group lands at index 4 and the old last entry moves to 5. With a single
  // entry the group takes index 0 in front of it, and an empty registry simply gets it as its
  // first entry.
  const Case cases[] = {{3, 5, 4}, {0, 0, 0}, {1, 1, 0}};
  for (const Case& c : cases) {
    // Both numbers in one trace value: 3 and 5 show as 305.
    SCOPED_TRACE(c.before * 100 + c.toolbarItems);
    Fake fake(c.before, true, c.toolbarItems);
    converter::PDFCreatorPlugin plugin = MakePlugin(fake);
    ASSERT_EQ(plugin.InitPlugin(), kOk);
    EXPECT_NE(SharedManager(), nullptr);
    EXPECT_EQ(fake.registered, ClassAtoms());
    EXPECT_EQ(fake.managerTypes, std::vector<UI::CommandManagerIdType>(6, UI::kGlobalCommandManager));

    // Init adds two entries to the `before` + 3 already there. With three plain items: recent
    // files at 3, a separator at 4, the new submenu's parent at 5, another separator at 6 and
    // Close at 7, eight in all.
    ASSERT_EQ(fake.file->NumberOfItems(), c.before + 5);
    EXPECT_TRUE(fake.file->ItemAtIndex(c.before + 1)->IsSeparatorItem());
    pk::MenuItem* parent = fake.file->ItemAtIndex(c.before + 2);
    EXPECT_EQ(fake.items->localizedKeyOfItem(parent), "MenuCreatePDFFromCaption");
    EXPECT_EQ(fake.items->localizedKeyOfItem(fake.file->ItemAtIndex(c.before + 4)), "MenuFileCloseCaption");
    pk::Menu* submenu = parent->Submenu();
    ASSERT_NE(submenu, nullptr);
    const struct {
      const char* key;
      const char* command;
    } entries[] = {{"MenuCreatePDFFromAnyFileCaption", "CommandConvertFromAnyFileToPDFOnline"},
                   {"ButtonCreatePDFFromWordFileCaption", "CommandConvertFromWordToPDFOnline"},
                   {"ButtonCreatePDFFromExcelFileCaption", "CommandConvertFromExcelToPDFOnline"},
                   {"ButtonCreatePDFFromPowerPointFileCaption", "CommandConvertFromPowerPointToPDFOnline"},
                   {"MenuCreatePDFFromImageFilesCaption", "CommandCreatePDFFromImageFiles"}};
    ASSERT_EQ(submenu->NumberOfItems(), 5);
    for (int i = 0; i < 5; ++i) {
      pk::MenuItem* item = submenu->ItemAtIndex(i);
      EXPECT_EQ(fake.items->localizedKeyOfItem(item), entries[i].key);
      // The cast fails for an item of a plain class, so it also checks that the entry can carry a
      // command.
      auto* bound = dynamic_cast<UI::MenuItemWithCommand*>(item);
      ASSERT_NE(bound, nullptr);
      // An item refers to its command by the atom of the class name, not by a pointer to the
      // class.
      EXPECT_EQ(bound->commandClassName(), AtomOf(entries[i].command));
    }

    ASSERT_EQ(fake.registry->entries.size(), size_t(c.toolbarItems) + 1);
    FakeGroup* group = fake.Group();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(fake.registry->entries[c.groupAt].get(), group);
    EXPECT_EQ(group->type, UI::ImageGroup);
    // The group itself runs nothing; the commands hang on its buttons.
    EXPECT_EQ(group->context.commandClassName, kNoCommand);
    EXPECT_STREQ(group->context.localizedTitleKey, "MenuCreatePDFFromCaption");
    EXPECT_STREQ(group->context.localizedTooltipKey, "MenuCreatePDFFromCaption");
    EXPECT_STREQ(group->context.imageName, "tb-create-main");
    EXPECT_TRUE(group->context.flag);
    // The same commands in the same order as in the submenu, but the any-file entry has a "Button"
    // title here and a "Menu" title there. The image-files entry uses one key in both places.
    const struct {
      const char* command;
      const char* key;
      const char* image;
    } buttons[] = {
        {"CommandConvertFromAnyFileToPDFOnline", "ButtonCreatePDFFromAnyFileCaption", "tb-create-from-any"},
        {"CommandConvertFromWordToPDFOnline", "ButtonCreatePDFFromWordFileCaption", "tb-create-from-word"},
        {"CommandConvertFromExcelToPDFOnline", "ButtonCreatePDFFromExcelFileCaption", "tb-create-from-exel"},
        {"CommandConvertFromPowerPointToPDFOnline", "ButtonCreatePDFFromPowerPointFileCaption", "tb-create-from-pp"},
        {"CommandCreatePDFFromImageFiles", "MenuCreatePDFFromImageFilesCaption", "tb-create-from-image"}};
    ASSERT_EQ(group->subs.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
      const FakeToolbarItem& b = *group->subs[i];
      EXPECT_EQ(b.type, UI::MenuItem);
      EXPECT_EQ(b.context.commandClassName, AtomOf(buttons[i].command));
      EXPECT_STREQ(b.context.identifier, buttons[i].key);
      EXPECT_STREQ(b.context.localizedTitleKey, buttons[i].key);
      // Unlike the group, the buttons are registered without a tooltip key.
      EXPECT_EQ(b.context.localizedTooltipKey, nullptr);
      EXPECT_STREQ(b.context.imageName, buttons[i].image);
      EXPECT_EQ(b.context.parameter, nullptr);
      EXPECT_TRUE(b.context.flag);
    }

    // De-init withdraws the six classes; the menu items and the group stay.
    EXPECT_EQ(plugin.DeInitPlugin(), kOk);
    EXPECT_EQ(SharedManager(), nullptr);
    // Withdrawn in the order of registration, each class once.
    EXPECT_EQ(g_unregistered, ClassAtoms());
    EXPECT_TRUE(fake.CommandClasses().empty());
    EXPECT_EQ(fake.file->NumberOfItems(), c.before + 5);
    EXPECT_EQ(fake.registry->entries.size(), size_t(c.toolbarItems) + 1);
  }
}

// Each failing step answers its code and leaves no command class behind;
// a failing menu step registers no toolbar group.
TEST(ConvertRegistration, AFailingStepLeavesNoCommandClass) {
  // `spoil` breaks the fake before the plug-in sees it. The two flags tell how far init got:
  // classes come first, then the menu, then the toolbar. So a toolbar failure finds the menu
  // already changed, and a missing command registration stops everything before it.
  struct Case {
    const char* what;
    bool withRecent;
    std::function<void(Fake&)> spoil;
    int32_t result;
    bool classesWereRegistered;
    bool menuChanged;
  };
  const std::vector<Case> cases = {
      {"no recent-files item", false, [](Fake&) {}, kNoRecent, true, false},
      {"an empty File menu", true, [](Fake& f) { f.file->RemoveAllItems(); }, kNoRecent, true, false},
      {"no File menu", true, [](Fake& f) { f.bridge.menuByAtom = [](uint32_t) -> pk::Menu* { return nullptr; }; },
       kNoBridge, true, false},
      {"no menu-item creator", true, [](Fake& f) { f.bridge.menuItemCreator = nullptr; }, kNoBridge, true, false},
      {"no registry", true, [](Fake& f) { f.withRegistry = false; }, kNoBridge, true, true},
      {"no toolbar item creation", true, [](Fake& f) { f.bridge.createToolbarRegistrationItemProtocol = nullptr; },
       kNoBridge, true, true},
      {"no command registration", true, [](Fake& f) { f.bridge.registerCommandClass = nullptr; }, kNoBridge, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fake fake(2, c.withRecent, 3);
    c.spoil(fake);
    // Counted after the spoiling, because one case empties the menu. With the usual five entries a
    // toolbar failure leaves seven, any other failure five.
    const int menuItems = fake.file->NumberOfItems();
    converter::PDFCreatorPlugin plugin = MakePlugin(fake);
    EXPECT_EQ(plugin.InitPlugin(), c.result);
    EXPECT_EQ(SharedManager(), nullptr);
    // All six were registered even where init failed later; that none remains, as checked next, is
    // the work of the failing init itself.
    EXPECT_EQ(fake.registered.size(), c.classesWereRegistered ? 6u : 0u);
    EXPECT_TRUE(fake.CommandClasses().empty());
    EXPECT_EQ(fake.file->NumberOfItems(), menuItems + (c.menuChanged ? 2 : 0));
    EXPECT_EQ(fake.Group(), nullptr);
    // Nothing is left to take back twice.
    g_unregistered.clear();
    // With the record cleared, a withdrawal made by this de-init would show; the call still
    // answers success.
    EXPECT_EQ(plugin.DeInitPlugin(), kOk);
    EXPECT_TRUE(g_unregistered.empty());
  }
}

TEST(ConvertRegistration, WithoutABridgeTheRegistrationAnswersTwo) {
  converter::RegisterCommandSetImpl registration(nullptr);
  // The test program has no user-interface bridge to look up.
  EXPECT_EQ(registration.InitRegisterCommandSet(), kNoBridge);
  EXPECT_FALSE(registration.CommandsRegistered());
}

TEST(ConvertRegistration, DeInitBeforeInitWithdrawsNothing) {
  Fake fake(1, true, 2);
  converter::PDFCreatorPlugin plugin = MakePlugin(fake);
  // De-init without a preceding init is allowed: it answers success and has no classes to
  // withdraw.
  EXPECT_EQ(plugin.DeInitPlugin(), kOk);
  EXPECT_TRUE(g_unregistered.empty());
}

// The office commands offer their fixed types and are enabled with them;
// the any-file and the conversion command are always enabled.
TEST(ConvertCommands, TypesAndEnabledState) {
  // The office commands need InitializeWithContext before they are enabled; the other two are
  // enabled from construction.
  const struct {
    const char* name;
    bool enabledBeforeInit;
  } cases[] = {{"CommandConvertFromWordToPDFOnline", false},
               {"CommandConvertFromExcelToPDFOnline", false},
               {"CommandConvertFromPowerPointToPDFOnline", false},
               {"CommandConvertFromAnyFileToPDFOnline", true},
               {"CommandConvertFileToPDFOnline", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The registry makes the object from its class name, as a base reference. `made` keeps it
    // alive; `command` below merely borrows it.
    ui::Ref<ui::Object> made = pk::ClassRegistry::Shared().Create(c.name);
    auto* command = dynamic_cast<UI::CommandMac*>(made.get());
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->IsEnabled(), c.enabledBeforeInit);
    EXPECT_FALSE(command->IsDominating());
    // Neither a context nor a command manager is needed for the enabled state to change.
    command->InitializeWithContext(nullptr, nullptr);
    EXPECT_TRUE(command->IsEnabled());
    command->Deinitialize();
    // Deinitialize must bring back the state from before init: disabled again for the office
    // commands, still enabled for the others.
    EXPECT_EQ(command->IsEnabled(), c.enabledBeforeInit);
  }
}

}  // namespace

// The plug-in entry linked into this program is never entered: the test
// makes its plug-in objects itself.
std::unique_ptr<PluginEntry::Plugin> PluginEntry::CreatePlugin() { return nullptr; }
