// The main windows' toolbar.
#include "toolstrip/ToolbarMenu.h"

#include <algorithm>

#include "pk/Controls.h"
#include "pk/Window.h"
#include "service-common/so_declare.h"
#include "toolstrip/ToolbarItems.h"
#include "toolstrip/ToolbarRegistry.h"
#include "ui-locale-proxy/UiLocalizeListenerProxy.h"

namespace UI {

namespace {

// The platform's context-menu entries that the toolbar takes away.
constexpr int kTextOnlyTag = pk::kToolbarLabelOnlyTag;
// Counted back from the small-size entry in the platform's menu; PruneContextMenu still checks the
// tag before it removes anything at that place.
constexpr int kTextOnlyPlacesBeforeSmallSize = 3;
// A group of the sheet that holds the display-mode pop-up: a label and the
// pop-up.
constexpr size_t kDisplayModeGroupSubviews = 2;

// Spaces belong to the platform and have no registry entry.
bool IsSpaceIdentifier(const std::string& id) {
  return id == pk::kToolbarSpaceItemIdentifier || id == pk::kToolbarFlexibleSpaceItemIdentifier;
}

// Every control of a view and of its direct subviews enabled.
void EnableForPalette(pk::View* view) {
  if (!view) return;
  if (auto* control = dynamic_cast<pk::Control*>(view)) control->SetEnabled(true);
  for (const auto& sub : view->Subviews())
    if (auto* control = dynamic_cast<pk::Control*>(sub.get())) control->SetEnabled(true);
}

}  // namespace

// The platform toolbar with its hooks routed to the ToolbarMenu. It is reference counted and may
// outlast the menu, so owner is a raw pointer that ~ToolbarMenu clears and each hook tests first.
class ToolbarMenu::Strip : public pk::Toolbar {
 public:
  explicit Strip(ToolbarMenu* owner) : pk::Toolbar(kToolbarMenuIdentifier), owner(owner) {}
  ToolbarMenu* owner;
  // The requested mode is dropped: the toolbar stays small whatever the platform or a saved
  // configuration asks for.
  void SetSizeMode(pk::ToolbarSizeMode) override { pk::Toolbar::SetSizeMode(pk::ToolbarSizeMode::Small); }
  void RunCustomizationPalette(ui::Object* sender) override {
    // The detour through the owner lets it mark the palette as running; it comes back by
    // RunPlatformPalette, which calls the base class by name and so does not land in this override
    // again.
    if (owner)
      owner->RunPalette(sender);
    else
      RunPlatformPalette(sender);
  }
  void RunPlatformPalette(ui::Object* sender) { pk::Toolbar::RunCustomizationPalette(sender); }

 protected:
  void ToolbarViewCreated(pk::View* view) override {
    if (owner) owner->ToolbarViewCreated(view);
  }
};

// The order here is the order offered to the user. A name counts only while the registry has an
// entry for it: "CommandShowHideBookmarksPanel" is not among the built-in entries, so it is left
// out until one is inserted.
const std::vector<std::string>& ToolbarMenu::AllowedIdentifierList() {
  static const std::vector<std::string> list = {
      "CommandOpenDocument",
      "CommandSaveDocument",
      "CommandPrintDocument",
      "PanelDocumentViewCaption",
      "PanelPageViewCaption",
      "CommandZoomInDocument",
      "CommandZoomOutDocument",
      "WindowZoom",
      "CommandPreviousPage",
      "CommandNextPage",
      "ButtonGoToPageCaption",
      "CommandShowHideSearchPanel",
      "CommandShowHideBookmarksPanel",
      "CommandShowHidePagePreviewPanel",
      "CommandShowHideRecentDocumentsPanel",
      "TabReviewCaption",
      "CommandShowHideCommentsListPanel",
      "CommandShowHideAnnotations",
      "OnlineServicesMixedGroup",
      "MenuCreatePDFFromCaption",
      "CommandShowHideAttachmentsSeparatePanel",
      "CommandShowHideRuler",
      "CommandRotateViewLeft",
      "CommandRotateViewRight",
      "PanelHelpCaption",
  };
  return list;
}

// The first layout, left to right, with two flexible spaces that split it into three blocks. Apart
// from those spaces, each name also stands in the allowed list; keep it so when adding one.
const std::vector<std::string>& ToolbarMenu::DefaultIdentifierList() {
  static const std::vector<std::string> list = {
      "CommandShowHidePagePreviewPanel",
      "CommandZoomInDocument",
      "CommandZoomOutDocument",
      "WindowZoom",
      "CommandPreviousPage",
      "CommandNextPage",
      "ButtonGoToPageCaption",
      "PanelDocumentViewCaption",
      "PanelPageViewCaption",
      pk::kToolbarFlexibleSpaceItemIdentifier,
      "MenuCreatePDFFromCaption",
      "TabReviewCaption",
      "OnlineServicesMixedGroup",
      pk::kToolbarFlexibleSpaceItemIdentifier,
      "CommandShowHideBookmarksPanel",
      "CommandShowHideAttachmentsSeparatePanel",
      "CommandShowHideSearchPanel",
      "PanelHelpCaption",
  };
  return list;
}

ui::Ref<ToolbarMenu> ToolbarMenu::Create() { return CreateWithRegistry(nullptr); }

// A null registry means the shared one, looked up at each use.
ui::Ref<ToolbarMenu> ToolbarMenu::CreateWithRegistry(ToolbarReg* registry) {
  return ui::Ref<ToolbarMenu>::Adopt(new ToolbarMenu(registry));
}

ToolbarMenu::ToolbarMenu(ToolbarReg* registry) : registry_(registry) {
  auto strip = ui::Ref<Strip>::Adopt(new Strip(this));
  strip->SetAllowsUserCustomization(true);
  strip->SetAutosavesConfiguration(true);
  strip->SetDelegate(this);
  // Always a Strip, which the static_casts in the destructor and in RunPalette rely on.
  strip_ = ui::Ref<pk::Toolbar>(strip.get());
  // Without the localizer's service the toolbar keeps the texts it has.
  try {
    localizeListener_ = UiLocalizeListenerProxy::Create();
  } catch (const ServiceObjectException&) {
    localizeListener_.reset();
  }
  if (localizeListener_ && localizeListener_->localizeListener())
    localizeListener_->localizeListener()->setLocalizationDelegate(this);
  // Goes through the override, so the argument only documents the result.
  strip_->SetSizeMode(pk::ToolbarSizeMode::Small);
}

ToolbarMenu::~ToolbarMenu() {
  // The listener is told to forget this object before the proxy is dropped, so that no language
  // change can call a destroyed delegate.
  if (localizeListener_ && localizeListener_->localizeListener())
    localizeListener_->localizeListener()->setLocalizationDelegate(nullptr);
  localizeListener_.reset();
  if (auto* strip = static_cast<Strip*>(strip_.get())) {
    // Both back pointers must go, the owner used by the overrides and the delegate used by the
    // platform.
    strip->owner = nullptr;
    strip->SetDelegate(nullptr);
  }
}

// The shared registry is not cached, because ReleaseInstance may drop it and a later call then
// builds a new one.
ToolbarReg* ToolbarMenu::Registry() const { return registry_ ? registry_ : ToolbarReg::instance(); }

bool ToolbarMenu::HasEntry(const std::string& identifier) const {
  return Registry()->ItemWithIdentifier(identifier) != nullptr;
}

bool ToolbarMenu::IsOurs(const pk::Toolbar* toolbar) const {
  // Compared by identifier, not by address, so any toolbar carrying this identifier is accepted.
  return toolbar && toolbar->Identifier() == kToolbarMenuIdentifier;
}

pk::Toolbar* ToolbarMenu::PlatformToolbar() { return strip_.get(); }

void ToolbarMenu::InitializeWithCommandManager(CommandManagerMac* manager) {
  // Set before initialize(), since items are built with whatever manager is stored at that moment.
  manager_ = manager;
  initialize();
}

template <class F>
void ToolbarMenu::ForEachItem(F f) {
  // A copy of the list, holding references, so the callback may change the toolbar without
  // upsetting the loop. Items of foreign classes are passed over as well as spaces.
  const std::vector<ui::Ref<pk::ToolbarItem>> items = strip_->Items();
  for (const auto& item : items) {
    if (IsSpaceIdentifier(item->ItemIdentifier())) continue;
    if (auto* ours = dynamic_cast<ToolbarItemBase*>(item.get())) f(ours);
  }
}

// Reaches the items already in the toolbar; those built later take their texts while being
// constructed.
void ToolbarMenu::localize() {
  ForEachItem([](ToolbarItemBase* item) { item->localize(); });
}

void ToolbarMenu::Deinitialize() {
  // Items not built yet are built without the manager, which may be gone.
  manager_ = nullptr;
  ForEachItem([](ToolbarItemBase* item) { item->deinitialize(); });
}

std::vector<std::string> ToolbarMenu::ToolbarAllowedItemIdentifiers(pk::Toolbar* toolbar) {
  if (!IsOurs(toolbar)) return {};
  std::vector<std::string> ids;
  for (const std::string& id : AllowedIdentifierList())
    if (HasEntry(id)) ids.push_back(id);
  // The two spaces are added without a registry check, and after the named items.
  ids.push_back(pk::kToolbarSpaceItemIdentifier);
  ids.push_back(pk::kToolbarFlexibleSpaceItemIdentifier);
  return ids;
}

std::vector<std::string> ToolbarMenu::ToolbarDefaultItemIdentifiers(pk::Toolbar* toolbar) {
  if (!IsOurs(toolbar)) return {};
  std::vector<std::string> ids;
  // The flexible space is let through by name, as HasEntry would refuse it.
  for (const std::string& id : DefaultIdentifierList())
    if (id == pk::kToolbarFlexibleSpaceItemIdentifier || HasEntry(id)) ids.push_back(id);
  return ids;
}

std::optional<std::vector<std::string>> ToolbarMenu::ToolbarSelectableItemIdentifiers(pk::Toolbar* toolbar) {
  // For our toolbar the answer is an empty list, meaning nothing can be selected; for another one
  // it is no answer at all.
  if (!IsOurs(toolbar)) return std::nullopt;
  return std::vector<std::string>{};
}

ui::Ref<pk::ToolbarItem> ToolbarMenu::ToolbarItemForIdentifier(pk::Toolbar*, const std::string& identifier, bool) {
  ToolbarRegItem* entry = Registry()->ItemWithIdentifier(identifier);
  if (!entry) return {};
  // createItem hands over a reference the caller owns, so it is adopted rather than retained
  // again. An entry that builds a menu entry instead of a toolbar item is released here and yields
  // nothing.
  ui::Ref<ui::Object> built = ui::Ref<ui::Object>::Adopt(entry->createItem(manager_));
  auto* item = dynamic_cast<pk::ToolbarItem*>(built.get());
  if (!item) return {};
  // Items are disabled while their command is missing or disabled; in the palette they should look
  // usable, so their controls are switched on without touching the command.
  if (paletteRunning_) EnableForPalette(item->GetView());
  return ui::Ref<pk::ToolbarItem>(item);
}

void ToolbarMenu::RunPalette(ui::Object* sender) {
  // Keeps this object alive through the platform call, because the flag is written afterwards.
  ui::Ref<ToolbarMenu> hold(this);
  paletteRunning_ = true;
  static_cast<Strip*>(strip_.get())->RunPlatformPalette(sender);
  paletteRunning_ = false;
}

void ToolbarMenu::PruneContextMenu(pk::Menu* menu) {
  if (!menu) return;
  for (int i = 0; i < menu->NumberOfItems(); ++i) {
    if (menu->ItemAtIndex(i)->Action().Name() != pk::kToggleSmallToolbarIconsAction) continue;
    // The later entry goes first, so the earlier index still holds. With the small-size entry at
    // 5, 5 is removed and then 2, provided that 2 carries the text-only tag. Found at 1, the sum
    // gives -1 and only the one entry goes.
    menu->RemoveItemAtIndex(i);
    const int textOnly = i - kTextOnlyPlacesBeforeSmallSize;
    if (textOnly >= 0 && menu->ItemAtIndex(textOnly)->Tag() == kTextOnlyTag) menu->RemoveItemAtIndex(textOnly);
    return;
  }
}

void ToolbarMenu::ToolbarViewCreated(pk::View* view) {
  if (view) PruneContextMenu(view->GetMenu());
}

void ToolbarMenu::DisabledToolbarMenuItems() {
  // With a view present there is nothing to do. Otherwise visibility is switched on and put back;
  // a view created on the way reaches ToolbarViewCreated, which prunes its menu.
  if (strip_->ToolbarView()) return;
  const bool visible = strip_->IsVisible();
  strip_->SetVisible(true);
  strip_->SetVisible(visible);
}

// The position is returned unchanged; the call serves as the moment when the sheet exists and can
// be trimmed.
pk::Rect ToolbarMenu::PositionCustomizationSheet(pk::Rect proposed) {
  pk::Window* sheet = strip_->CustomizationSheet();
  pk::View* content = sheet ? sheet->ContentView() : nullptr;
  if (!content) return proposed;
  pk::Button* lastCheckBox = nullptr;
  const std::vector<ui::Ref<pk::View>> subviews = content->Subviews();
  for (const auto& sub : subviews) {
    const std::vector<ui::Ref<pk::View>>& inner = sub->Subviews();
    // The pop-up is recognised by its surroundings: a group of exactly two subviews whose second
    // is a pop-up button. On a repeated call the text-only entry is already gone, the index is
    // negative and nothing more is removed.
    if (inner.size() == kDisplayModeGroupSubviews)
      if (auto* popUp = dynamic_cast<pk::PopUpButton*>(inner[1].get())) {
        const int index = popUp->IndexOfItemWithTag(kTextOnlyTag);
        if (index >= 0) popUp->RemoveItemAtIndex(index);
      }
    // Each match overwrites the last, so the final check box in subview order is the one hidden.
    if (auto* button = dynamic_cast<pk::Button*>(sub.get()); button && button->Type() == pk::ButtonType::Switch)
      lastCheckBox = button;
  }
  if (lastCheckBox) lastCheckBox->SetHidden(true);
  content->SetNeedsDisplay(true);
  return proposed;
}

}  // namespace UI
