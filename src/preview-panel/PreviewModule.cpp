#include <map>

#include "DocumentPreview.h"
#include "menu-bar/MenuItems.h"
#include "support-proxy/atom_of.h"
#include "ui/MainWindowController.h"
#include "ui/ToolbarRegistration.h"
#include "ui-command-base/ToolbarItems.h"

namespace UI {

namespace {

using SL::AtomOf;

// Looked up on the first call, then held.
uint32_t atom_CommandShowHidePagePreviewPanel() {
  static const uint32_t atom = AtomOf(kPreviewCommandName);
  return atom;
}

uint32_t atom_MenuItemShowHidePanel() {
  static const uint32_t atom = AtomOf("MenuItemShowHidePanel");
  return atom;
}

int32_t& State() {
  static int32_t state = kPreviewNoBridge;
  return state;
}

}  // namespace

ORLO_COMMAND_CLASS(CommandShowHidePagePreviewPanel, CommandShowHideSideBarPanel);

const ui::Class* CommandShowHidePagePreviewPanel::BaseClass() { return CommandShowHidePagePreviewPanelClass(); }

void CommandShowHidePagePreviewPanel::InitializeWithContext(const CommandInitializeContext* context,
                                                            CommandManagerMac* parent) {
  CommandShowHideSideBarPanel::InitializeWithContext(context, parent);
  setSubViewId(MainSplitView::kLeft);
  setSideTabBarPanel();
  setSelectedSideBarId(kPreviewPanelCaptionId);
}

ui::Ref<ui::Object> CommandShowHidePagePreviewPanel::ExecuteCommandWithParam(void* param) {
  PDFDocumentViewController* controller = pdfViewControllerProtocol();
  const bool loaded = controller && controller->isDocumentLoaded();
  if (loaded)
    if (auto* panel = dynamic_cast<DocumentPreview*>(_DocumentPreview())) panel->updateContent();
  ui::Ref<ui::Object> result = CommandShowHideSideBarPanel::ExecuteCommandWithParam(param);
  // The panel that has just come into view fills itself.
  if (loaded) updateContent();
  return result;
}

void CommandShowHidePagePreviewPanel::updateContent() {
  if (!_isSelected()) return;
  auto* panel = dynamic_cast<DocumentPreview*>(_DocumentPreview());
  if (panel && panel->isOpen()) panel->updateContent();
}

void CommandShowHidePagePreviewPanel::clearContent() {
  if (auto* panel = dynamic_cast<DocumentPreview*>(_DocumentPreview())) panel->clearContent();
}

int32_t InitializePreviewPanelModule(IUiBridge* bridge) {
  if (!bridge || !bridge->registerCommandClass) return kPreviewNoBridge;
  const uint32_t command = atom_CommandShowHidePagePreviewPanel();
  bridge->registerCommandClass(CommandShowHidePagePreviewPanelClass(), command, kWindowCommandManager);
  if (!bridge->menuByAtom || !bridge->menuItemCreator) return kPreviewNoBridge;
  pk::Menu* view = bridge->menuByAtom(AtomOf("ApplicationMenu_View"));
  // The creator comes from menu-bar.so: its calls go through the virtual
  // table, and it tells the keys of its own items.
  auto* items = static_cast<MenuItemCreator*>(bridge->menuItemCreator());
  if (!view || !items) return kPreviewNoBridge;
  int anchor = -1;
  for (int i = 0; i < view->NumberOfItems() && anchor < 0; ++i)
    if (items->localizedKeyOfItem(view->ItemAtIndex(i)) == kPreviewAnchorKey) anchor = i;
  if (anchor < 0) return kPreviewNoAnchor;
  items->setClassMenuItemByAtom(atom_MenuItemShowHidePanel());
  // Control and Command with 2, beside the bookmarks item's 1; the creator
  // is shared, so its own mask goes back.
  const uint32_t mask = items->keyEquivalentModifierMask();
  items->setKeyEquivalentModifierMask(kMenuMaskControl | kMenuMaskCommand);
  ui::Ref<pk::MenuItem> toggle = items->createMenuItemWith(kPreviewKeyEquivalent, kPreviewMenuKey, command);
  items->setKeyEquivalentModifierMask(mask);
  if (toggle) {
    // The creator made an item of the class it was given. Its title stays
    // that of its own key until the menu updates it: the recent documents
    // panel finds its place by that title.
    static_cast<MenuItemShowHidePanel*>(toggle.get())->setShowPanelLocalizedKey(kPreviewShowKey, kPreviewHideKey);
    view->InsertItem(toggle.get(), anchor + 1);
  }

  if (!bridge->getToolbarRegistrationProtocol || !bridge->createToolbarRegistrationItemProtocol)
    return kPreviewNoBridge;
  auto* registry = dynamic_cast<ToolbarRegProtocol*>(bridge->getToolbarRegistrationProtocol());
  if (!registry) return kPreviewNoBridge;
  const ToolbarItemCreateCtx preview = CommandToolbarContext(
      command, kPreviewCommandName, kPreviewPanelCaptionId, kPreviewPanelCaptionId, kPreviewImageName);
  const unsigned long count = registry->itemCount();
  // Before the last registered item.
  if (!InsertToolbarItem(*bridge, *registry, ImageItem, preview, count == 0 ? 0 : count - 1))
    return kPreviewNoBridge;
  return kPreviewRegistered;
}

int32_t PreviewPanelRegistrationState() { return State(); }
void SetPreviewPanelRegistrationState(int32_t state) { State() = state; }

::DocumentPreviewController* CreatePreviewController(IDocumentController* controller) {
  if (State() != kPreviewRegistered) return nullptr;
  // The caller owns the reference it is given.
  ui::Ref<::DocumentPreviewController> made = ::DocumentPreviewController::Create(controller);
  made->Retain();
  return made.get();
}

void ReleasePreviewController(UI::DocumentPreviewController** controller) {
  if (State() != kPreviewRegistered || !controller || !*controller) return;
  (*controller)->SetDocument(SODetails::BasicServiceObjectPtr<BLDocument>());
  (*controller)->Release();
  *controller = nullptr;
}

const char* PreviewPanelCaptionId() { return State() == kPreviewRegistered ? kPreviewPanelCaptionId : nullptr; }

}  // namespace UI
