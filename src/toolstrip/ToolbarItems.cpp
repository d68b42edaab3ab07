// The single-button items and what every item shares.
#include "toolstrip/ToolbarItems.h"

#include <cmath>
#include <limits>

#include "notice-hub/NotificationCenter.h"
#include "pk/ClassRegistry.h"
#include "pk/Event.h"
#include "pk/Responder.h"
#include "pk/Value.h"
#include "pk/WindowController.h"
#include "ui/LocalizedControls.h"
#include "ui/ModuleKeepers.h"
#include "ui/PasswordSheet.h"
#include "ui/WindowKitSupport.h"

namespace UI {

namespace {

// Gives a toolbar button its behaviour by tying it to a command. The platform never calls an item
// directly: the view, the menu form and the command's notification center all hold an ItemPeer,
// which forwards clicks, validation and state changes to its owner through a raw pointer cleared
// when the item dies. A command's enabled state flows through setCommand and the state-changed
// handler into the item and its view, while a click flows back through onAction to the command's
// parent manager. Subclasses add an on/off picture, a Show/Hide label or a controller-supplied
// view. Deinitialize must run while the command is still held, since that is where observation
// ends.
constexpr const char* kShowArgument = "Show";
constexpr const char* kHideArgument = "Hide";
constexpr const char* kOnImageSuffix = "-on";
constexpr const char* kSetCommand = "setCommand:";
constexpr const char* kUnsubscribe = "unsubscribe";

// The peer: the target of the item's view and menu form, and its stand-in
// among its command's observers.
class ItemPeer : public pk::Responder {
 public:
  // The owner is not retained. It has to be cleared through ClearToolbarItemPeer before it is
  // destroyed, because toolbars, menus and notification centers may still hold the peer.
  explicit ItemPeer(ToolbarItemPeerOwner* owner) : pk::Responder(PeerClass()), owner(owner) {}
  ToolbarItemPeerOwner* owner;

  // Once the owner is gone a menu entry validates as disabled.
  bool ValidateMenuItem(pk::MenuItem*) override { return owner && owner->peerValidate(); }

  // Indexes 0 and 1 of an invocation are the receiver and the selector, so 2 is the first real
  // argument. An argument of another type counts as none.
  static ui::Object* Argument(ui::Invocation& invocation) {
    if (const auto* v = std::any_cast<ui::Object*>(&invocation.GetArgument(2))) return *v;
    return nullptr;
  }
  static void Act(ui::Object* self, ui::Invocation&) {
    auto* peer = static_cast<ItemPeer*>(self);
    // The action may destroy the item, which drops its own reference to the peer; this one keeps
    // the peer alive until the call returns.
    ui::Ref<ui::Object> hold(peer);
    if (peer->owner) peer->owner->peerAction();
  }
  static void State(ui::Object* self, ui::Invocation& invocation) {
    auto* peer = static_cast<ItemPeer*>(self);
    if (peer->owner) peer->owner->peerStateChanged(Argument(invocation));
  }
  // The message is answered with no effect, as a single item has no view state to follow.
  static void ViewState(ui::Object*, ui::Invocation&) {}
  static void ChangeView(ui::Object* self, ui::Invocation& invocation) {
    auto* peer = static_cast<ItemPeer*>(self);
    if (peer->owner) peer->owner->peerChangeGroupItemView(Argument(invocation));
  }
  static const ui::Class* PeerClass() {
    // Built once, on first use, and kept for the life of the process, because every peer points to
    // it. In the signature "v@:@", v is the void result, then come the receiver, the selector and
    // one object argument.
    static const ui::Class* const cls = new ui::Class(
        "ToolbarItemPeer", ui::Object::RootClass(),
        {{ui::Selector(kToolbarItemAction), "v@:@", &Act},
         {ui::Selector(kOnCommandStateChanged), "v@:@", &State},
         {ui::Selector(kOnViewStateCommandStateChanged), "v@:@", &ViewState},
         {ui::Selector(kChangeGroupItemViewEventHandler), "v@:@", &ChangeView}},
        {CommandBaseMacDelegateProtocol()});
    return cls;
  }
};

// A missing key, an empty key or a missing localizer all give none, which callers take as "leave
// the present text alone".
std::optional<std::u16string> TextFor(const std::optional<std::string>& key) {
  UiLocalizer* localizer = GetUiLocalizer();
  if (!key || key->empty() || !localizer) return std::nullopt;
  return localizer->localizingNameForKey(*key);
}

// Copies the text, so the caller's pointer need not outlive the call; null becomes none.
std::optional<std::string> KeyOf(const char* key) {
  if (!key) return std::nullopt;
  return std::string(key);
}

// Asks a yes/no message an object may answer; none when it does not.
std::optional<bool> AskBool(ui::Object* target, const char* selector) {
  // The selector check comes first, so an object that lacks the method is never sent the message.
  if (!target || !target->RespondsToSelector(ui::Selector(selector))) return std::nullopt;
  auto invocation = ui::Invocation::WithTarget(target, ui::Selector(selector));
  if (!invocation) return std::nullopt;
  invocation->Invoke();
  const std::any& result = invocation->ReturnValue();
  if (const bool* b = std::any_cast<bool>(&result)) return *b;
  return std::nullopt;
}

void EnableControls(pk::View* view, bool enabled) {
  if (!view) return;
  // Views that are not controls have no enabled state here and are passed over.
  if (auto* control = dynamic_cast<pk::Control*>(view)) control->SetEnabled(enabled);
}

}  // namespace

ui::Ref<ui::Object> MakeToolbarItemPeer(ToolbarItemPeerOwner* owner) {
  return ui::Ref<ui::Object>::Adopt(new ItemPeer(owner));
}

// Works through dynamic_cast, so null or an object of another class is ignored.
void ClearToolbarItemPeer(ui::Object* peer) {
  if (auto* p = dynamic_cast<ItemPeer*>(peer)) p->owner = nullptr;
}

// Observation goes through the command's own center. Pair each call with StopObservingCommand
// using the same command and observer, or the center goes on notifying the peer.
void ObserveCommand(CommandMac* command, ui::Object* observer) {
  if (!command || !observer) return;
  if (ui::NotificationCenter* center = command->GetNotificationCenter()) center->AddObserver(observer);
}

void StopObservingCommand(CommandMac* command, ui::Object* observer) {
  if (!command || !observer) return;
  if (ui::NotificationCenter* center = command->GetNotificationCenter()) center->RemoveObserver(observer);
}

CommandMac* ToolbarCommandFor(uint32_t atom, CommandManagerMac* manager) {
  if (atom == kNoCommandAtom) return nullptr;
  CommandMac* command = nullptr;
  // The global manager wins; the passed one is asked only when the global one is absent or does
  // not know the atom.
  if (CommandManagerMac* global = GetGlobalCommandManager()) command = global->CommandByClassName(atom);
  if (!command && manager) command = manager->CommandByClassName(atom);
  return command;
}

int ToolbarIntValue(ui::Object* value) {
  const auto* number = dynamic_cast<const pk::Value*>(value);
  if (!number) return 0;
  // The fraction is dropped toward zero: 2.9 gives 2 and -2.9 gives -2. The range test must
  // precede the cast, since converting an out-of-range double to int is undefined; 3e9, infinity
  // and NaN all give 0.
  const double v = std::trunc(number->NumberValue());
  if (!std::isfinite(v) || v < double(std::numeric_limits<int>::min()) || v > double(std::numeric_limits<int>::max()))
    return 0;
  return int(v);
}

std::string ToolbarFormatKey(const std::string& format, const std::string& argument) {
  // Filled by hand rather than by a printf-style call: a key from another
  // module is never used as a format string.
  std::string out;
  bool filled = false;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      const char next = format[i + 1];
      if (next == '%') {
        out += '%';
        ++i;
        continue;
      }
      // Only the first placeholder is filled. "%@Panel" with "Show" gives "ShowPanel", while a
      // second "%@" is copied through as it stands.
      if (!filled && (next == '@' || next == 's')) {
        out += argument;
        filled = true;
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  // With no placeholder the key comes back untouched, so "50%%" keeps both signs; "%%" shrinks to
  // "%" only in a key that was filled.
  return filled ? out : format;
}

// ---- ToolbarButton ----

ToolbarButton::ToolbarButton(pk::Rect) : pk::Button(pk::Rect{{0, 0}, {kWidth, kHeight}}) {
  SetImagePosition(pk::ImagePosition::ImageOnly);
  SetBordered(false);
  SetBezelStyle(pk::BezelStyle::TexturedSquare);
  SetButtonType(pk::ButtonType::MomentaryChange);
  SetEnabled(false);
}

// ---- ToolbarItemBase ----

ToolbarItemBase::ToolbarItemBase(const ToolbarItemCreateCtx& ctx)
    : pk::ToolbarItem(ctx.identifier ? ctx.identifier : ""), peer_(MakeToolbarItemPeer(this)) {
  // Runs before there is a view, which EnableControls tolerates. The button created below starts
  // disabled by itself.
  setActivated(false);
  titleKey_ = KeyOf(ctx.localizedTitleKey);
  tooltipKey_ = KeyOf(ctx.localizedTooltipKey);
  // The view must be in place before the picture and the target are set, because both are also
  // handed to it.
  if (!GetView()) SetView(ui::Ref<ToolbarButton>::Adopt(new ToolbarButton()).get());
  setImageByName(ctx.imageName);
  SetTarget(peer_.get());
  SetAction(ui::Selector(kToolbarItemAction));
  // Item, view and menu form all send the same action to the same peer, so a click reaches
  // peerAction whichever of them the platform shows.
  if (auto* control = dynamic_cast<pk::Control*>(GetView())) {
    control->SetTarget(peer_.get());
    control->SetAction(ui::Selector(kToolbarItemAction));
  }
  auto form = pk::MenuItem::Create(u"", ui::Selector(kToolbarItemAction));
  form->SetTarget(peer_.get());
  SetMenuFormRepresentation(form.get());
}

// Only the link is cut here; the peer itself lives on while others hold it.
ToolbarItemBase::~ToolbarItemBase() { ClearToolbarItemPeer(peer_.get()); }

// The item and its control are switched together, otherwise one could look active while the other
// ignores clicks.
void ToolbarItemBase::SetPlatformEnabled(bool enabled) {
  SetEnabled(enabled);
  EnableControls(GetView(), enabled);
}

void ToolbarItemBase::setActivated(bool activated) {
  activated_ = activated;
  SetPlatformEnabled(activated);
}

// Activation is the upper limit: setEnabled(true) on an item that is not activated still leaves it
// disabled. Use setActivated to lift that limit.
void ToolbarItemBase::setEnabled(bool enabled) { SetPlatformEnabled(enabled && activated_); }

void ToolbarItemBase::setLocalizedTitle(const char* key) { titleKey_ = KeyOf(key); }
void ToolbarItemBase::setLocalizedTooltipKey(const char* key) { tooltipKey_ = KeyOf(key); }

void ToolbarItemBase::setImageByName(const char* name) {
  // A null name keeps the present picture.
  if (!name) return;
  ui::Ref<pk::Image> image = pk::Image::ImageNamed(name);
  SetImage(image.get());
  if (auto* button = dynamic_cast<pk::Button*>(GetView())) button->SetImage(image.get());
}

void ToolbarItemBase::localize() {
  if (!GetUiLocalizer()) return;
  if (auto tip = TextFor(tooltipKey_)) {
    const std::string text = pk::UTF8(*tip);
    SetToolTip(text);
    if (pk::View* view = GetView()) view->SetToolTip(text);
  }
  if (auto label = TextFor(titleKey_)) {
    SetLabel(*label);
    SetPaletteLabel(*label);
  }
  // Set after the label, so the overflow menu shows the new text, or the old one when no title was
  // found.
  if (pk::MenuItem* form = MenuFormRepresentation()) form->SetTitle(Label());
}

// Without keys a later localize finds no texts and leaves the label and tooltip as they are.
void ToolbarItemBase::deinitialize() {
  titleKey_.reset();
  tooltipKey_.reset();
}

// ---- ToolbarImageItem ----

ToolbarImageItem::ToolbarImageItem(const ToolbarItemCreateCtx& ctx, CommandManagerMac* manager)
    : ToolbarItemBase(ctx) {
  // No command atom means no lookup, and the item stays inactive from the base constructor.
  if (ctx.commandClassName != kNoCommandAtom) setCommand(ToolbarCommandFor(ctx.commandClassName, manager));
  localize();
}

// The qualified name spells out that this class's version runs in a destructor. The peer belongs
// to the base and still exists here, so it can be removed from the command's observers.
ToolbarImageItem::~ToolbarImageItem() { ToolbarImageItem::deinitialize(); }

pk::Button* ToolbarImageItem::ViewButton() const { return dynamic_cast<pk::Button*>(GetView()); }

void ToolbarImageItem::setCommand(CommandMac* command) {
  // The old command must be left before command_ is overwritten, as its center can only be reached
  // through it.
  StopObservingCommand(command_.get(), peer());
  command_ = ui::Ref<CommandMac>(command);
  ObserveCommand(command_.get(), peer());
  setActivated(command_ && command_->IsEnabled());
}

void ToolbarImageItem::onCommandStateChangedEventHandler(ui::Object*) {
  if (!command_) return;
  // Acts only on a real change of the enabled state.
  if (command_->IsEnabled() != IsEnabled()) setActivated(command_->IsEnabled());
}

void ToolbarImageItem::onAction() {
  if (!command_) return;
  // Executing may replace or clear command_, so a local reference keeps the command alive until
  // the manager is done.
  ui::Ref<CommandMac> hold(command_);
  if (CommandManagerMac* manager = hold->GetParentCommandManager()) manager->ExecuteCommand(hold.get(), nullptr);
}

void ToolbarImageItem::deinitialize() {
  StopObservingCommand(command_.get(), peer());
  command_ = nullptr;
  ToolbarItemBase::deinitialize();
}

// ---- ToolbarImageItemWithCmdOnOff ----

ToolbarImageItemWithCmdOnOff::ToolbarImageItemWithCmdOnOff(const ToolbarItemCreateCtx& ctx,
                                                           CommandManagerMac* manager)
    : ToolbarImageItem(ctx, manager) {
  if (pk::Button* button = ViewButton()) {
    button->SetButtonType(pk::ButtonType::Toggle);
    button->SetBezelStyle(pk::BezelStyle::Recessed);
    // The on picture is found by name: "tb-open" looks for "tb-open-on".
    if (ctx.imageName)
      button->SetAlternateImage(pk::Image::ImageNamed(std::string(ctx.imageName) + kOnImageSuffix).get());
  }
  // The base constructor sets only the enabled state, so the initial on/off state is fetched here.
  FollowOnState();
}

void ToolbarImageItemWithCmdOnOff::FollowOnState() {
  // A command that is not an on/off command, or no command at all, shows as off.
  const auto* onOff = dynamic_cast<const CommandOnOffMac*>(itemCommand());
  if (pk::Button* button = ViewButton())
    button->SetState(onOff && onOff->IsOnState() ? pk::kOnState : pk::kOffState);
}

void ToolbarImageItemWithCmdOnOff::onCommandStateChangedEventHandler(ui::Object* value) {
  FollowOnState();
  ToolbarImageItem::onCommandStateChangedEventHandler(value);
}

// ---- ToolbarImageItemShowHideWithCmdOnOff ----

namespace {
// The description with its title key filled with "Show"; the strings live
// as long as the holder.
struct ShowForm {
  // The member ctx points into key, so the base constructor may use it only while the ShowForm
  // temporary exists, which is until that constructor call ends.
  ShowForm(const ToolbarItemCreateCtx& ctx) : ctx(ctx) {
    if (ctx.localizedTitleKey) {
      key = ToolbarFormatKey(ctx.localizedTitleKey, kShowArgument);
      this->ctx.localizedTitleKey = key.c_str();
    }
  }
  ToolbarItemCreateCtx ctx;
  std::string key;
};
}  // namespace

ToolbarImageItemShowHideWithCmdOnOff::ToolbarImageItemShowHideWithCmdOnOff(const ToolbarItemCreateCtx& ctx,
                                                                           CommandManagerMac* manager)
    : ToolbarImageItem(ShowForm(ctx).ctx, manager) {
  // Title "%@Ruler" makes the base keep "ShowRuler" while this holds "HideRuler".
  if (ctx.localizedTitleKey) hideKey_ = ToolbarFormatKey(ctx.localizedTitleKey, kHideArgument);
  RefreshLabel();
}

bool ToolbarImageItemShowHideWithCmdOnOff::StateIsOn() const {
  if (auto* onOff = dynamic_cast<const CommandOnOffMac*>(itemCommand())) return onOff->IsOnState();
  // Commands of other classes may report their panel's visibility by message; no answer counts as
  // hidden.
  return AskBool(itemCommand(), "getIsPanelVisible").value_or(false);
}

void ToolbarImageItemShowHideWithCmdOnOff::RefreshLabel() {
  if (!GetUiLocalizer() || !localizedTitleKey()) return;
  // The label names what a click will do next, so the on state picks the Hide text.
  const std::optional<std::string> key = StateIsOn() ? std::optional<std::string>(hideKey_) : localizedTitleKey();
  if (auto text = TextFor(key)) {
    SetLabel(*text);
    SetPaletteLabel(*text);
  }
}

void ToolbarImageItemShowHideWithCmdOnOff::localize() { RefreshLabel(); }

void ToolbarImageItemShowHideWithCmdOnOff::onCommandStateChangedEventHandler(ui::Object* value) {
  // The enabled state is updated first, then the label is chosen again from the command's present
  // state.
  ToolbarImageItem::onCommandStateChangedEventHandler(value);
  RefreshLabel();
}

// ---- ToolbarItemCustomButtonView ----

ToolbarItemCustomButtonView::ToolbarItemCustomButtonView(const ToolbarItemCreateExtendedCtx& ctx,
                                                         CommandManagerMac* manager)
    : ToolbarImageItem(ctx, manager) {
  // Without a controller name, or when the class registry cannot create it, the item remains a
  // plain image button.
  if (!ctx.viewControllerClassName) return;
  controller_ = pk::ClassRegistry::Shared().Create(ctx.viewControllerClassName);
  if (!controller_) return;
  if (auto* viewController = dynamic_cast<pk::ViewController*>(controller_.get()))
    if (pk::View* view = viewController->GetView()) SetView(view);
  // The known controller is called directly; any other gets the command by message if it answers
  // setCommand:. One that answers neither still supplies its view.
  if (auto* go2 = dynamic_cast<Go2PageController*>(controller_.get())) {
    go2->setCommand(itemCommand());
  } else if (controller_->RespondsToSelector(ui::Selector(kSetCommand))) {
    if (auto invocation = ui::Invocation::WithTarget(controller_.get(), ui::Selector(kSetCommand))) {
      invocation->SetArgument(static_cast<ui::Object*>(itemCommand()), 2);
      invocation->Invoke();
    }
  }
}

ToolbarItemCustomButtonView::~ToolbarItemCustomButtonView() { ToolbarItemCustomButtonView::deinitialize(); }

void ToolbarItemCustomButtonView::deinitialize() {
  // The controller is told to unsubscribe before the base class lets go of the command. Clearing
  // controller_ makes a second pass, such as the one from the destructor, skip this step.
  if (controller_) {
    if (auto* go2 = dynamic_cast<Go2PageController*>(controller_.get())) {
      go2->unsubscribe();
    } else if (controller_->RespondsToSelector(ui::Selector(kUnsubscribe))) {
      if (auto invocation = ui::Invocation::WithTarget(controller_.get(), ui::Selector(kUnsubscribe)))
        invocation->Invoke();
    }
    controller_ = nullptr;
  }
  ToolbarImageItem::deinitialize();
}

}  // namespace UI
