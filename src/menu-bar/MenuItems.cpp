// The item and menu classes and their creators.
#include "menu-bar/MenuItems.h"

#include <functional>
#include <optional>

#include "notice-hub/NotificationCenter.h"
#include "pk/ClassRegistry.h"
#include "pk/Responder.h"
#include "pk/Window.h"
#include "support-proxy/atom_of.h"
#include "ui/LocalizedControls.h"
#include "ui/ModuleKeepers.h"

namespace UI {

namespace {

// Matched against class names along the superclass chain, so the panel's own C++ type isn't needed
// here.
constexpr const char* kAnnotationPopUpPanel = "AnnotationPopUpPanel";

// Accepts null because the application may have no key or main window when a menu opens or an item
// is chosen.
void ClearFirstResponderOf(pk::Window* window) {
  if (window) window->MakeFirstResponder(nullptr);
}

bool IsAnnotationPopUpPanel(const pk::Window* window) {
  // Walks from the window's class up through its superclasses, so a subclass of the panel matches
  // too. A null window skips the loop and gives false.
  for (const ui::Class* c = window ? window->GetClass() : nullptr; c; c = c->Superclass())
    if (c->Name() == kAnnotationPopUpPanel) return true;
  return false;
}

std::optional<std::u16string> TextFor(const std::string& key) {
  UiLocalizer* localizer = GetUiLocalizer();
  // None tells the caller to leave the present title alone. Stamp items and menus made with an
  // empty key rely on this to keep a title set by hand.
  if (key.empty() || !localizer) return std::nullopt;
  return localizer->localizingNameForKey(key);
}

// Asks an object a yes/no message it may answer (a class method
// "getIsPanelVisible" or "isAnnotationsVisible"); none when it does not.
std::optional<bool> AskBool(ui::Object* target, const char* selector) {
  // The object is asked only after it says it responds, so a null or unrelated target ends in
  // none, which callers here turn into false.
  if (!target || !target->RespondsToSelector(ui::Selector(selector))) return std::nullopt;
  auto invocation = ui::Invocation::WithTarget(target, ui::Selector(selector));
  if (!invocation) return std::nullopt;
  invocation->Invoke();
  const std::any& result = invocation->ReturnValue();
  // The pointer form of any_cast yields null on a type mismatch instead of throwing, so a reply
  // that isn't a bool counts as no answer.
  if (const bool* b = std::any_cast<bool>(&result)) return *b;
  return std::nullopt;
}

// The item's stand-in among its command's observers: notices reach the
// item until it unbinds.
class ItemObserver : public ui::Object {
 public:
  explicit ItemObserver(MenuItemWithCommand* item) : ui::Object(ObserverClass()), item(item) {}
  // Plain back pointer, not a reference. The item's destructor sets it to null, so a notice
  // reaching an observer that outlives its item is dropped.
  MenuItemWithCommand* item;

  static void OnState(ui::Object* self, ui::Invocation& invocation) {
    auto* observer = static_cast<ItemObserver*>(self);
    ui::Object* value = nullptr;
    // Arguments 0 and 1 are the receiver and the selector, so 2 is the first real one. If it holds
    // another type, value stays null and the item is still told.
    if (const auto* v = std::any_cast<ui::Object*>(&invocation.GetArgument(2))) value = *v;
    if (observer->item) observer->item->onCommandStateChangedEventHandler(value);
  }
  // Accepted without any action. The view state mode is read from the command whenever isEnabled()
  // is asked.
  static void OnViewState(ui::Object*, ui::Invocation&) {}
  static const ui::Class* ObserverClass() {
    static const ui::Class cls("MenuItemCommandObserver", ui::Object::RootClass(),
                               {{ui::Selector(kOnCommandStateChanged), "v@:@", &OnState},
                                {ui::Selector(kOnViewStateCommandStateChanged), "v@:@", &OnViewState}});
    return &cls;
  }
};

using ItemFactory = std::function<MenuItemWithLocalizedTitle*()>;
using MenuFactory = std::function<MenuWithLocalizedTitle*()>;

// The classes by name, as other modules name them by atom; instances are
// made here so that each keeps its own C++ type.
template <class T>
const ui::Class* RegisterClass(const char* name, const ui::Class* super) {
  // The class object is never freed, since instances and subclasses keep pointing at it. T needs a
  // default constructor, because the registry builds it without arguments and setup comes
  // afterwards.
  auto* cls = new ui::Class(name, super, {});
  pk::ClassRegistry::Shared().Register(cls, [] { return ui::Ref<ui::Object>::Adopt(new T()); });
  return cls;
}

// Members are initialized in declaration order, and each class takes its superclass from a member
// above it, so moving a line up could pass an unset pointer. The two root classes are built
// directly and not entered in the registry.
struct Registered {
  const ui::Class* root = new ui::Class("NSMenuItem", nullptr, {});
  const ui::Class* localized = RegisterClass<MenuItemWithLocalizedTitle>("MenuItemWithLocalizedTitle", root);
  const ui::Class* command = RegisterClass<MenuItemWithCommand>("MenuItemWithCommand", localized);
  const ui::Class* onOff = RegisterClass<MenuItemWithCommandOnOff>("MenuItemWithCommandOnOff", command);
  const ui::Class* showHide =
      RegisterClass<MenuItemShowHideWithCommandOnOff>("MenuItemShowHideWithCommandOnOff", command);
  const ui::Class* panel = RegisterClass<MenuItemShowHidePanel>("MenuItemShowHidePanel", command);
  const ui::Class* annots = RegisterClass<MenuItemShowHideAnnotations>("MenuItemShowHideAnnotations", command);
  const ui::Class* menuRoot = new ui::Class("NSMenu", nullptr, {});
  const ui::Class* menu = RegisterClass<MenuWithLocalizedTitle>("MenuWithLocalizedTitle", menuRoot);
  const ui::Class* updating = RegisterClass<MenuWithUpdatingItems>("MenuWithUpdatingItems", menu);
};

// Never destroyed: instances may outlive the module's statics at exit.
const Registered& Classes() {
  // Built once, on the first call. Creators call this before using the classes, so they work even
  // if they run ahead of the load-time initializer below.
  static const Registered* classes = new Registered();
  return *classes;
}
// Forces registration when the module loads, so the names can be looked up before any creator has
// been used.
[[maybe_unused]] const Registered& kRegistered = Classes();

using SL::AtomOf;

}  // namespace

// This atom marks "no command". Items compare className_ with it to decide whether there is
// anything to look up.
uint32_t NullCommandAtom() {
  static const uint32_t atom = AtomOf("NSNull");
  return atom;
}
[[maybe_unused]] static const uint32_t kNullAtomAtLoad = NullCommandAtom();

uint32_t MenuAtom(const std::string& name) { return AtomOf(name.c_str()); }

void UpdateLocalizedTitleOf(pk::MenuItem* item) {
  if (auto* localized = dynamic_cast<MenuItemWithLocalizedTitle*>(item)) localized->updateLocalizedTitle();
}
// Differs from the localized-title refresh in that item classes may also bring their command's
// state into it, such as a check mark or the choice between show and hide text. Other kinds of
// item are ignored.
void UpdateTitleOf(pk::MenuItem* item) {
  if (auto* localized = dynamic_cast<MenuItemWithLocalizedTitle*>(item)) localized->updateTitle();
}
void UpdateLocalizedTitleOf(pk::Menu* menu) {
  if (auto* localized = dynamic_cast<MenuWithLocalizedTitle*>(menu)) localized->updateLocalizedTitle();
}

// The global manager is asked first, so a command known to both managers comes from the global
// one. Either manager may be null, and the result is null when neither knows the atom.
CommandMac* FindCommand(uint32_t atom, CommandManagerMac* manager) {
  CommandMac* command = nullptr;
  if (CommandManagerMac* global = GetGlobalCommandManager()) command = global->CommandByClassName(atom);
  if (!command && manager) command = manager->CommandByClassName(atom);
  return command;
}

// MenuItemWithLocalizedTitle

ui::Ref<MenuItemWithLocalizedTitle> MenuItemWithLocalizedTitle::ItemOfClass(const std::string& className,
                                                                           const ui::Selector& action,
                                                                           const std::u16string& keyEquivalent,
                                                                           const std::string& titleKey) {
  Classes();
  ui::Ref<ui::Object> made = pk::ClassRegistry::Shared().Create(className);
  auto* item = dynamic_cast<MenuItemWithLocalizedTitle*>(made.get());
  // An unknown name, or a class that isn't one of these items, gives an empty reference that
  // callers must check.
  if (!item) return {};
  ui::Ref<MenuItemWithLocalizedTitle> ref(item);
  ref->Setup(action, keyEquivalent, titleKey);
  return ref;
}

void MenuItemWithLocalizedTitle::Setup(const ui::Selector& action, const std::u16string& keyEquivalent,
                                       const std::string& titleKey) {
  SetAction(action);
  SetKeyEquivalent(keyEquivalent);
  // The key has to be stored before the refresh, which reads it.
  key_ = titleKey;
  updateLocalizedTitle();
}

void MenuItemWithLocalizedTitle::SetTitleFromKey(const std::string& key) {
  if (auto text = TextFor(key)) SetTitle(*text);
}

void MenuItemWithLocalizedTitle::updateLocalizedTitle() { SetTitleFromKey(key_); }

// MenuItemWithCommand

const ui::Selector& MenuItemWithCommand::ItemActionSelector() {
  static const ui::Selector selector("itemAction:");
  return selector;
}

namespace {
// The item's own action: the item is its target and answers itemAction:.
// It also answers the menus' validation, so that autoenabling keeps the
// item's command state.
class ItemActionTarget : public pk::Responder {
 public:
  explicit ItemActionTarget(MenuItemWithCommand* item) : pk::Responder(TargetClass()), item(item) {}
  // Cleared by the item's destructor. After that the target validates as disabled and its action
  // does nothing.
  MenuItemWithCommand* item;
  bool ValidateMenuItem(pk::MenuItem*) override { return item && item->isEnabled(); }
  static void Act(ui::Object* self, ui::Invocation&) {
    auto* target = static_cast<ItemActionTarget*>(self);
    if (target->item) target->item->itemAction();
  }
  static const ui::Class* TargetClass() {
    static const ui::Class cls("MenuItemCommandTarget", ui::Object::RootClass(),
                               {{MenuItemWithCommand::ItemActionSelector(), "v@:@", &Act}});
    return &cls;
  }
};
}  // namespace

// One observer serves the item for its whole life and moves from command to command as the binding
// changes.
MenuItemWithCommand::MenuItemWithCommand() : observer_(ui::Ref<ui::Object>::Adopt(new ItemObserver(this))) {}

MenuItemWithCommand::~MenuItemWithCommand() {
  // Unbinding comes first, while the command can still lead to its notification center. The back
  // pointers are then cleared in case someone else still holds the observer or the target. A
  // target supplied by a caller fails the cast and is left untouched.
  Unbind();
  static_cast<ItemObserver*>(observer_.get())->item = nullptr;
  if (auto* target = dynamic_cast<ItemActionTarget*>(Target())) target->item = nullptr;
}

void MenuItemWithCommand::Setup(const ui::Selector& action, const std::u16string& keyEquivalent,
                                const std::string& titleKey) {
  MenuItemWithLocalizedTitle::Setup(action, keyEquivalent, titleKey);
  // With no action given, the item becomes its own handler through a helper target. A given action
  // leaves the target for the caller to set.
  if (action.IsNull()) {
    SetAction(ItemActionSelector());
    SetTarget(ui::Ref<ui::Object>::Adopt(new ItemActionTarget(this)).get());
  }
  // Setup leaves the item with no command and disabled, and wipes the class atom. Anyone setting
  // an atom must therefore do so after Setup.
  className_ = NullCommandAtom();
  setCommand(nullptr);
  initialized_ = true;
  subscribed_ = false;
}

void MenuItemWithCommand::SetOwnEnabled(bool enabled) {
  // ownEnabled_ is only one input to what the menu shows. For example, with an enabled command and
  // a modal window open, it is true while SetEnabled receives false.
  ownEnabled_ = enabled;
  SetEnabled(isEnabled());
}

void MenuItemWithCommand::Unbind() {
  // The center is reached through the command, so removal must precede clearing command_. The
  // class atom is kept, which lets the command be found again later.
  if (command_)
    if (ui::NotificationCenter* center = command_->GetNotificationCenter()) center->RemoveObserver(observer_.get());
  command_ = nullptr;
}

void MenuItemWithCommand::setCommand(CommandMac* command) {
  // Dropping the old binding first keeps the observer out of two centers at once, and keeps it
  // from being added twice when the same command is set again.
  Unbind();
  command_ = command;
  if (command_) {
    if (ui::NotificationCenter* center = command_->GetNotificationCenter()) center->AddObserver(observer_.get());
    SetOwnEnabled(command_->IsEnabled());
  } else {
    SetOwnEnabled(false);
    // Unlike Unbind, setting a null command also forgets the atom, so a later subscription finds
    // nothing until a new atom is set.
    className_ = NullCommandAtom();
  }
}

bool MenuItemWithCommand::isEnabled() const {
  // After removeSelfFromItemCommandObservers there is no bound command to ask, so only the item's
  // own flag and the absence of a modal window count.
  if (contextManager_) return ownEnabled_ && !pk::Application::Shared()->ModalWindow();
  return command_ && command_->GetViewStateMode() == 1 && command_->IsEnabled() && ownEnabled_ &&
         !pk::Application::Shared()->ModalWindow();
}

void MenuItemWithCommand::onCommandStateChangedEventHandler(ui::Object*) {
  // The notice's value isn't used; the state is read afresh from the command. The title follows
  // because some items word or mark it by that state.
  SetOwnEnabled(command_ && command_->IsEnabled());
  updateTitle();
}

void MenuItemWithCommand::itemAction() {
  pk::Window* key = pk::Application::Shared()->KeyWindow();
  if (IsAnnotationPopUpPanel(key)) ClearFirstResponderOf(key);
  if (contextManager_) {
    // A context item shows enabled whatever its command's state.
    CommandMac* command = FindCommand(className_, contextManager_);
    // The enabled check happens here, at the moment of choosing, because the context item's look
    // doesn't reflect it.
    if (!command || !command->IsEnabled()) return;
    // Keeps the command alive until execution returns, even if running it drops other references.
    ui::Ref<ui::Object> hold(command);
    CommandManagerMac* runIn = command->GetParentCommandManager();
    CommandManagerMac* global = GetGlobalCommandManager();
    // A command without a parent runs in the manager it was found in: the global one if that
    // returns this same command for the atom, otherwise the context manager.
    if (!runIn) runIn = global && global->CommandByClassName(className_) == command ? global : contextManager_;
    runIn->ExecuteCommand(command, commandParam());
    return;
  }
  // An ordinary item runs its command only through the command's parent manager; without a command
  // or a parent, choosing it does nothing.
  if (!command_) return;
  ui::Ref<ui::Object> hold(command_);
  if (CommandManagerMac* parent = command_->GetParentCommandManager()) parent->ExecuteCommand(command_, commandParam());
}

ui::Ref<MenuItemWithStamp> MenuItemWithStamp::Create(uint32_t stampId, const std::u16string& title) {
  auto item = ui::Ref<MenuItemWithStamp>::Adopt(new MenuItemWithStamp());
  // No key: the title stays the stamp's name in every language.
  item->Setup({}, u"", "");
  // Title and class atom follow Setup, which would otherwise reset the atom.
  item->SetTitle(title);
  item->setCommandClassName(MenuAtom("CommandAddStampAnnot"));
  item->stampId_ = stampId;
  return item;
}

void MenuItemWithCommand::subscribeWithCommandManager(CommandManagerMac* manager) {
  if (subscribed_) return;
  // No atom means nothing to look up, so the item stays disabled and unsubscribed, and a later
  // call may try again.
  if (className_ == NullCommandAtom()) {
    SetOwnEnabled(false);
    return;
  }
  if (CommandMac* command = FindCommand(className_, manager)) {
    setCommand(command);
    initialize();
    subscribe();
  } else {
    SetOwnEnabled(false);
  }
}

void MenuItemWithCommand::unsubscribe() {
  if (!subscribed_ || !command_) return;
  // Commands owned by the global manager stay bound, so these items remain subscribed.
  if (command_->GetParentCommandManager() == GetGlobalCommandManager()) return;
  deinitialize();
  subscribed_ = false;
  // Runs after the command is released. The atom survives, so subscribeWithCommandManager can bind
  // the item again.
  SetOwnEnabled(false);
}

void MenuItemWithCommand::deinitialize() {
  // Guards against releasing the binding twice.
  if (!initialized_) return;
  Unbind();
  initialized_ = false;
}

void MenuItemWithCommand::removeSelfFromItemCommandObservers(CommandManagerMac* manager) {
  // No notice would tell the item when its command goes, so it keeps the
  // manager (which lives as long as the window that shows the menu) and
  // finds the command again when chosen.
  if (command_) contextManager_ = manager ? manager : command_->GetParentCommandManager();
  // Must come after the manager is taken, since this clears command_. On a second call command_ is
  // already null, so the manager kept earlier stays in place.
  Unbind();
  // Having a manager is enough to show the item enabled. With none, the command could not be found
  // later, so the item is disabled.
  ownEnabled_ = contextManager_ != nullptr;
  SetEnabled(ownEnabled_);
}

bool MenuItemWithCommand::CommandIsOn() const {
  // On/off commands report their own state; others are asked about their panel. A null command
  // fails the cast, then gets no answer, and so reads as off.
  if (auto* onOff = dynamic_cast<const CommandOnOffMac*>(command_)) return onOff->IsOnState();
  return CommandPanelVisible();
}

bool MenuItemWithCommand::CommandPanelVisible() const {
  return AskBool(command_, "getIsPanelVisible").value_or(false);
}

void MenuItemWithCommandOnOff::updateTitle() {
  updateLocalizedTitle();
  // A missing command, or one that isn't on/off, shows as unchecked.
  const auto* onOff = dynamic_cast<const CommandOnOffMac*>(itemCommand());
  SetState(onOff && onOff->IsOnState() ? pk::kMenuItemStateOn : pk::kMenuItemStateOff);
}

void MenuItemShowHideBase::updateTitle() {
  if (!GetUiLocalizer()) return;
  // Before its keys are set the item is titled by the key it was made with,
  // which stays the key other modules find it by.
  if (show_.empty() && hide_.empty()) return MenuItemWithLocalizedTitle::updateLocalizedTitle();
  // The title names what choosing the item will do: when the state is on, the hide text is used.
  // If the chosen key is empty, the present title stays.
  SetTitleFromKey(StateIsOn() ? hide_ : show_);
}

bool MenuItemShowHideAnnotations::StateIsOn() const {
  return AskBool(itemCommand(), "isAnnotationsVisible").value_or(false);
}

// Menus

ui::Ref<MenuWithLocalizedTitle> MenuWithLocalizedTitle::menuWithLocalizedTitleKey(const std::string& key) {
  Classes();
  auto menu = ui::Ref<MenuWithLocalizedTitle>::Adopt(new MenuWithLocalizedTitle());
  menu->key_ = key;
  menu->updateLocalizedTitle();
  // The menu is its own delegate, which is how opening it reaches MenuWillOpen.
  menu->SetDelegate(menu.get());
  return menu;
}

void MenuWithLocalizedTitle::updateLocalizedTitle() {
  if (auto text = TextFor(key_)) SetTitle(*text);
}

void MenuWithLocalizedTitle::MenuWillOpen(pk::Menu*) {
  pk::Application* app = pk::Application::Shared();
  ClearFirstResponderOf(app->MainWindow());
  // The key window loses its first responder only if it is the pop-up panel, whereas the main
  // window does so on every opening.
  if (IsAnnotationPopUpPanel(app->KeyWindow())) ClearFirstResponderOf(app->KeyWindow());
}

ui::Ref<MenuWithUpdatingItems> MenuWithUpdatingItems::menuWithLocalizedTitleKey(const std::string& key) {
  Classes();
  auto menu = ui::Ref<MenuWithUpdatingItems>::Adopt(new MenuWithUpdatingItems());
  menu->setLocalizedKey(key);
  menu->updateLocalizedTitle();
  menu->SetDelegate(menu.get());
  return menu;
}

bool MenuWithUpdatingItems::MenuUpdateItem(pk::Menu*, pk::MenuItem* item, int, bool shouldCancel) {
  // The item is refreshed even when shouldCancel is set; the flag only affects the returned value.
  UpdateTitleOf(item);
  return !shouldCancel;
}

// Creators

MenuItemCreator::MenuItemCreator() { Classes(); }

std::string MenuItemCreator::localizedKeyOfItem(const pk::MenuItem* item) const {
  // An item of another class gives an empty string, the same as an item whose key is empty.
  const auto* localized = dynamic_cast<const MenuItemWithLocalizedTitle*>(item);
  return localized ? localized->localizedKey() : std::string();
}

void MenuItemCreator::setClassMenuItem(const std::string& className) { class_ = className; }

void MenuItemCreator::setClassMenuItemByAtom(uint32_t atom) {
  const char* name = nullptr;
  // Cleared first, so an unknown atom or an unregistered name leaves no class rather than the
  // previous one. setClassMenuItem, by contrast, stores its name unchecked.
  class_.clear();
  if (SLGetStringFromAtom(atom, &name) == 0 && name && pk::ClassRegistry::Shared().Has(name)) class_ = name;
}

ui::Ref<pk::MenuItem> MenuItemCreator::createMenuItemWith(const std::string& titleKey, uint32_t commandAtom) {
  return createMenuItemWith(u"", titleKey, commandAtom);
}

ui::Ref<pk::MenuItem> MenuItemCreator::createMenuItemWith(const std::u16string& key, const std::string& titleKey,
                                                          uint32_t commandAtom) {
  return Create({}, key, titleKey, commandAtom);
}

ui::Ref<pk::MenuItem> MenuItemCreator::createMenuItemWithSEl(const ui::Selector& action, const std::u16string& key,
                                                             const std::string& titleKey) {
  // The null atom makes Create skip the command lookup, leaving the item with just the given
  // action.
  return Create(action, key, titleKey, NullCommandAtom());
}

ui::Ref<pk::MenuItem> MenuItemCreator::createMenuItemWithLocalizedTitle(const std::string& titleKey) {
  // Bypasses Create, so the creator's modifier mask isn't applied and no command is looked up.
  return ui::Ref<pk::MenuItem>(MenuItemWithLocalizedTitle::ItemOfClass(class_, {}, u"", titleKey).get());
}

ui::Ref<pk::MenuItem> MenuItemCreator::Create(const ui::Selector& action, const std::u16string& key,
                                              const std::string& titleKey, uint32_t atom) {
  auto item = MenuItemWithLocalizedTitle::ItemOfClass(class_, action, key, titleKey);
  if (!item) return {};
  item->SetKeyEquivalentModifierMask(mask_);
  auto* commandItem = dynamic_cast<MenuItemWithCommand*>(item.get());
  // Set after ItemOfClass, whose setup resets the atom. Without a manager the atom simply waits on
  // the item until subscribeWithCommandManager uses it.
  if (commandItem) commandItem->setCommandClassName(atom);
  if (atom != NullCommandAtom() && manager_ && commandItem) commandItem->setCommand(FindCommand(atom, manager_));
  return ui::Ref<pk::MenuItem>(item.get());
}

bool MenuItemCreator::removeSelfFromItemCommandObserversOf(pk::MenuItem* item) const {
  auto* commandItem = dynamic_cast<MenuItemWithCommand*>(item);
  if (!commandItem) return false;
  // The creator's manager may be null; the item then falls back to its command's parent manager.
  commandItem->removeSelfFromItemCommandObservers(manager_);
  return true;
}

bool MenuItemCreator::updateLocalizedTitleOfItem(pk::MenuItem* item) const {
  auto* localized = dynamic_cast<MenuItemWithLocalizedTitle*>(item);
  // The result tells whether the item was of a localized class, not whether its title changed.
  if (!localized) return false;
  localized->updateLocalizedTitle();
  return true;
}

bool MenuItemCreator::updateLocalizedTitleOfMenu(pk::Menu* menu) const {
  auto* localized = dynamic_cast<MenuWithLocalizedTitle*>(menu);
  if (!localized) return false;
  localized->updateLocalizedTitle();
  return true;
}

MenuCreator::MenuCreator() { Classes(); }

ui::Ref<pk::Menu> MenuCreator::createMenu(int kind, const std::u16string& title) {
  // Stays empty for an unknown kind, and the caller gets that empty reference.
  ui::Ref<pk::Menu> menu;
  if (kind == kLocalizedMenu) menu = ui::Ref<pk::Menu>(MenuWithLocalizedTitle::menuWithLocalizedTitleKey({}).get());
  else if (kind == kUpdatingMenu) menu = ui::Ref<pk::Menu>(MenuWithUpdatingItems::menuWithLocalizedTitleKey({}).get());
  // The menus are made with an empty key, so this title isn't replaced by a later localized
  // refresh.
  if (menu) menu->SetTitle(title);
  return menu;
}

}  // namespace UI
