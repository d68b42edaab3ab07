// The menus and items of the main menu and of every module that adds to it:
// titles from localisation keys, items that run a command named by the atom
// of its class name and follow its enabled and on/off state, show/hide items
// whose title follows the command, and the creators through which other
// modules make them by class name (the classes are registered by name in
// pk's class registry). Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "pk/Menu.h"
#include "ui/CommandManagerMac.h"

namespace UI {

// Key-equivalent modifier bits as the creators take them.
inline constexpr uint32_t kMenuMaskCommand = 1u << 20;
inline constexpr uint32_t kMenuMaskShift = 1u << 17;
inline constexpr uint32_t kMenuMaskControl = 1u << 18;
inline constexpr uint32_t kMenuMaskOption = 1u << 19;

// The atom of "NSNull": no command.
uint32_t NullCommandAtom();
uint32_t MenuAtom(const std::string& name);

// Every item and menu of this library answers these; they do nothing on a
// plain pk item or menu.
void UpdateLocalizedTitleOf(pk::MenuItem* item);
void UpdateTitleOf(pk::MenuItem* item);
void UpdateLocalizedTitleOf(pk::Menu* menu);

class MenuItemWithLocalizedTitle : public pk::MenuItem {
 public:
  // A new item of the registered class of that name; null for a name
  // without a class.
  static ui::Ref<MenuItemWithLocalizedTitle> ItemOfClass(const std::string& className, const ui::Selector& action,
                                                         const std::u16string& keyEquivalent,
                                                         const std::string& titleKey);
  const std::string& localizedKey() const { return key_; }
  void setLocalizedKey(const std::string& key) { key_ = key; }
  // The key's text; a key without text (or no localizer) keeps the title.
  virtual void updateLocalizedTitle();
  virtual void updateTitle() {}

  MenuItemWithLocalizedTitle() = default;

 protected:
  ~MenuItemWithLocalizedTitle() override = default;
  // What itemWithAction:keyEquivalent:localizedTitleKey: does after making
  // the instance.
  virtual void Setup(const ui::Selector& action, const std::u16string& keyEquivalent, const std::string& titleKey);
  void SetTitleFromKey(const std::string& key);

 private:
  std::string key_;
};

class MenuItemWithCommand : public MenuItemWithLocalizedTitle {
 public:
  static const ui::Selector& ItemActionSelector();

  void setCommandClassName(uint32_t atom) { className_ = atom; }
  uint32_t commandClassName() const { return className_; }
  CommandMac* itemCommand() const { return command_; }
  // Binds (observing the command) or, with null, disables the item for
  // good: its class name becomes "NSNull".
  void setCommand(CommandMac* command);
  // The bound command is in the normal view mode and enabled, the item's
  // own flag is set and no modal window runs (a context item: its own flag
  // and no modal window).
  bool isEnabled() const;
  virtual void onCommandStateChangedEventHandler(ui::Object* value);
  void itemAction();
  void subscribeWithCommandManager(CommandManagerMac* manager);
  void unsubscribe();
  void subscribe() { subscribed_ = true; }
  bool isSubscribed() const { return subscribed_; }
  void initialize() { initialized_ = true; }
  bool isInitialized() const { return initialized_; }
  void deinitialize();
  // For items of context menus: the item stops observing its command and
  // stays enabled; choosing it runs the command of its class found through
  // `manager` (the command's own manager when null), only while that
  // command is enabled.
  void removeSelfFromItemCommandObservers(CommandManagerMac* manager = nullptr);
  // What the command is run with when the item is chosen; nothing here.
  virtual void* commandParam() { return nullptr; }

  MenuItemWithCommand();

 protected:
  ~MenuItemWithCommand() override;
  void Setup(const ui::Selector& action, const std::u16string& keyEquivalent, const std::string& titleKey) override;
  // The command's on state, else its panel's visibility, else off.
  bool CommandIsOn() const;
  bool CommandPanelVisible() const;
  // The notice object that carries the item to its command's observers.
  ui::Object* Observer() const { return observer_.get(); }

 private:
  void Unbind();
  // The item's own flag, beside the command's state and modal windows.
  void SetOwnEnabled(bool enabled);
  CommandMac* command_ = nullptr;
  CommandManagerMac* contextManager_ = nullptr;
  bool ownEnabled_ = false;
  uint32_t className_ = 0;
  bool initialized_ = false;
  bool subscribed_ = false;
  ui::Ref<ui::Object> observer_;
};

// An item that runs "CommandAddStampAnnot" with one stamp of the stamp
// library. Its title is the stamp's name as the library and the stamp's
// file give it, not a localisation key.
class MenuItemWithStamp : public MenuItemWithCommand {
 public:
  static ui::Ref<MenuItemWithStamp> Create(uint32_t stampId, const std::u16string& title);
  uint32_t stampId() const { return stampId_; }
  void* commandParam() override { return &stampId_; }

 protected:
  ~MenuItemWithStamp() override = default;

 private:
  uint32_t stampId_ = 0;
};

class MenuItemWithCommandOnOff : public MenuItemWithCommand {
 public:
  void updateTitle() override;
};

// The title key follows a state: the hide key while on, the show key off.
class MenuItemShowHideBase : public MenuItemWithCommand {
 public:
  void setKeys(const std::string& showKey, const std::string& hideKey) {
    show_ = showKey;
    hide_ = hideKey;
  }
  void updateTitle() override;
  void updateLocalizedTitle() override { updateTitle(); }

 protected:
  virtual bool StateIsOn() const = 0;

 private:
  std::string show_, hide_;
};

class MenuItemShowHideWithCommandOnOff : public MenuItemShowHideBase {
 public:
  void setShowlLocalizedKey(const std::string& show, const std::string& hide) { setKeys(show, hide); }

 protected:
  bool StateIsOn() const override { return CommandIsOn(); }
};

class MenuItemShowHidePanel : public MenuItemShowHideBase {
 public:
  void setShowPanelLocalizedKey(const std::string& show, const std::string& hide) { setKeys(show, hide); }

 protected:
  bool StateIsOn() const override { return CommandPanelVisible(); }
};

class MenuItemShowHideAnnotations : public MenuItemShowHideBase {
 public:
  void setShowAnnotationsLocalizedCaption(const std::string& show, const std::string& hide) { setKeys(show, hide); }

 protected:
  bool StateIsOn() const override;
};

class MenuWithLocalizedTitle : public pk::Menu, public pk::MenuDelegate {
 public:
  // A new menu of this class, its own delegate, titled from the key.
  static ui::Ref<MenuWithLocalizedTitle> menuWithLocalizedTitleKey(const std::string& key);
  const std::string& localizedKey() const { return key_; }
  void setLocalizedKey(const std::string& key) { key_ = key; }
  virtual void updateLocalizedTitle();
  // Ends in-place editing before any menu opens.
  void MenuWillOpen(pk::Menu*) override;

  MenuWithLocalizedTitle() = default;

 protected:
  ~MenuWithLocalizedTitle() override = default;

 private:
  std::string key_;
};

class MenuWithUpdatingItems : public MenuWithLocalizedTitle {
 public:
  static ui::Ref<MenuWithUpdatingItems> menuWithLocalizedTitleKey(const std::string& key);
  int NumberOfItemsInMenu(pk::Menu*) override { return NumberOfItems(); }
  bool MenuUpdateItem(pk::Menu*, pk::MenuItem* item, int, bool shouldCancel) override;
};

// Modules that add to the main menu reach the creators through the
// bridge record and call them through their virtual tables: the classes'
// code lives in menu-bar.so alone.
class MenuItemCreator : public ui::Object {
 public:
  MenuItemCreator();
  virtual ui::Ref<pk::MenuItem> createMenuItemWith(const std::string& titleKey, uint32_t commandAtom);
  virtual ui::Ref<pk::MenuItem> createMenuItemWith(const std::u16string& key, const std::string& titleKey,
                                                   uint32_t commandAtom);
  // Never binds a command.
  virtual ui::Ref<pk::MenuItem> createMenuItemWithSEl(const ui::Selector& action, const std::u16string& key,
                                                      const std::string& titleKey);
  virtual ui::Ref<pk::MenuItem> createMenuItemWithLocalizedTitle(const std::string& titleKey);
  virtual void setClassMenuItem(const std::string& className);
  // A name without a registered class leaves the creator without one.
  virtual void setClassMenuItemByAtom(uint32_t atom);
  // The localisation key of an item of this library's classes; empty for
  // any other item (a separator, a plain pk item), so that modules can find
  // an item by its key without this library's type information.
  virtual std::string localizedKeyOfItem(const pk::MenuItem* item) const;
  // What an item or menu of this library answers to these messages, for
  // modules without its type information; false when the item (or menu) is
  // not of this library and so does not answer. A context item keeps the
  // creator's manager to find its command in.
  virtual bool removeSelfFromItemCommandObserversOf(pk::MenuItem* item) const;
  virtual bool updateLocalizedTitleOfItem(pk::MenuItem* item) const;
  virtual bool updateLocalizedTitleOfMenu(pk::Menu* menu) const;
  const std::string& classMenuItem() const { return class_; }
  void setKeyEquivalentModifierMask(uint32_t mask) { mask_ = mask; }
  uint32_t keyEquivalentModifierMask() const { return mask_; }
  void setCommandManager(CommandManagerMac* manager) { manager_ = manager; }
  CommandManagerMac* getCommandManager() const { return manager_; }

 private:
  ui::Ref<pk::MenuItem> Create(const ui::Selector& action, const std::u16string& key, const std::string& titleKey,
                               uint32_t atom);
  std::string class_;
  uint32_t mask_ = kMenuMaskCommand;
  CommandManagerMac* manager_ = nullptr;
};


class MenuCreator : public ui::Object {
 public:
  static constexpr int kLocalizedMenu = 0;
  static constexpr int kUpdatingMenu = 1;
  MenuCreator();
  // Null for any other kind.
  virtual ui::Ref<pk::Menu> createMenu(int kind, const std::u16string& title);
};

// The command found as items find it: the global manager first, then the
// given one.
CommandMac* FindCommand(uint32_t atom, CommandManagerMac* manager);

}  // namespace UI
