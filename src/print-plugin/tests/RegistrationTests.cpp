// The registration with a bridge record of the test's own: the File-menu
// item after Page Setup, the toolbar button before the registry's last
// entry, and the answers without an anchor, a bridge or a registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeUiBridge.h"
#include "menu-bar/MenuItems.h"
#include "pk/Menu.h"
#include "print-plugin/Printing.h"
#include "support-proxy/atoms.h"
#include "ui/ToolbarRegistration.h"
#include "ui/UiBridge.h"

namespace {

using orlo_test::FakeUiBridge;
uint32_t AtomOf(const char* name) { return FakeUiBridge::AtomOf(name); }

// A File menu of localised items (the page-setup item where asked) and a
// registry of `toolbarItems` entries.
struct Fake : FakeUiBridge {
  // Borrowed from the base class, which is constructed first and holds the menu.
  pk::Menu* file = menu.get();

  // A pageSetupAt of -1 matches no index and leaves that item out. Odd places otherwise become
  // separators: with 6 items and page setup at 3, places 0, 2 and 4 are other captions and 1 and 5
  // are separators.
  Fake(int fileItems, int pageSetupAt, int toolbarItems) : FakeUiBridge("ApplicationMenu_File", u"File") {
    items->setClassMenuItem("MenuItemWithLocalizedTitle");
    for (int i = 0; i < fileItems; ++i) {
      if (i == pageSetupAt) {
        file->AddItem(items->createMenuItemWithLocalizedTitle("MenuFilePageSetupCaption").get());
      } else if (i % 2 == 1) {
        file->AddItem(pk::MenuItem::SeparatorItem().get());
      } else {
        file->AddItem(items->createMenuItemWithLocalizedTitle("OtherCaption" + std::to_string(i)).get());
      }
    }
    for (int i = 0; i < toolbarItems; ++i) AddToolbarItem(UI::ImageItem, "Other");
  }
  // Searches by localisation key, so the result does not hang on the title's language; -1 means
  // there is no such item.
  int IndexOfPrint() const {
    for (int i = 0; i < file->NumberOfItems(); ++i)
      if (items->localizedKeyOfItem(file->ItemAtIndex(i)) == "MenuFilePrintCaption") return i;
    return -1;
  }
};

TEST(PrintRegistration, TheItemFollowsPageSetupAndTheButtonGoesBeforeTheLastEntry) {
  struct Case {
    int fileItems, pageSetupAt, toolbarItems;
    int printAt;
    unsigned long buttonAt;
  };
  // Print lands one place after Page Setup, so 3 gives 4. The button takes the place the last
  // entry had: of 5 entries the last was at 4, so the button is at 4 and that entry moves to 5. An
  // empty registry gets the button at 0, and a single entry is pushed from 0 to 1.
  for (const Case c : {Case{6, 3, 5, 4, 4}, Case{1, 0, 0, 1, 0}, Case{4, 0, 1, 1, 0}}) {
    SCOPED_TRACE(std::to_string(c.pageSetupAt) + " of " + std::to_string(c.fileItems));
    Fake fake(c.fileItems, c.pageSetupAt, c.toolbarItems);
    EXPECT_EQ(RegisterUIPrintComponentsWith(&fake.bridge), UI::kPrintRegistered);
    // Comparing whole vectors also shows that the command is registered exactly once, and with no
    // other manager type.
    EXPECT_EQ(fake.registered, std::vector<uint32_t>{AtomOf("CommandPrintDocument")});
    EXPECT_EQ(fake.managerTypes, std::vector<UI::CommandManagerIdType>{UI::kWindowCommandManager});
    ASSERT_EQ(fake.file->NumberOfItems(), c.fileItems + 1);
    ASSERT_EQ(fake.IndexOfPrint(), c.printAt);
    auto* print = dynamic_cast<UI::MenuItemWithCommand*>(fake.file->ItemAtIndex(c.printAt));
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->KeyEquivalent(), u"p");
    EXPECT_EQ(print->KeyEquivalentLabel(), "Ctrl+P");
    EXPECT_EQ(print->Title(), u"Print\u2026");

    // Asserted, not just expected, because the next line indexes the entries with buttonAt.
    ASSERT_EQ(fake.registry->entries.size(), size_t(c.toolbarItems + 1));
    const auto& button = fake.registry->entries[c.buttonAt];
    EXPECT_EQ(button->type, UI::ImageItem);
    EXPECT_EQ(button->context.commandClassName, AtomOf("CommandPrintDocument"));
    EXPECT_STREQ(button->context.identifier, "CommandPrintDocument");
    EXPECT_STREQ(button->context.localizedTitleKey, "MenuFilePrintCaption");
    EXPECT_STREQ(button->context.localizedTooltipKey, "MainToolbarPrintButtomTooltip");
    EXPECT_STREQ(button->context.imageName, "tb-print");
    EXPECT_EQ(button->context.parameter, nullptr);
    EXPECT_TRUE(button->context.flag);
  }
}

// Covers an empty menu and one with items but no anchor. The registry's unchanged count of 3 shows
// that a missing anchor holds back the toolbar button too, not only the menu item.
TEST(PrintRegistration, WithoutPageSetupNothingIsAdded) {
  for (const int items : {0, 4}) {
    Fake fake(items, -1, 3);
    EXPECT_EQ(RegisterUIPrintComponentsWith(&fake.bridge), UI::kPrintNoPageSetupItem);
    EXPECT_EQ(fake.file->NumberOfItems(), items);
    EXPECT_EQ(fake.registry->entries.size(), 3u);
  }
}

// Each block builds its own Fake, so what one takes away does not reach the next. Page Setup is at
// place 2 in all of them, which puts Print at 3 wherever the menu step gets through.
TEST(PrintRegistration, AMissingBridgeFileMenuOrRegistryAnswersTwo) {
  EXPECT_EQ(RegisterUIPrintComponentsWith(nullptr), UI::kPrintNoBridge);
  {
    // No File menu: the class is registered, nothing else happens.
    Fake fake(3, 2, 2);
    fake.bridge.menuByAtom = [](uint32_t) -> pk::Menu* { return nullptr; };
    EXPECT_EQ(RegisterUIPrintComponentsWith(&fake.bridge), UI::kPrintNoBridge);
    EXPECT_EQ(fake.registered.size(), 1u);
    EXPECT_EQ(fake.registry->entries.size(), 2u);
  }
  {
    Fake fake(3, 2, 2);
    // The creator is needed to make the menu item, so the menu keeps its three items.
    fake.bridge.menuItemCreator = nullptr;
    EXPECT_EQ(RegisterUIPrintComponentsWith(&fake.bridge), UI::kPrintNoBridge);
    EXPECT_EQ(fake.file->NumberOfItems(), 3);
  }
  {
    // No registry: the menu item stays, the answer is 2.
    Fake fake(3, 2, 2);
    fake.withRegistry = false;
    EXPECT_EQ(RegisterUIPrintComponentsWith(&fake.bridge), UI::kPrintNoBridge);
    EXPECT_EQ(fake.IndexOfPrint(), 3);
  }
  {
    Fake fake(3, 2, 2);
    // Here the registry exists but no entry can be made for it. The menu step has already run by
    // then, so kPrintNoBridge does not mean that nothing was changed.
    fake.bridge.createToolbarRegistrationItemProtocol = nullptr;
    EXPECT_EQ(RegisterUIPrintComponentsWith(&fake.bridge), UI::kPrintNoBridge);
    EXPECT_EQ(fake.IndexOfPrint(), 3);
    EXPECT_EQ(fake.registry->entries.size(), 2u);
  }
}

}  // namespace
