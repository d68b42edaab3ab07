/*
 * Hooks the recent documents panel into the application. Start-up registers the show/hide command
 * under its atom, adds a menu item and a toolbar item that carry the same atom, and stores the
 * outcome as the registration state. The calls that make, release and name panels look at that
 * state first and return null or do nothing unless it says registered. Live panels sit in one map
 * keyed by view pointer, which holds a reference to each from creation until release.
 */
#include "RecentsModule.h"

#include <cstdio>
#include <map>
#include <memory>

#include "RecentsManager.h"
#include "RecentsView.h"
#include "menu-bar/MenuItems.h"
#include "support-proxy/atom_of.h"
#include "ui/MainWindowController.h"
#include "ui/ModuleKeepers.h"
#include "ui/ToolbarRegistration.h"
#include "ui-command-base/ToolbarItems.h"

namespace UI {

namespace {

using SL::AtomOf;

// The side tab bar gives the panel its real size.
constexpr pk::Rect kPanelFrame{{15, 15}, {15, 14}};

// Starts as kRecentsNoBridge, so a panel asked for before start-up is refused as if the record
// were missing.
int32_t& State() {
  static int32_t state = kRecentsNoBridge;
  return state;
}

// The outer pointer is allocated once and never deleted, so no destructor touches the panels at
// process exit. The map inside is made with the first panel and dropped with the last; null stands
// for none.
std::unique_ptr<std::map<pk::View*, ui::Ref<RecentDocumentsScrollView>>>& Panels() {
  static auto* panels = new std::unique_ptr<std::map<pk::View*, ui::Ref<RecentDocumentsScrollView>>>();
  return *panels;
}

}  // namespace

ORLO_COMMAND_CLASS(CommandShowHideRecentDocumentsPanel, CommandShowHideSideBarPanel);

const ui::Class* CommandShowHideRecentDocumentsPanel::BaseClass() {
  return CommandShowHideRecentDocumentsPanelClass();
}

void CommandShowHideRecentDocumentsPanel::InitializeWithContext(const CommandInitializeContext* context,
                                                                CommandManagerMac* parent) {
  CommandShowHideSideBarPanel::InitializeWithContext(context, parent);
  setSubViewId(MainSplitView::kLeft);
  setSideTabBarPanel();
  setSelectedSideBarId(kRecentsPanelCaptionId);
}

void CommandShowHideRecentDocumentsPanel::Initialize() {
  CommandShowHideSideBarPanel::Initialize();
  SetIsEnabled(true);
}

// The base command runs first and its result is passed on unchanged. With no tab bar, or another
// kind of view under the id, the scroll is skipped.
ui::Ref<ui::Object> CommandShowHideRecentDocumentsPanel::ExecuteCommandWithParam(void* param) {
  ui::Ref<ui::Object> result = CommandShowHideSideBarPanel::ExecuteCommandWithParam(param);
  // The newest document comes into view.
  if (SideTabBar* bar = getBaseSideTabBarPanel())
    if (auto* panel = dynamic_cast<RecentDocumentsScrollView*>(bar->GetSideBarForId(kRecentsPanelCaptionId)))
      panel->scrollToBeginningOfDocument();
  return result;
}

// Works through the record in order and returns at the first part that is missing; steps already
// done stay done.
int32_t InitializeRecentsPanelModule(IUiBridge* bridge) {
  if (!bridge || !bridge->registerCommandClass) return kRecentsNoBridge;
  const uint32_t command = AtomOf(kRecentsCommandName);
  bridge->registerCommandClass(CommandShowHideRecentDocumentsPanelClass(), command, kWindowCommandManager);
  if (!bridge->menuByAtom || !bridge->menuItemCreator) return kRecentsNoBridge;
  pk::Menu* view = bridge->menuByAtom(AtomOf("ApplicationMenu_View"));
  // The creator comes from menu-bar.so: its calls go through the virtual
  // table.
  auto* items = static_cast<MenuItemCreator*>(bridge->menuItemCreator());
  if (!view || !items) return kRecentsNoBridge;
  const int anchor = IndexOfItemWithLocalizedKey(view, kRecentsAnchorKey);
  if (anchor < 0) return kRecentsNoAnchor;
  // Must come before createMenuItemWith: the cast to MenuItemShowHidePanel below relies on the
  // creator making that class.
  items->setClassMenuItemByAtom(AtomOf("MenuItemShowHidePanel"));
  // The modules before this one give the creator its mask back, so the
  // Control and Command of the neighbouring panels' keys are set here.
  const uint32_t mask = items->keyEquivalentModifierMask();
  items->setKeyEquivalentModifierMask(kMenuMaskControl | kMenuMaskCommand);
  ui::Ref<pk::MenuItem> toggle = items->createMenuItemWith(kRecentsKeyEquivalent, kRecentsShowKey, command);
  items->setKeyEquivalentModifierMask(mask);
  if (toggle) {
    // The creator made an item of the class it was given.
    auto* showHide = static_cast<MenuItemShowHidePanel*>(toggle.get());
    showHide->setShowPanelLocalizedKey(kRecentsShowKey, kRecentsHideKey);
    showHide->updateTitle();
    view->InsertItem(toggle.get(), anchor + 1);
  }

  if (!bridge->getToolbarRegistrationProtocol || !bridge->createToolbarRegistrationItemProtocol)
    return kRecentsNoBridge;
  auto* registry = dynamic_cast<ToolbarRegProtocol*>(bridge->getToolbarRegistrationProtocol());
  if (!registry) return kRecentsNoBridge;
  const ToolbarItemCreateCtx recent =
      CommandToolbarContext(command, kRecentsCommandName, kRecentsPanelCaptionId, nullptr, kRecentsImageName);
  // The index is that of the last item, so with 5 items the new one goes in at 4. An empty toolbar
  // gets 0, because 0 - 1 would wrap round to the largest unsigned value.
  const unsigned long count = registry->itemCount();
  // Before the last registered item.
  if (!InsertToolbarItem(*bridge, *registry, ImageItem, recent, count == 0 ? 0 : count - 1))
    return kRecentsNoBridge;
  return kRecentsRegistered;
}

int32_t RecentsPanelRegistrationState() { return State(); }
void SetRecentsPanelRegistrationState(int32_t state) { State() = state; }

// When the manager cannot be made the state stays registered, so panels can still be created. Only
// ServiceObjectException is caught.
void StartRecentsPanelModule(IUiBridge* bridge) {
  State() = InitializeRecentsPanelModule(bridge);
  if (State() != kRecentsRegistered) return;
  try {
    UIRecentDocumentsManager::createSharedInstance();
  } catch (const ServiceObjectException& e) {
    std::fprintf(stderr, "recents-panel: no recent documents manager (code %d)\n", e.GetCode());
  }
}

void FinishRecentsPanelModule() {
  if (State() == kRecentsRegistered) UIRecentDocumentsManager::releaseSharedInstance();
}

// The caller gets a bare pointer. The map holds a reference, so the view lives at least until
// ReleaseRecentsPanelView is given the same pointer.
pk::View* CreateRecentsPanelView() {
  if (State() != kRecentsRegistered) return nullptr;
  auto& panels = Panels();
  if (!panels) panels = std::make_unique<std::map<pk::View*, ui::Ref<RecentDocumentsScrollView>>>();
  ui::Ref<RecentDocumentsScrollView> panel = RecentDocumentsScrollView::Create(kPanelFrame);
  pk::View* view = panel.get();
  (*panels)[view] = panel;
  return view;
}

void ReleaseRecentsPanelView(pk::View* view) {
  auto& panels = Panels();
  if (State() != kRecentsRegistered || !view || !panels) return;
  auto it = panels->find(view);
  if (it == panels->end()) return;
  // Keeps the panel alive past the erase, so that deinitialize still has an object to work on.
  ui::Ref<RecentDocumentsScrollView> panel = it->second;
  panels->erase(it);
  panel->deinitialize();
  if (panels->empty()) panels.reset();
}

const char* RecentsPanelCaptionId() { return State() == kRecentsRegistered ? kRecentsPanelCaptionId : nullptr; }

std::size_t LiveRecentsPanels() {
  auto& panels = Panels();
  return panels ? panels->size() : 0;
}

}  // namespace UI
