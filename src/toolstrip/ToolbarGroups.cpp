// The items that open a menu, and the entries of those menus.
#include <algorithm>

#include "notice-hub/NotificationCenter.h"
#include "pk/Event.h"
#include "pk/Window.h"
#include "toolstrip/ToolbarItems.h"
#include "ui/LocalizedControls.h"
#include "ui/ModuleKeepers.h"
#include "ui/WindowKitSupport.h"

namespace UI {

namespace {

constexpr const char* kShowArgument = "Show";
constexpr const char* kHideArgument = "Hide";
constexpr const char* kFitWidthKey = "ButtonFitWidthViewCaption";
constexpr const char* kFitPageKey = "ButtonFitPageViewCaption";
constexpr const char* kInitialZoomText = "100%";
constexpr const char* kCurrentItemViewType = "getCurrentItemViewType";
// The made mouse-up that pops a group's menu.
constexpr double kPopUpEventTimestamp = 978307200.0;
constexpr int kPopUpEventClickCount = 0;
// The title entry of a pull-down's menu.
constexpr int kFirstRealEntry = 1;

std::u16string TextOrKey(const std::string& key) { return LocalizedText(key); }

std::optional<std::u16string> TextFor(const std::string& key) {
  UiLocalizer* localizer = GetUiLocalizer();
  if (key.empty() || !localizer) return std::nullopt;
  return localizer->localizingNameForKey(key);
}

std::string ZoomText(int percent) { return std::to_string(percent) + " %"; }

bool CommandIsOn(CommandMac* command) {
  if (auto* onOff = dynamic_cast<const CommandOnOffMac*>(command)) return onOff->IsOnState();
  if (!command || !command->RespondsToSelector(ui::Selector("getIsPanelVisible"))) return false;
  auto invocation = ui::Invocation::WithTarget(command, ui::Selector("getIsPanelVisible"));
  if (!invocation) return false;
  invocation->Invoke();
  const bool* b = std::any_cast<bool>(&invocation->ReturnValue());
  return b && *b;
}

// Each entry from the second on that is not a separator.
template <class F>
void ForEachEntry(pk::Menu* menu, F f) {
  if (!menu) return;
  const std::vector<ui::Ref<pk::MenuItem>> entries = menu->Items();
  for (size_t i = kFirstRealEntry; i < entries.size(); ++i)
    if (!entries[i]->IsSeparatorItem()) f(entries[i].get());
}

}  // namespace

const ui::Protocol* ToolbarMixedGroupItemDelegateProtocol() {
  // Never destroyed: centres of any module may name it until exit.
  static const ui::Protocol* const protocol =
      new ui::Protocol("ToolbarMixedGroupItemDelegate", {{ui::Selector(kChangeGroupItemViewEventHandler), "v@:@"}});
  return protocol;
}

// ---- ToolbarPopUpButtonCell ----

void ToolbarPopUpButtonCell::setControlSize(pk::ControlSize size) {
  switch (mode_) {
    case kPassThrough: size_ = size; break;
    case kAlwaysSmall: size_ = pk::ControlSize::Small; break;
    case kAlwaysRegular: size_ = pk::ControlSize::Regular; break;
    default: return;
  }
  if (control_) control_->SetControlSize(size_);
}

ToolbarPullDownButton::ToolbarPullDownButton(pk::Rect frame) : pk::Button(frame) {}

// ---- MenuWithUpdateState ----

MenuWithUpdateState::MenuWithUpdateState() {
  SetAutoenablesItems(false);
  SetDelegate(this);
}

ui::Ref<MenuWithUpdateState> MenuWithUpdateState::Create() {
  return ui::Ref<MenuWithUpdateState>::Adopt(new MenuWithUpdateState());
}

bool MenuWithUpdateState::MenuUpdateItem(pk::Menu*, pk::MenuItem* item, int, bool shouldCancel) {
  if (auto* entry = dynamic_cast<ToolbarMenuItemBase*>(item)) entry->updateState();
  return !shouldCancel;
}

// ---- ToolbarMenuItemBase ----

ToolbarMenuItemBase::ToolbarMenuItemBase() : peer_(MakeToolbarItemPeer(this)) {
  SetTarget(peer_.get());
  SetAction(ui::Selector(kToolbarItemAction));
}

ToolbarMenuItemBase::~ToolbarMenuItemBase() {
  ToolbarMenuItemBase::deinitialize();
  parameter_ = nullptr;
  ClearToolbarItemPeer(peer_.get());
}

ui::Ref<ToolbarMenuItemBase> ToolbarMenuItemBase::Create(const ToolbarItemCreateCtx& ctx,
                                                         CommandManagerMac* manager) {
  auto entry = ui::Ref<ToolbarMenuItemBase>::Adopt(new ToolbarMenuItemBase());
  entry->Setup(ctx, manager);
  return entry;
}

void ToolbarMenuItemBase::Setup(const ToolbarItemCreateCtx& ctx, CommandManagerMac* manager) {
  titleKey_ = ctx.localizedTitleKey ? ctx.localizedTitleKey : "";
  if (ctx.commandClassName != kNoCommandAtom && manager) {
    setCommand(ToolbarCommandFor(ctx.commandClassName, manager));
    parameter_ = ctx.parameter;
  }
  if (ctx.imageName) SetImage(pk::Image::ImageNamed(ctx.imageName).get());
  if (!command_) updateState();
  localize();
}

ui::Ref<ToolbarMenuItemBase> ToolbarMenuItemBase::MakeBlank() const {
  return ui::Ref<ToolbarMenuItemBase>::Adopt(new ToolbarMenuItemBase());
}

void ToolbarMenuItemBase::setCommand(CommandMac* command) {
  unsubscribe();
  command_ = ui::Ref<CommandMac>(command);
  subscribe();
  updateState();
}

void ToolbarMenuItemBase::subscribe() {
  if (subscribed_ || !command_) return;
  ObserveCommand(command_.get(), peer_.get());
  subscribed_ = true;
}

void ToolbarMenuItemBase::unsubscribe() {
  if (!subscribed_ || !command_) return;
  StopObservingCommand(command_.get(), peer_.get());
  subscribed_ = false;
}

void ToolbarMenuItemBase::updateState() {
  setActivated(command_ && command_->IsEnabled());
  if (command_ && command_->IsOnOff())
    if (auto* onOff = dynamic_cast<const CommandOnOffMac*>(command_.get()))
      SetState(onOff->IsOnState() ? pk::kMenuItemStateOn : pk::kMenuItemStateOff);
}

void ToolbarMenuItemBase::onCommandStateChangedEventHandler(ui::Object*) {
  if (!command_ || !command_->IsOnOff()) return;
  ui::Ref<ToolbarMenuItemBase> hold(this);
  updateState();
  if (delegate_) delegate_->onToolbarMenuItemStateChangedEventHandler(this);
}

void ToolbarMenuItemBase::localize() {
  if (!titleKey_.empty()) SetTitle(TextOrKey(titleKey_));
}

void ToolbarMenuItemBase::onAction() {
  if (!command_) return;
  ui::Ref<CommandMac> hold(command_);
  if (CommandManagerMac* manager = hold->GetParentCommandManager()) manager->ExecuteCommand(hold.get(), parameter_);
}

ui::Ref<pk::MenuItem> ToolbarMenuItemBase::Copy() const {
  ui::Ref<ToolbarMenuItemBase> copy = MakeBlank();
  copy->SetTitle(Title());
  copy->SetImage(GetImage());
  copy->SetState(State());
  copy->SetTag(Tag());
  copy->titleKey_ = titleKey_;
  copy->setCommand(command_.get());
  copy->unsubscribe();
  copy->SetEnabled(IsEnabled());
  copy->parameter_ = parameter_;
  copy->delegate_ = delegate_;
  return ui::Ref<pk::MenuItem>(copy.get());
}

void ToolbarMenuItemBase::deinitialize() {
  if (!command_) return;
  unsubscribe();
  command_ = nullptr;
}

// ---- ToolbarItemShowHideWithCmdOnOff ----

ui::Ref<ToolbarItemShowHideWithCmdOnOff> ToolbarItemShowHideWithCmdOnOff::Create(const ToolbarItemCreateCtx& ctx,
                                                                                 CommandManagerMac* manager) {
  auto entry = ui::Ref<ToolbarItemShowHideWithCmdOnOff>::Adopt(new ToolbarItemShowHideWithCmdOnOff());
  ToolbarItemCreateCtx shown = ctx;
  std::string showKey;
  if (ctx.localizedTitleKey) {
    showKey = ToolbarFormatKey(ctx.localizedTitleKey, kShowArgument);
    shown.localizedTitleKey = showKey.c_str();
    entry->hideKey_ = ToolbarFormatKey(ctx.localizedTitleKey, kHideArgument);
  }
  entry->Setup(shown, manager);
  entry->RefreshTitle();
  return entry;
}

ui::Ref<ToolbarMenuItemBase> ToolbarItemShowHideWithCmdOnOff::MakeBlank() const {
  auto blank = ui::Ref<ToolbarItemShowHideWithCmdOnOff>::Adopt(new ToolbarItemShowHideWithCmdOnOff());
  blank->hideKey_ = hideKey_;
  return ui::Ref<ToolbarMenuItemBase>(blank.get());
}

bool ToolbarItemShowHideWithCmdOnOff::StateIsOn() const { return CommandIsOn(itemCommand()); }

void ToolbarItemShowHideWithCmdOnOff::RefreshTitle() {
  if (auto text = TextFor(StateIsOn() ? hideKey_ : localizedTitleKey())) SetTitle(*text);
}

void ToolbarItemShowHideWithCmdOnOff::localize() { RefreshTitle(); }

void ToolbarItemShowHideWithCmdOnOff::updateState() {
  ToolbarMenuItemBase::updateState();
  RefreshTitle();
}

// ---- ToolbarGroupBase ----

ToolbarGroupBase::ToolbarGroupBase(const ToolbarItemCreateCtx& ctx, pk::Rect rect)
    : ToolbarItemBase(ctx), button_(ui::Ref<ToolbarPullDownButton>::Adopt(new ToolbarPullDownButton(rect))) {
  button_->SetEnabled(true);
  button_->SetBordered(false);
  button_->SetTitle(u"");
  button_->SetTarget(peer());
  button_->SetAction(ui::Selector(kToolbarItemAction));
  ui::Ref<MenuWithUpdateState> menu = MenuWithUpdateState::Create();
  // The pull-down's title entry: what the button shows, never a choice of
  // the menu popped at the pointer.
  ui::Ref<pk::MenuItem> title = pk::MenuItem::Create(u"");
  title->SetHidden(true);
  menu->AddItem(title.get());
  button_->SetPullDownMenu(menu.get());
  ui::Ref<pk::MenuItem> form = pk::MenuItem::Create(u"");
  form->SetSubmenu(menu.get());
  SetMenuFormRepresentation(form.get());
  SetView(button_.get());
  setActivated(true);
}

ToolbarGroupBase::~ToolbarGroupBase() {
  // The menu is shared with the menu form: it is taken down once, there.
  button_ = nullptr;
  ToolbarGroupBase::deinitialize();
}

pk::Menu* ToolbarGroupBase::groupMenu() const {
  if (button_) return button_->PullDownMenu();
  pk::MenuItem* form = MenuFormRepresentation();
  return form ? form->Submenu() : nullptr;
}

void ToolbarGroupBase::addItem(pk::MenuItem* item) {
  if (pk::Menu* menu = groupMenu(); menu && item) menu->AddItem(item);
}

pk::MenuItem* ToolbarGroupBase::isBaseMenuItem(pk::MenuItem* item) const {
  return item && !item->IsSeparatorItem() ? item : nullptr;
}

void ToolbarGroupBase::localize() {
  ToolbarItemBase::localize();
  ForEachEntry(groupMenu(), [](pk::MenuItem* entry) {
    if (auto* e = dynamic_cast<ToolbarMenuItemBase*>(entry)) e->localize();
  });
  if (pk::MenuItem* form = MenuFormRepresentation()) form->SetTitle(Label());
}

void ToolbarGroupBase::onAction() {
  pk::Menu* menu = groupMenu();
  pk::View* view = GetView();
  if (!menu || !view) return;
  pk::Window* window = pk::Application::Shared()->KeyWindow();
  if (!window || window != view->GetWindow()) window = view->GetWindow();
  if (!window) return;
  const pk::Point at = window->ConvertPointFromScreen(pk::Event::MouseLocation());
  const pk::Event up = pk::Event::MouseEvent(pk::EventType::LeftMouseUp, at, 0, kPopUpEventTimestamp, window,
                                             kPopUpEventClickCount);
  ui::Ref<pk::Menu> hold(menu);
  pk::Menu::PopUpContextMenu(menu, up, view);
}

void ToolbarGroupBase::deinitialize() {
  auto takeDown = [](pk::Menu* menu) {
    if (!menu) return;
    ForEachEntry(menu, [](pk::MenuItem* entry) {
      if (auto* e = dynamic_cast<ToolbarMenuItemBase*>(entry)) e->deinitialize();
    });
    menu->RemoveAllItems();
  };
  if (button_) takeDown(button_->PullDownMenu());
  if (pk::MenuItem* form = MenuFormRepresentation()) takeDown(form->Submenu());
  ToolbarItemBase::deinitialize();
}

// ---- ToolbarImageGroup ----

ToolbarImageGroup::ToolbarImageGroup(const ToolbarItemCreateCtx& ctx)
    : ToolbarGroupBase(ctx, pk::Rect{{0, 0}, {kWidth, kHeight}}) {
  button()->SetBezelStyle(pk::BezelStyle::RegularSquare);
  button()->SetImagePosition(pk::ImagePosition::ImageRight);
  if (ctx.imageName) setImage(pk::Image::ImageNamed(ctx.imageName).get());
  localize();
}

void ToolbarImageGroup::setImage(pk::Image* image) {
  if (pk::Menu* menu = groupMenu(); menu && menu->NumberOfItems() > 0) menu->ItemAtIndex(0)->SetImage(image);
  if (button()) button()->SetImage(image);
  SetImage(image);
}

// ---- ToolbarSwitchImageGroup ----

void ToolbarSwitchImageGroup::addItem(pk::MenuItem* item) {
  if (!item) return;
  ToolbarImageGroup::addItem(item);
  if (auto* entry = dynamic_cast<ToolbarMenuItemBase*>(item)) entry->setToolbarMenuItemBaseDelegate(this);
}

void ToolbarSwitchImageGroup::onToolbarMenuItemStateChangedEventHandler(ToolbarMenuItemBase* entry) {
  if (entry && entry->State() == pk::kMenuItemStateOn) setImage(entry->GetImage());
}

// ---- ToolbarCombobox ----

ToolbarCombobox::ToolbarCombobox(const ToolbarItemCreateCtx& ctx)
    : ToolbarGroupBase(ctx, pk::Rect{{0, 0}, {kWidth, kHeight}}) {
  localize();
}

void ToolbarCombobox::setLocalizedText(const char* key) {
  if (!key) {
    textKey_.reset();
    return;
  }
  textKey_ = key;
  RefreshText();
}

void ToolbarCombobox::RefreshText() {
  if (textKey_ && button()) button()->SetTitle(TextOrKey(*textKey_));
}

void ToolbarCombobox::localize() {
  RefreshText();
  ToolbarGroupBase::localize();
}

// ---- ToolbarZoom ----

ToolbarZoom::ToolbarZoom(const ToolbarItemCreateCtx& ctx, CommandManagerMac* manager)
    : ToolbarCombobox(ctx, pk::Rect{{0, 0}, {kWidth, kHeight}}) {
  if (ctx.commandClassName != kNoCommandAtom && manager) {
    command_ = ui::Ref<CommandMac>(ToolbarCommandFor(ctx.commandClassName, manager));
    setActivated(command_ && command_->IsEnabled());
    ObserveCommand(command_.get(), peer());
    if (ToolbarPullDownButton* b = button()) {
      b->SetTitle(WindowKitUtf16(kInitialZoomText));
      b->SetBordered(true);
      b->cell().setControlSizeMode(ToolbarPopUpButtonCell::kAlwaysRegular);
      b->cell().setControlSize(pk::ControlSize::Regular);
      b->SetAlignment(pk::TextAlignment::Center);
    }
  }
  localize();
}

ToolbarZoom::~ToolbarZoom() { ToolbarZoom::deinitialize(); }

bool ToolbarZoom::FitPage() const {
  auto* zoomed = dynamic_cast<const CommandDocumentZoomedMac*>(command_.get());
  return zoomed && zoomed->FitPage();
}

bool ToolbarZoom::FitWidth() const {
  auto* zoomed = dynamic_cast<const CommandDocumentZoomedMac*>(command_.get());
  return zoomed && zoomed->FitWidth();
}

void ToolbarZoom::onCommandStateChangedEventHandler(ui::Object* value) {
  setActivated(command_ && command_->IsEnabled());
  const int percent = ToolbarIntValue(value);
  setZoom(percent);
  std::u16string text;
  if (FitWidth())
    text = TextOrKey(kFitWidthKey);
  else if (FitPage())
    text = TextOrKey(kFitPageKey);
  else
    text = WindowKitUtf16(ZoomText(percent));
  if (button()) button()->SetTitle(text);
}

void ToolbarZoom::setZoom(int percent) {
  const std::string text = ZoomText(percent);
  const bool fit = FitPage() || FitWidth();
  ForEachEntry(groupMenu(), [&](pk::MenuItem* entry) {
    auto* e = dynamic_cast<ToolbarMenuItemBase*>(entry);
    if (!e || !e->parameter()) return;
    const std::optional<std::string> preset = ToolbarZoomPresetText(e->parameter());
    e->SetState(!fit && preset && *preset == text ? pk::kMenuItemStateOn : pk::kMenuItemStateOff);
  });
}

void ToolbarZoom::deinitialize() {
  StopObservingCommand(command_.get(), peer());
  command_ = nullptr;
  ToolbarCombobox::deinitialize();
}

// ---- ToolbarMixedGroupItem ----

ToolbarMixedGroupItem::ToolbarMixedGroupItem(const ToolbarItemCreateCtx& ctx) : ToolbarItemBase(ctx) {}

ToolbarMixedGroupItem::~ToolbarMixedGroupItem() { ToolbarMixedGroupItem::deinitialize(); }

void ToolbarMixedGroupItem::setToolbarImageItem(ToolbarImageItem* item) {
  item_ = ui::Ref<ToolbarImageItem>(item);
  if (viewType_ == kShowsButton) Show(item_.get());
}

void ToolbarMixedGroupItem::setToolbarImageGroup(ToolbarImageGroup* group) {
  group_ = ui::Ref<ToolbarImageGroup>(group);
  if (group_ && group_->GetView())
    group_->GetView()->SetFrame({{0, 0}, {ToolbarImageGroup::kWidth, ToolbarImageGroup::kHeight}});
  if (viewType_ == kShowsGroup) Show(group_.get());
}

ToolbarItemBase* ToolbarMixedGroupItem::Shown() const {
  if (viewType_ == kShowsButton) return item_.get();
  return group_.get();
}

void ToolbarMixedGroupItem::Show(ToolbarItemBase* part) {
  if (!part) return;
  SetView(part->GetView());
  SetLabel(part->Label());
  SetPaletteLabel(part->PaletteLabel());
  SetToolTip(part->ToolTip());
  SetMenuFormRepresentation(part->MenuFormRepresentation());
}

void ToolbarMixedGroupItem::changeGroupItemView(int type) {
  viewType_ = type;
  if (type == kShowsGroup) Show(group_.get());
  if (type == kShowsButton) Show(item_.get());
}

void ToolbarMixedGroupItem::changeGroupItemViewEventHandler(ui::Object* number) {
  if (!number) return;
  changeGroupItemView(ToolbarIntValue(number));
}

void ToolbarMixedGroupItem::addSelfToNotificationOnToolbarMixedGroupItemDelegate(uint32_t atom,
                                                                                 CommandManagerMac* manager) {
  if (atom == kNoCommandAtom) return;
  CommandMac* command = nullptr;
  if (CommandManagerMac* global = GetGlobalCommandManager())
    command = global->CommandByClassName(atom);
  else if (manager)
    command = manager->CommandByClassName(atom);
  ui::NotificationCenter* center = command ? command->GetNotificationCenter() : nullptr;
  if (!center || !center->HasProtocol(ToolbarMixedGroupItemDelegateProtocol())) return;
  StopObservingCommand(driver_.get(), peer());
  driver_ = ui::Ref<CommandMac>(command);
  ObserveCommand(command, peer());
  if (auto invocation = ui::Invocation::WithTarget(command, ui::Selector(kCurrentItemViewType))) {
    invocation->Invoke();
    if (const int* type = std::any_cast<int>(&invocation->ReturnValue())) changeGroupItemView(*type);
  }
}

void ToolbarMixedGroupItem::addItem(pk::MenuItem* item) {
  if (group_) group_->addItem(item);
}

void ToolbarMixedGroupItem::localize() {
  if (item_) item_->localize();
  if (group_) group_->localize();
  if (ToolbarItemBase* part = Shown()) {
    SetLabel(part->Label());
    SetPaletteLabel(part->PaletteLabel());
    SetToolTip(part->ToolTip());
  }
}

void ToolbarMixedGroupItem::setEnabled(bool enabled) {
  ToolbarItemBase* part = Shown();
  if (enabled)
    setActivated(part && part->isActivated());
  else
    SetPlatformEnabled(false);
}

void ToolbarMixedGroupItem::deinitialize() {
  if (item_) item_->deinitialize();
  if (group_) group_->deinitialize();
  item_ = nullptr;
  group_ = nullptr;
  StopObservingCommand(driver_.get(), peer());
  driver_ = nullptr;
  ToolbarItemBase::deinitialize();
}

}  // namespace UI
