// Menus: items with titles, images, check states, tags, actions and key
// equivalents; submenus; the delegate's calls before a menu shows;
// validation along the responder chain; key equivalents matched as the
// keyboard layout types them; context and pop-up menus.
#pragma once

#include <string>
#include <vector>

#include "notice-hub/ObjectModel.h"
#include "pk/Api.h"
#include "pk/Event.h"
#include "pk/Graphics.h"

namespace pk {

class Menu;
class View;

// Check states, as AppKit's.
inline constexpr int kMenuItemStateOff = 0;
inline constexpr int kMenuItemStateOn = 1;
inline constexpr int kMenuItemStateMixed = -1;

// The bar that main windows show the main menu in, at their top.
inline constexpr const char* kMenuBarIdentifier = "NSMenuBar";
inline constexpr double kMenuBarHeight = 24;

// The modifier bits a key equivalent compares (Command is Ctrl, Option Alt,
// Control Super); any other bit of a mask is ignored.
inline constexpr ModifierFlags kKeyEquivalentModifiers =
    kShiftKeyMask | kControlKeyMask | kAlternateKeyMask | kCommandKeyMask;

class PK_API MenuItem : public ui::Object {
 public:
  // An item with the Command modifier for its key equivalent, as AppKit's.
  static ui::Ref<MenuItem> Create(const std::u16string& title, const ui::Selector& action = {},
                                  const std::u16string& keyEquivalent = u"");
  static ui::Ref<MenuItem> SeparatorItem();
  // A new item with the same title, image, state, tag, target, action,
  // represented object and key equivalent (copyWithZone:), in no menu and
  // without the submenu. Subclasses copy their own state.
  virtual ui::Ref<MenuItem> Copy() const;

  const std::u16string& Title() const { return title_; }
  void SetTitle(const std::u16string& title);
  Image* GetImage() const { return image_.get(); }
  void SetImage(Image* image) { image_ = ui::Ref<Image>(image); }
  int State() const { return state_; }
  void SetState(int state) { state_ = state; }
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool IsHidden() const { return hidden_; }
  void SetHidden(bool hidden);
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }
  // Held by the item (AppKit's item does not hold it): an item never sends
  // to an object that was freed. Null: the responder chain decides.
  ui::Object* Target() const { return target_.get(); }
  void SetTarget(ui::Object* target) { target_ = ui::Ref<ui::Object>(target); }
  const ui::Selector& Action() const { return action_; }
  void SetAction(const ui::Selector& action) { action_ = action; }
  ui::Object* RepresentedObject() const { return represented_.get(); }
  void SetRepresentedObject(ui::Object* o) { represented_ = ui::Ref<ui::Object>(o); }

  const std::u16string& KeyEquivalent() const { return key_; }
  void SetKeyEquivalent(const std::u16string& key) { key_ = key; }
  ModifierFlags KeyEquivalentModifierMask() const { return mask_; }
  void SetKeyEquivalentModifierMask(ModifierFlags mask) { mask_ = mask; }
  // The mask as compared: an upper-case letter for its key adds Shift.
  ModifierFlags EffectiveModifierMask() const;
  // The keys as Linux writes them ("Ctrl+Shift+S"); empty without a key.
  std::string KeyEquivalentLabel() const;
  // Whether a key down types this item's key equivalent or one of its
  // alternates.
  bool MatchesKeyEquivalent(const Event& e) const;
  // A further key that fires the item and that its label does not show: the
  // key a desktop user reaches for where it differs from the item's own.
  void AddAlternateKeyEquivalent(const std::u16string& key, ModifierFlags mask);
  struct KeyChord {
    std::u16string key;
    ModifierFlags mask;
  };
  const std::vector<KeyChord>& AlternateKeyEquivalents() const { return alternates_; }

  bool IsSeparatorItem() const { return separator_; }
  Menu* Submenu() const { return submenu_.get(); }
  bool HasSubmenu() const { return submenu_.get() != nullptr; }
  // False (and nothing changes) when the menu is this item's own menu or
  // one of its supermenus, or already another item's submenu.
  bool SetSubmenu(Menu* submenu);
  // The menu holding the item (not held).
  Menu* GetMenu() const { return menu_; }

 protected:
  MenuItem();
  ~MenuItem() override;

 private:
  friend class Menu;
  std::u16string title_;
  ui::Ref<Image> image_;
  int state_ = kMenuItemStateOff;
  bool enabled_ = true;
  bool hidden_ = false;
  int tag_ = 0;
  ui::Ref<ui::Object> target_;
  ui::Selector action_;
  ui::Ref<ui::Object> represented_;
  std::u16string key_;
  ModifierFlags mask_ = kCommandKeyMask;
  std::vector<KeyChord> alternates_;
  bool separator_ = false;
  ui::Ref<Menu> submenu_;
  Menu* menu_ = nullptr;
};

// What a menu asks and tells its delegate (not held) before it shows and
// after it closed. Every call has AppKit's default answer.
class PK_API MenuDelegate {
 public:
  virtual ~MenuDelegate();
  virtual void MenuWillOpen(Menu*) {}
  virtual void MenuDidClose(Menu*) {}
  // The number of items the menu should have (the menu grows or shrinks to
  // it, new items untitled); below zero leaves the menu as it is.
  virtual int NumberOfItemsInMenu(Menu*) { return -1; }
  // Fills in one item; false stops the updates (shouldCancel is set when
  // the menu is being updated for a key equivalent rather than shown).
  virtual bool MenuUpdateItem(Menu*, MenuItem*, int /*index*/, bool /*shouldCancel*/) { return true; }
};

class PK_API Menu : public ui::Object {
 public:
  static ui::Ref<Menu> Create(const std::u16string& title = u"");
  // A new menu of the same title and autoenabling with copies of the items,
  // their submenus copied too; it has no delegate.
  ui::Ref<Menu> Copy() const;

  const std::u16string& Title() const { return title_; }
  void SetTitle(const std::u16string& title) { title_ = title; }
  MenuDelegate* Delegate() const { return delegate_; }
  void SetDelegate(MenuDelegate* delegate) { delegate_ = delegate; }
  // The menu whose item has this one as its submenu (not held).
  Menu* Supermenu() const { return supermenu_; }

  // An item is in one menu at a time: adding it here takes it out of the
  // menu it was in. An index out of range appends.
  void AddItem(MenuItem* item);
  ui::Ref<MenuItem> AddItemWithTitle(const std::u16string& title, const ui::Selector& action,
                                     const std::u16string& keyEquivalent);
  void InsertItem(MenuItem* item, int index);
  void RemoveItem(MenuItem* item);
  void RemoveItemAtIndex(int index);
  void RemoveAllItems();
  int NumberOfItems() const { return int(items_.size()); }
  const std::vector<ui::Ref<MenuItem>>& Items() const { return items_; }
  MenuItem* ItemAtIndex(int index) const;
  int IndexOfItem(const MenuItem* item) const;
  int IndexOfItemWithTag(int tag) const;
  int IndexOfItemWithTitle(const std::u16string& title) const;
  MenuItem* ItemWithTag(int tag) const;
  MenuItem* ItemWithTitle(const std::u16string& title) const;
  int IndexOfItemWithSubmenu(const Menu* submenu) const;

  // On by default: each item is enabled when its action reaches a target
  // that validates it; off leaves the items' own enabled states.
  bool AutoenablesItems() const { return autoenables_; }
  void SetAutoenablesItems(bool on) { autoenables_ = on; }
  // Enables the items as autoenabling decides (nothing when off).
  void Update();
  // The menu's size for its items, in points.
  Size GetSize() const;

  // Before the menu shows: the delegate's menuWillOpen, its item count and
  // item updates, in that order, then validation. After: menuDidClose.
  void WillOpen();
  void DidClose();

  // Looks for an enabled item (submenus included) whose key equivalent
  // the event types, validating it first, and performs its action; true
  // when an item matched and was enabled.
  bool PerformKeyEquivalent(const Event& e);
  // Sends the item's action (the item as the sender) when it is enabled.
  bool PerformActionForItemAtIndex(int index);

  // Pops the menu up with item (or none) at location in view's
  // coordinates; returns once the menu is shown (the choice is sent as
  // the item's action). False when the view has no window.
  bool PopUpMenuPositioningItem(MenuItem* item, Point location, View* view);
  // A context menu at the event's location (in its window), as for a right
  // click; view is where the chain for nil-targeted items starts.
  static bool PopUpContextMenu(Menu* menu, const Event& event, View* view);

 protected:
  Menu();
  ~Menu() override;

 private:
  friend class MenuItem;
  std::u16string title_;
  std::vector<ui::Ref<MenuItem>> items_;
  MenuDelegate* delegate_ = nullptr;
  Menu* supermenu_ = nullptr;
  bool autoenables_ = true;
};

// Whether target (or, when null, the responder chain) answers item's
// action and validates it.
PK_API bool ValidateMenuItemAction(MenuItem* item);
// The character a key equivalent compares for a key down: the layout's
// character without modifiers, lower-cased; where the layout types no Latin
// character the US layout's character of the same key.
PK_API std::u16string KeyEquivalentCharacter(const Event& e);
// The US layout's character of a mac key code (letters lower case); 0 when
// the key types none.
PK_API char16_t USCharacterForKeyCode(uint16_t keyCode);
// "Ctrl+Shift+S" for key "S" (or "s" with Shift in mask).
PK_API std::string KeyEquivalentLabel(const std::u16string& key, ModifierFlags mask);

}  // namespace pk
