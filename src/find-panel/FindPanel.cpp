/*
 * Puts the find command, its Edit-menu entries and its toolbar button in place, and makes and
 * releases the panels. InitializeFindPanelModule works in that order and returns at the first
 * obstacle, leaving the earlier steps as they are. It sets the menu flag itself but only returns
 * its result code; the stored state changes through SetFindPanelRegistrationState. Panels can be
 * made once either of the two allows it. The command finds its panel through the side bar by
 * caption id, enables it for an open document, and disables and resets it when the document
 * closes.
 */
#include "FindPanel.h"

#include <map>
#include <memory>

#include "SearchBarView.h"
#include "menu-bar/MenuItems.h"
#include "support-proxy/atom_of.h"
#include "ui/MainWindowController.h"
#include "ui/ToolbarRegistration.h"
#include "ui/UiBridgeClient.h"
#include "ui-command-base/ToolbarItems.h"

namespace UI {

namespace {

using SL::AtomOf;

constexpr pk::Rect kPanelFrame{{0, 0}, {300, 600}};
constexpr int32_t kViewStateNone = 0;

// Starts as "no bridge", so until a result is stored only the menu flag can make panels available.
int32_t& State() {
  static int32_t state = kFindNoBridge;
  return state;
}

// The command and its Edit-menu item are in place: Ctrl+F then shows the
// panel, so the panel is made even when the toolbar has no place for its
// button.
bool& MenuReady() {
  static bool ready = false;
  return ready;
}

bool PanelsAvailable() { return State() == kFindRegistered || MenuReady(); }

// The live panels, each kept by its controller (here: the panel itself).
std::unique_ptr<std::map<pk::View*, ui::Ref<SearchBarView>>>& Panels() {
  // The outer pointer is never deleted, so no destructor runs on it at program exit. The map
  // inside is made with the first panel and dropped with the last.
  static auto* panels = new std::unique_ptr<std::map<pk::View*, ui::Ref<SearchBarView>>>();
  return *panels;
}

}  // namespace

ORLO_COMMAND_CLASS(CommandShowHideSearchPanel, CommandShowHideSideBarPanel);

const ui::Class* CommandShowHideSearchPanel::BaseClass() { return CommandShowHideSearchPanelClass(); }

void CommandShowHideSearchPanel::InitializeWithContext(const CommandInitializeContext* context,
                                                       CommandManagerMac* parent) {
  CommandShowHideSideBarPanel::InitializeWithContext(context, parent);
  setSubViewId(MainSplitView::kLeft);
  setSideTabBarPanel();
  setSelectedSideBarId(kFindPanelCaptionId);
  // No document is open yet at this point; onDocumentOpened enables the components.
  if (SearchBarView* panel = searchPanel()) panel->setEnabledComponents(false);
}

// Null when there is no side bar, when the bar has nothing under this id, or when what it has is
// of another class, so each caller tests the result.
SearchBarView* CommandShowHideSearchPanel::searchPanel() const {
  SideTabBar* bar = getBaseSideTabBarPanel();
  return bar ? dynamic_cast<SearchBarView*>(bar->GetSideBarForId(kFindPanelCaptionId)) : nullptr;
}

void CommandShowHideSearchPanel::onDocumentOpened(const SODetails::ServiceObjectWeakReference* document) {
  CommandShowHideSideBarPanel::onDocumentOpened(document);
  if (SearchBarView* panel = searchPanel()) panel->setEnabledComponents(true);
}

// The panel is cleared before the base class handles the closing, the reverse of the order used on
// opening.
void CommandShowHideSearchPanel::onDocumentClosed() {
  if (SearchBarView* panel = searchPanel()) {
    panel->setEnabledComponents(false);
    panel->reset();
  }
  CommandShowHideSideBarPanel::onDocumentClosed();
}

// The "none" mode is not passed to the base class; the panel is cleared as for a closed document.
void CommandShowHideSearchPanel::SetViewStateMode(int32_t mode) {
  if (mode != kViewStateNone) {
    CommandShowHideSideBarPanel::SetViewStateMode(mode);
    return;
  }
  if (SearchBarView* panel = searchPanel()) {
    panel->setEnabledComponents(false);
    panel->reset();
  }
}

int32_t InitializeFindPanelModule(IUiBridge* bridge) {
  // Lowered first, so an early return cannot leave the flag of a previous call standing.
  MenuReady() = false;
  if (!bridge || !bridge->registerCommandClass) return kFindNoBridge;
  const uint32_t command = AtomOf(kFindCommandName);
  bridge->registerCommandClass(CommandShowHideSearchPanelClass(), command, kWindowCommandManager);
  if (!bridge->menuByAtom || !bridge->menuItemCreator || !bridge->menuCreator) return kFindNoBridge;
  pk::Menu* edit = bridge->menuByAtom(AtomOf("ApplicationMenu_Edit"));
  // The creators come from menu-bar.so: their calls go through the virtual
  // table.
  auto* items = static_cast<MenuItemCreator*>(bridge->menuItemCreator());
  if (!edit || !items) return kFindNoBridge;
  // Checked before anything is created, because the entries go to a fixed index that a short menu
  // may not have.
  if (edit->NumberOfItems() < kEditMenuLeastItems) return kFindNoPlace;
  auto* menus = static_cast<MenuCreator*>(bridge->menuCreator());
  if (!menus) return kFindNoBridge;
  ui::Ref<pk::Menu> submenu = menus->createMenu(MenuCreator::kUpdatingMenu, u"");
  if (!submenu) return kFindNoBridge;
  // The creator builds items of the class last set; the static_cast below relies on this line.
  items->setClassMenuItemByAtom(AtomOf("MenuItemShowHideWithCommandOnOff"));
  // The modifier mask is a setting of the creator that applies to later items too, so it is saved,
  // changed for this one shortcut and put back.
  const uint32_t mask = items->keyEquivalentModifierMask();
  items->setKeyEquivalentModifierMask(kMenuMaskCommand);
  ui::Ref<pk::MenuItem> toggle = items->createMenuItemWith(u"f", "MenuShowFindPanelCaption", command);
  items->setKeyEquivalentModifierMask(mask);
  if (toggle) {
    // The creator made an item of the class it was given.
    auto* showHide = static_cast<MenuItemShowHideWithCommandOnOff*>(toggle.get());
    showHide->setShowlLocalizedKey("MenuShowFindPanelCaption", "MenuHideFindPanelCaption");
    showHide->updateTitle();
    submenu->AddItem(toggle.get());
  }
  items->setClassMenuItemByAtom(AtomOf("MenuItemWithLocalizedTitle"));
  ui::Ref<pk::MenuItem> parent = items->createMenuItemWithLocalizedTitle("ButtonFindCaption");
  if (parent) {
    parent->SetSubmenu(submenu.get());
    edit->InsertItem(parent.get(), kFindItemIndex);
  }
  // Inserted at the same index as the parent before it, so it pushes the parent down: with index n
  // the separator is at n and the Find entry at n + 1.
  edit->InsertItem(pk::MenuItem::SeparatorItem().get(), kFindItemIndex);
  // Set before the toolbar is tried, so panels stay available whichever way the rest returns.
  MenuReady() = bool(toggle);

  if (!bridge->getToolbarRegistrationProtocol || !bridge->createToolbarRegistrationItemProtocol) return kFindNoBridge;
  auto* registry = dynamic_cast<ToolbarRegProtocol*>(bridge->getToolbarRegistrationProtocol());
  if (!registry) return kFindNoBridge;
  for (unsigned long i = 0; i < registry->itemCount(); ++i) {
    const ToolbarRegItemProtocol* entry = registry->getItemByIndex(i);
    const ToolbarItemCreateCtx* context = entry ? entry->getContext() : nullptr;
    // Both the type and the identifier must match. The null tests come first because std::string
    // cannot be built from a null pointer.
    if (!entry || entry->getType() != Zoom || !context || !context->identifier ||
        std::string(context->identifier) != kZoomItemIdentifier)
      continue;
    const ToolbarItemCreateCtx find =
        CommandToolbarContext(command, kFindCommandName, "ButtonFindCaption", "ButtonFindCaption", "tb-find");
    // Directly after the zoom entry: zoom at 4 puts the button at 5.
    if (!InsertToolbarItem(*bridge, *registry, ImageItem, find, i + 1)) return kFindNoBridge;
    return kFindRegistered;
  }
  return kFindNoPlace;
}

int32_t FindPanelRegistrationState() { return State(); }
void SetFindPanelRegistrationState(int32_t state) { State() = state; }
bool FindPanelMenuReady() { return MenuReady(); }

pk::View* CreateFindPanelView() {
  if (!PanelsAvailable()) return nullptr;
  auto& panels = Panels();
  if (!panels) panels = std::make_unique<std::map<pk::View*, ui::Ref<SearchBarView>>>();
  ui::Ref<SearchBarView> panel = SearchBarView::Create(kPanelFrame);
  // The raw pointer is the map's key and the caller's handle; the reference in the map keeps the
  // panel alive until ReleaseFindPanelView.
  pk::View* view = panel.get();
  (*panels)[view] = panel;
  return view;
}

void ReleaseFindPanelView(pk::View* view) {
  auto& panels = Panels();
  if (!PanelsAvailable() || !view || !panels) return;
  auto it = panels->find(view);
  // An unknown view, or one already released, is ignored.
  if (it == panels->end()) return;
  // A reference of its own keeps the panel alive after the map entry is erased, so that it can
  // still be deinitialised.
  ui::Ref<SearchBarView> panel = it->second;
  panels->erase(it);
  panel->deinitialize();
  if (panels->empty()) panels.reset();
}

const char* FindPanelCaptionId() { return PanelsAvailable() ? kFindPanelCaptionId : nullptr; }

std::size_t LiveFindPanels() {
  auto& panels = Panels();
  return panels ? panels->size() : 0;
}

}  // namespace UI
