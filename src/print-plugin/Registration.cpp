// The print command's class, its File-menu item right after Page Setup and
// its toolbar button before the registry's last entry, all through the
// application's bridge record.
#include "menu-bar/MenuItems.h"
#include "pk/ClassRegistry.h"
#include "pk/Menu.h"
#include "print-plugin/Printing.h"
#include "support-proxy/atom_of.h"
#include "ui/ToolbarRegistration.h"
#include "ui/UiBridgeClient.h"
#include "ui-command-base/ToolbarItems.h"

namespace {

constexpr const char* kCommandName = "CommandPrintDocument";
constexpr const char* kItemClassName = "MenuItemWithCommand";
constexpr const char* kFileMenuName = "ApplicationMenu_File";
constexpr const char* kUpdatingMenuClassName = "MenuWithUpdatingItems";
constexpr const char* kPageSetupKey = "MenuFilePageSetupCaption";
constexpr const char* kPrintKey = "MenuFilePrintCaption";
constexpr const char* kPrintTooltipKey = "MainToolbarPrintButtomTooltip";
constexpr const char* kPrintImage = "tb-print";

using SL::AtomOf;

// The atom is looked up on the first call and then reused, so the command class, the menu item and
// the toolbar button share one value.
uint32_t CommandAtom() {
  static const uint32_t atom = AtomOf(kCommandName);
  return atom;
}

uint32_t ItemClassAtom() {
  static const uint32_t atom = AtomOf(kItemClassName);
  return atom;
}

}  // namespace

// Registers the command class first, because the menu item and the button refer to it by its atom.
// Each later step checks the bridge functions it needs just before using them, and an early return
// leaves the steps already taken in place.
int32_t RegisterUIPrintComponentsWith(IUiBridge* bridge) {
  if (!bridge || !bridge->registerCommandClass) return UI::kPrintNoBridge;
  bridge->registerCommandClass(CommandPrintDocumentClass(), CommandAtom(), UI::kWindowCommandManager);

  if (!bridge->menuByAtom || !bridge->menuItemCreator) return UI::kPrintNoBridge;
  pk::Menu* file = bridge->menuByAtom(AtomOf(kFileMenuName));
  // The creators come from menu-bar.so: their calls go through the virtual
  // table.
  auto* items = static_cast<UI::MenuItemCreator*>(bridge->menuItemCreator());
  if (!file || !items) return UI::kPrintNoBridge;
  // The created object is not used; this tests whether the class registry can make the updating
  // menu.
  if (!pk::ClassRegistry::Shared().Create(kUpdatingMenuClassName)) return UI::kPrintNoBridge;

  int anchor = -1;
  for (int i = 0; i < file->NumberOfItems(); ++i)
    if (items->localizedKeyOfItem(file->ItemAtIndex(i)) == kPageSetupKey) {
      anchor = i;
      break;
    }
  if (anchor < 0) return UI::kPrintNoPageSetupItem;

  // Sets the class for menu items before the next line creates one.
  items->setClassMenuItemByAtom(ItemClassAtom());
  ui::Ref<pk::MenuItem> print = items->createMenuItemWith(u"p", kPrintKey, CommandAtom());
  // With Page Setup at index 3 the print item goes in at 4, and the items after it move down.
  if (print) file->InsertItem(print.get(), anchor + 1);

  if (!bridge->getToolbarRegistrationProtocol || !bridge->createToolbarRegistrationItemProtocol)
    return UI::kPrintNoBridge;
  auto* registry = dynamic_cast<UI::ToolbarRegProtocol*>(bridge->getToolbarRegistrationProtocol());
  if (!registry) return UI::kPrintNoBridge;
  const UI::ToolbarItemCreateCtx button =
      UI::CommandToolbarContext(CommandAtom(), kCommandName, kPrintKey, kPrintTooltipKey, kPrintImage);
  const unsigned long count = registry->itemCount();
  // Inserting at count - 1 puts the button before the last entry: with 5 entries it gets index 4.
  // An empty registry is handled apart, because 0 - 1 would wrap around in an unsigned type.
  if (!UI::InsertToolbarItem(*bridge, *registry, UI::ImageItem, button, count == 0 ? 0 : count - 1))
    return UI::kPrintNoBridge;
  return UI::kPrintRegistered;
}

// A service exception while fetching the bridge is turned into a null bridge, which the function
// above answers with kPrintNoBridge, so the plugin's Init gets a code instead of that exception.
int32_t RegisterUIPrintComponents() {
  IUiBridge* bridge = nullptr;
  try {
    bridge = UI::GetIUiBridge();
  } catch (const ServiceObjectException&) {
    bridge = nullptr;
  }
  return RegisterUIPrintComponentsWith(bridge);
}
